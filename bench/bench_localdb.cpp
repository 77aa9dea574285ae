// Record sets against bare queries on the same rows: opening and walking 10,000 goods rows,
// and adding 1,000 rows. "per_row" is the time per row.
#include "dbconnection.h"
#include "filedialogs.h"
#include "getdata.h"
#include "msgbox.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
constexpr int kRows = 10000;
constexpr int kAdds = 1000;
constexpr int kBenchOwner = 99; // rows added by the add benchmarks

TempProgramDir *g_dir = nullptr;

QSqlDatabase bareConnection() {
    const QString name = QStringLiteral("bare");
    if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(g_dir->databasePath());
    db.open();
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    return db;
}

void seed() {
    GetData db;
    LocalDb::Transaction tx(db);
    for (int i = 0; i < kRows; ++i)
        db.DBExec(QStringLiteral("INSERT INTO XIMU (QIYE_ID, XIMU_NO, XIMU, JIGEX, ZHKO, GESH, "
                                 "LEBI, CHYE, JISH, NOTH) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {QStringLiteral("NO%1").arg(i), QStringLiteral("商品%1").arg(i), i * 0.5,
                   QStringLiteral("说明"), 12, QStringLiteral("类别"), QStringLiteral("品牌"),
                   QStringLiteral("介绍文字").repeated(8), i % 2});
    tx.commit();
}

void removeAdded() {
    QSqlQuery(bareConnection())
        .exec(QStringLiteral("DELETE FROM XIMU WHERE QIYE_ID = %1").arg(kBenchOwner));
}

void perRow(benchmark::State &state, int rows) {
    state.counters["per_row"] = benchmark::Counter(
        rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RecordSetOpenAndWalk(benchmark::State &state) {
    GetData db;
    for (auto _ : state) {
        auto rs = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU WHERE QIYE_ID=?"), {1});
        double sum = 0;
        qsizetype chars = 0;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            sum += rs->value(QStringLiteral("JIGEX")).toDouble();
            chars += rs->value(QStringLiteral("XIMU")).toString().size();
            sum += rs->value(QStringLiteral("NOTH")).toInt();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    perRow(state, kRows);
}
BENCHMARK(BM_RecordSetOpenAndWalk)->Unit(benchmark::kMillisecond);

void BM_BareQueryOpenAndWalk(benchmark::State &state) {
    QSqlDatabase conn = bareConnection();
    for (auto _ : state) {
        QSqlQuery q(conn);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT * FROM XIMU WHERE QIYE_ID=?"));
        q.addBindValue(1);
        q.exec();
        double sum = 0;
        qsizetype chars = 0;
        while (q.next()) {
            sum += q.value(QStringLiteral("JIGEX")).toDouble();
            chars += q.value(QStringLiteral("XIMU")).toString().size();
            sum += q.value(QStringLiteral("NOTH")).toInt();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    perRow(state, kRows);
}
BENCHMARK(BM_BareQueryOpenAndWalk)->Unit(benchmark::kMillisecond);

void BM_RecordSetAdd(benchmark::State &state) {
    GetData db;
    for (auto _ : state) {
        auto rs = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU WHERE QIYE_ID=?"), {kBenchOwner});
        for (int i = 0; i < kAdds; ++i) {
            rs->addNew();
            rs->setValue(QStringLiteral("QIYE_ID"), kBenchOwner);
            rs->setValue(QStringLiteral("XIMU_NO"), QStringLiteral("NO%1").arg(i));
            rs->setValue(QStringLiteral("XIMU"), QStringLiteral("新添商品"));
            rs->setValue(QStringLiteral("JIGEX"), QStringLiteral("12.5"));
            rs->setValue(QStringLiteral("NOTH"), true);
            rs->update();
            benchmark::DoNotOptimize(rs->value(QStringLiteral("id")));
        }
        state.PauseTiming();
        removeAdded();
        state.ResumeTiming();
    }
    perRow(state, kAdds);
}
BENCHMARK(BM_RecordSetAdd)->Unit(benchmark::kMillisecond);

void BM_BareQueryInsert(benchmark::State &state) {
    QSqlDatabase conn = bareConnection();
    for (auto _ : state) {
        QSqlQuery q(conn);
        q.prepare(QStringLiteral("INSERT INTO XIMU (QIYE_ID, XIMU_NO, XIMU, JIGEX, NOTH) "
                                 "VALUES (?, ?, ?, ?, ?)"));
        for (int i = 0; i < kAdds; ++i) {
            q.bindValue(0, kBenchOwner);
            q.bindValue(1, QStringLiteral("NO%1").arg(i));
            q.bindValue(2, QStringLiteral("新添商品"));
            q.bindValue(3, QStringLiteral("12.5"));
            q.bindValue(4, 1);
            q.exec();
            benchmark::DoNotOptimize(q.lastInsertId());
        }
        state.PauseTiming();
        removeAdded();
        state.ResumeTiming();
    }
    perRow(state, kAdds);
}
BENCHMARK(BM_BareQueryInsert)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    MsgBox::setScripted(true);
    FileDialogs::setScripted(true);
    auto dir = std::make_unique<TempProgramDir>(true, false);
    g_dir = dir.get();
    seed();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    return 0;
}
