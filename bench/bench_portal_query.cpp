// The emulator's page query and page count on 100,000 goods, next to the same
// rows read by a bare prepared SQLite statement.
#include "condition.h"
#include "portalstore.h"
#include "querytext.h"
#include "tabledef.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {
constexpr int Goods = 100000;
// Firm 7 holds every row with i % 100 == 7, i.e. 1,000 rows, of which about 857 are on sale,
// enough for the page at offset 40.
const QString ConditionText = QStringLiteral("noth=true and qiye_id=7");
const QString FieldText = QStringLiteral("id,ximu_no,ximu,jigex,zhko,qiye,chye,qiye_id,chye_id,");

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<PortalStore> store;
    // Looked up once when the fixture is built; every benchmark dereferences it without a check.
    const TableDef *goods = PortalTables::find(u"_vti_product", u"XIMU");

    Fixture() {
        store = std::make_unique<PortalStore>(dir.path());
        if (!store->open()) qFatal("cannot open the store");
        QSqlDatabase db = store->db();
        db.transaction();
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("INSERT INTO ximu (id, qiye_id, qiye, lebi_id, chye_id, chye, "
                           "ximu_no, ximu, jigex, zhko, noth) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
        for (int i = 1; i <= Goods; ++i) {
            q.addBindValue(i);
            q.addBindValue(i % 100);
            q.addBindValue(QStringLiteral("企业%1").arg(i % 100));
            q.addBindValue(i % 40);
            q.addBindValue(i % 25);
            q.addBindValue(QStringLiteral("品牌%1").arg(i % 25));
            q.addBindValue(QStringLiteral("NO-%1").arg(i));
            q.addBindValue(QStringLiteral("商品%1").arg(i));
            q.addBindValue(10.0 + i % 50);
            q.addBindValue(QStringLiteral("1"));
            q.addBindValue(i % 7 != 0 ? 1 : 0);
            q.exec();
        }
        db.commit();
        QSqlQuery(db).exec(QStringLiteral("ANALYZE"));
    }
};

// A function-local static: the first benchmark to run builds and fills the store before its timed
// loop, and all four share it afterwards.
Fixture &fixture() {
    static Fixture f;
    return f;
}

void BM_PortalPageQuery(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state) {
        // Parsing the condition, fields and order inside the loop puts their cost into each timed
        // page.
        const auto where = Condition::parse(ConditionText, *f.goods);
        const auto fields = QueryText::fieldList(FieldText, *f.goods);
        const auto order = QueryText::ordering(u"NOTH,ID", *f.goods);
        // A limit of 20 at offset 40 is the third page of 20, as in the bare statement below.
        auto rows = f.store->select(*f.goods, *fields, *where, *order, 20, 40);
        if (!rows || rows->size() != 20) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_PortalPageQuery)->Unit(benchmark::kMicrosecond);

void BM_PortalPageCount(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state) {
        const auto where = Condition::parse(ConditionText, *f.goods);
        auto n = f.store->count(*f.goods, *where);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PortalPageCount)->Unit(benchmark::kMicrosecond);

// The same rows through one prepared statement, read as plain values.
void BM_BareSqlitePage(benchmark::State &state) {
    Fixture &f = fixture();
    QSqlQuery q(f.store->db());
    // Forward-only reading lets the query drop each row once it is read, instead of keeping
    // earlier rows available.
    q.setForwardOnly(true);
    // ORDER BY noth DESC, id is what the NOTH,ID ordering gives the store, so both sides sort
    // alike.
    q.prepare(QStringLiteral("SELECT id, ximu_no, ximu, jigex, zhko, qiye, chye, qiye_id, chye_id "
                             "FROM ximu WHERE noth = 1 AND qiye_id = ? ORDER BY noth DESC, id "
                             "LIMIT 20 OFFSET 40"));
    for (auto _ : state) {
        q.addBindValue(7);
        q.exec();
        int n = 0;
        while (q.next()) {
            for (int i = 0; i < 9; ++i)
                benchmark::DoNotOptimize(q.value(i));
            ++n;
        }
        // Each run must yield exactly 20 rows, as the emulator's page must.
        if (n != 20) state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_BareSqlitePage)->Unit(benchmark::kMicrosecond);

void BM_BareSqliteCount(benchmark::State &state) {
    Fixture &f = fixture();
    // The bare counterpart of BM_PortalPageCount: the same condition with the firm bound as a
    // parameter.
    QSqlQuery q(f.store->db());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM ximu WHERE noth = 1 AND qiye_id = ?"));
    for (auto _ : state) {
        q.addBindValue(7);
        q.exec();
        q.next();
        benchmark::DoNotOptimize(q.value(0));
    }
}
BENCHMARK(BM_BareSqliteCount)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
