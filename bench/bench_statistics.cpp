// The order statistics over 100,000 local order lines in 5,000 purchase
// orders: building the shaped record set of a report and paginating the
// report, against a bare SQL aggregate of the same sums (per goods, per outer
// group and in all) read row by row. "ratio" is report time over aggregate
// time (the goal is 2 or less).
#include "localdb/getdata.h"
#include "programbench.h"
#include "platform/reportpages.h"
#include "platform/reportpaginator.h"
#include "localdb/reportsource.h"
#include "gateways/statcommands.h"
#include "orders/statreports.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {
constexpr int kOwn = 1;
constexpr int kOrders = 5000;
constexpr int kLinesPerOrder = 20;
constexpr int kSuppliers = 50;
constexpr int kGoodsPerSupplier = 40;
constexpr int kCategories = 20;

// Orders of the member from 50 suppliers over the twelve months of 2003;
// every supplier sells its own 40 goods; one line in 25 is a return.
void seed() {
    GetData db;
    LocalDb::Transaction tx(db);
    int line = 0;
    for (int o = 1; o <= kOrders; ++o) {
        const int supplier = o % kSuppliers;
        const QString date = QDate(2003, 1 + o % 12, 1 + o % 28).toString(Qt::ISODate);
        db.DBExec(QStringLiteral("INSERT INTO GOHU (id, R_ID, gosh_id, gosh, kehu_id, kehu, "
                                 "GOHU_NO, GHRQ) VALUES (?, ?, ?, ?, ?, '本公司', ?, ?)"),
                  {o, o, 1000 + supplier, QStringLiteral("供应商%1").arg(supplier), kOwn,
                   QStringLiteral("G-%1").arg(o), date});
        for (int l = 0; l < kLinesPerOrder; ++l, ++line) {
            const int goods = (o * 7 + l) % kGoodsPerSupplier;
            const int ximuId = (1000 + supplier) * 100 + goods;
            const int shli = line % 25 == 0 ? -2 : 1 + line % 9;
            const double price = 1.5 + goods;
            db.DBExec(QStringLiteral("INSERT INTO GOKU (R_ID, GOHU_ID, XIMU_ID, XIMU, LEBI, SHLI, "
                                     "JIGE, JINE, YNSH) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {o, o, ximuId, QStringLiteral("商品%1").arg(ximuId),
                       QStringLiteral("类别%1").arg(goods % kCategories), shli, price, shli * price,
                       shli * price * 0.9});
        }
    }
    tx.commit();
}

Stats::Filters yearFilters() {
    Stats::Filters f;
    f.order += Stats::dateFrom(QDate(2003, 1, 1));
    f.order += Stats::dateTo(QDate(2003, 12, 31));
    return f;
}

// The same sums as the report's goods groups, outer groups and total, as
// bare aggregates; every row is read.
double bareAggregate(GetData &db, Stats::Kind kind) {
    const QString returns =
        QStringLiteral("total(goku.shli), total(goku.jine), total(goku.ynsh), "
                       "total(CASE WHEN goku.shli < 0 THEN goku.shli ELSE 0 END), "
                       "total(CASE WHEN goku.shli < 0 THEN goku.jine ELSE 0 END), "
                       "total(CASE WHEN goku.shli < 0 THEN goku.ynsh ELSE 0 END)");
    const QString outer = kind == Stats::Kind::ByCategory ? QStringLiteral("goku.lebi")
                                                          : QStringLiteral("gohu.gosh_id");
    const QString from = QStringLiteral(" FROM gohu JOIN goku ON gohu.id = goku.gohu_id "
                                        "WHERE gohu.kehu_id = ? AND gohu.ghrq >= ? AND "
                                        "gohu.ghrq <= ?");
    const QVariantList params = {kOwn, QStringLiteral("2003-01-01"), QStringLiteral("2003-12-31")};
    const QStringList queries = {
        QStringLiteral("SELECT %1, gohu.gosh_id, goku.ximu_id, goku.ximu, ").arg(outer) + returns +
            from + QStringLiteral(" GROUP BY %1, gohu.gosh_id, goku.ximu_id, goku.ximu").arg(outer),
        QStringLiteral("SELECT %1, ").arg(outer) + returns + from +
            QStringLiteral(" GROUP BY %1").arg(outer),
        QStringLiteral("SELECT ") + returns + from};
    double check = 0;
    for (const QString &sql : queries) {
        const LocalDb::RecordSetPtr rs = db.GetGOKU(sql, params);
        for (; !rs->eof(); rs->moveNext())
            check += rs->value(rs->fieldCount() - 5).toDouble();
    }
    return check;
}

void BM_StatisticsVsAggregate(benchmark::State &state) {
    const auto kind = Stats::Kind(state.range(0));
    const Report::Layout layout =
        kind == Stats::Kind::ByCategory ? Stats::rptGOKU_LEBI() : Stats::rptGOKU_DAWE();
    GetData db;
    double reportMs = 0, shapeMs = 0, bareMs = 0;
    int pages = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const LocalDb::ShapedRecordSetPtr records =
            db.GetCmdGoku(Stats::command(kind, Stats::Direction::Purchase, kOwn, yearFilters()));
        shapeMs += t.nsecsElapsed() / 1e6;
        const Report::Pages out =
            Report::paginate(layout, LocalDb::reportData(records), QDate::currentDate());
        reportMs += t.nsecsElapsed() / 1e6;
        pages = out.count();
        t.restart();
        benchmark::DoNotOptimize(bareAggregate(db, kind));
        bareMs += t.nsecsElapsed() / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["pages"] = pages;
    state.counters["report_ms"] = reportMs / n;
    state.counters["shape_ms"] = shapeMs / n;
    state.counters["bare_ms"] = bareMs / n;
    state.counters["ratio"] = reportMs / bareMs;
    std::printf("%s over %d lines in %d orders, %d pages: shaped set and pagination %.1f ms "
                "(shaped set %.1f ms), bare SQL aggregate %.1f ms, ratio %.2fx "
                "(goal <= 2.0x: %s)\n",
                qPrintable(layout.caption), kOrders * kLinesPerOrder, kOrders, pages, reportMs / n,
                shapeMs / n, bareMs / n, reportMs / bareMs,
                reportMs <= 2.0 * bareMs ? "met" : "NOT met");
}
BENCHMARK(BM_StatisticsVsAggregate)
    ->Arg(int(Stats::Kind::ByCategory))
    ->Arg(int(Stats::Kind::ByPartner))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
} // namespace

int main(int argc, char **argv) {
    return runProgramBenchmarks(argc, argv, seed);
}
