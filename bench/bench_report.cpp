// The goods catalogue report of 10,000 goods: pagination and rendering to a
// PDF, against a bare QPainter loop that draws the same texts at the same
// places into a QPdfWriter. Each iteration times both; "ratio" is report
// time over bare time (the goal is 2 or less), "paginate_ms" the first pass
// alone.
#include "catalogue/rptximu.h"
#include "localdb/getdata.h"
#include "localdb/reportsource.h"
#include "platform/reportpages.h"
#include "platform/reportpaginator.h"
#include "programbench.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {
// Seeds firm 1 with kGoods goods, then times two ways of producing the catalogue PDF: paginating
// the layout and writing its pages, and a bare QPainter loop over a reference paginated once. Both
// run in each iteration, and their times add up across iterations. The counters hold per-iteration
// means, and the seed function is handed to the shared benchmark runner.
constexpr int kGoods = 10000;

void seed() {
    GetData db;
    // All the inserts share one transaction, committed once after the loop.
    LocalDb::Transaction tx(db);
    for (int i = 0; i < kGoods; ++i)
        db.DBExec(QStringLiteral("INSERT INTO XIMU (QIYE_ID, XIMU_NO, XIMU, JIGEX, GESH) "
                                 "VALUES (1, ?, ?, ?, ?)"),
                  {QStringLiteral("ISBN-%1").arg(100000 + i), QStringLiteral("商品名称%1").arg(i),
                   i * 0.5, 12});
    tx.commit();
}

Report::DataPtr catalogue(GetData &db) {
    LocalDb::ShapeCommand command;
    command.alias = QStringLiteral("Cmd_Ximu");
    command.sql = QStringLiteral("select * from ximu where qiye_id=?");
    // Binds qiye_id to 1, the firm every seeded good belongs to.
    command.params = {1};
    return LocalDb::reportData(db.GetCmdXimu(command));
}

// Left, like any value not listed, falls through to left alignment; every choice draws one line
// from the rect's top.
int flagsOf(Report::Align align) {
    switch (align) {
    case Report::Align::Center:
        return Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
    case Report::Align::Right:
        return Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine;
    case Report::Align::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
}

// The bare loop: the texts of the laid-out pages, drawn with their fonts.
void bareLoop(const Report::Pages &pages, const QString &path) {
    QPdfWriter writer(path);
    writer.setPageSize(pages.pageSize);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(1440);
    QPainter painter(&writer);
    // -1 matches no font index, so the first drawn item sets its font; after that setFont runs
    // only when the index changes.
    int font = -1;
    for (int p = 0; p < pages.count(); ++p) {
        // The writer opens on page one, so only later pages need newPage.
        if (p > 0) writer.newPage();
        for (const Report::PageItem &item : pages.items(p)) {
            // Only labels and fields carry text; every other item kind is skipped.
            if (item.kind != Report::ItemKind::Label && item.kind != Report::ItemKind::Field)
                continue;
            if (item.font != font) {
                font = item.font;
                painter.setFont(pages.fonts.at(font));
            }
            painter.drawText(item.rect, flagsOf(item.align), pages.textOf(item, p));
        }
    }
}

void BM_CatalogueReportVsBareLoop(benchmark::State &state) {
    GetData db;
    const Report::Layout layout = Catalogue::rptXIMU();
    const Report::DataPtr data = catalogue(db);
    // Paginated outside the timed loop, so the bare loop's time holds no pagination; its count
    // also feeds the pages counter.
    const Report::Pages reference = Report::paginate(layout, data, QDate::currentDate());
    QTemporaryDir dir;
    double reportMs = 0, bareMs = 0, paginateMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const Report::Pages pages = Report::paginate(layout, data, QDate::currentDate());
        paginateMs += t.nsecsElapsed() / 1e6;
        pages.writePdf(dir.filePath(QStringLiteral("report.pdf")));
        reportMs += t.nsecsElapsed() / 1e6;
        // t is not restarted after pagination, so reportMs covers pagination plus writing;
        // restarting here starts the bare time after the report PDF.
        t.restart();
        bareLoop(reference, dir.filePath(QStringLiteral("bare.pdf")));
        bareMs += t.nsecsElapsed() / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["pages"] = reference.count();
    state.counters["report_ms"] = reportMs / n;
    state.counters["paginate_ms"] = paginateMs / n;
    state.counters["bare_ms"] = bareMs / n;
    // A ratio of totals equals the ratio of means: 3 × 300 ms report over 3 × 150 ms bare gives
    // 2.0.
    state.counters["ratio"] = reportMs / bareMs;
    std::printf("catalogue of %d goods, %d pages: report %.1f ms (pagination %.1f ms), bare "
                "QPainter loop %.1f ms, ratio %.2f\n",
                kGoods, reference.count(), reportMs / n, paginateMs / n, bareMs / n,
                reportMs / bareMs);
}
// Fixed at three iterations, so n is 3.
BENCHMARK(BM_CatalogueReportVsBareLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char **argv) {
    return runProgramBenchmarks(argc, argv, seed);
}
