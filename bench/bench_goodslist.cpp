// Filling the goods search's list with a page of 1,000 rows and sorting it by
// a column, against filling a bare list widget of the same kind with the same
// strings and sorting it the same way. Both lists are shown and laid out
// after each fill, so a per-row relayout would show. The program prints the
// ratio of the two (goal: within 1.5).
#include "lookup/columnsort.h"
#include "lookup/goodslist.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int Rows = 1000;
constexpr int SortColumn = 1;

QList<QStringList> pageOfRows() {
    QList<QStringList> rows;
    for (int r = 0; r < Rows; ++r) {
        // Names in an order that the sort has to change.
        const int k = (r * 7919) % Rows;
        rows << QStringList{QString::number(r + 1),
                            QStringLiteral("ISBN-%1").arg(r, 5, 10, QLatin1Char('0')),
                            QStringLiteral("商品名称 %1").arg(k),
                            QStringLiteral("%1.50").arg(10 + k % 90),
                            QStringLiteral("0.85"),
                            QStringLiteral("凯瑞达演示书店"),
                            QStringLiteral("人民文学出版社"),
                            QStringLiteral("1"),
                            QString::number(k % 15 + 1)};
    }
    return rows;
}

const QList<QStringList> &rows() {
    static const QList<QStringList> all = pageOfRows();
    return all;
}

struct GoodsFixture {
    QTreeWidget list;
    GoodsList goods{&list};
    GoodsFixture() {
        goods.setupColumns();
        list.resize(900, 500);
        list.show();
    }
    void run() {
        ColumnSort sort(&list);
        goods.appendRows(rows(), 1);
        sort.columnClick(SortColumn);
        QCoreApplication::processEvents();
    }
    void reset() { goods.clear(); }
};

struct BareFixture {
    QTreeWidget list;
    BareFixture() {
        // The same columns as the goods list, so only the filling differs.
        GoodsList(&list).setupColumns();
        list.resize(900, 500);
        list.show();
    }
    void run() {
        QList<QTreeWidgetItem *> items;
        items.reserve(rows().size());
        for (const QStringList &cells : rows())
            items << new QTreeWidgetItem(QStringList(cells.mid(1, 8)));
        list.addTopLevelItems(items);
        list.sortItems(SortColumn, Qt::AscendingOrder);
        QCoreApplication::processEvents();
    }
    void reset() { list.clear(); }
};

template <class Fixture> void fillAndSort(benchmark::State &state) {
    Fixture f;
    for (auto _ : state) {
        f.run();
        state.PauseTiming();
        f.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = Rows;
}
void BM_GoodsListFillAndSort(benchmark::State &state) {
    fillAndSort<GoodsFixture>(state);
}
void BM_BareListFillAndSort(benchmark::State &state) {
    fillAndSort<BareFixture>(state);
}
BENCHMARK(BM_GoodsListFillAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListFillAndSort)->Unit(benchmark::kMillisecond);

// Median time of a fill and sort, alternating the two lists.
double medianMs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
void printRatio() {
    GoodsFixture goods;
    BareFixture bare;
    std::vector<double> g, b;
    for (int i = 0; i < 31; ++i) {
        QElapsedTimer t;
        t.start();
        goods.run();
        g.push_back(double(t.nsecsElapsed()) / 1e6);
        goods.reset();
        t.restart();
        bare.run();
        b.push_back(double(t.nsecsElapsed()) / 1e6);
        bare.reset();
        QCoreApplication::processEvents();
    }
    const double gm = medianMs(g), bm = medianMs(b);
    std::printf("goods list fill+sort of %d rows: %.2f ms, bare list: %.2f ms, ratio %.2f "
                "(goal <= 1.5)\n",
                Rows, gm, bm, gm / bm);
}
} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatio();
    return 0;
}
