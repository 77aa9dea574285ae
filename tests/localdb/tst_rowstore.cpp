// The packed rows behind record sets: values come back as they went in, rows stay in order
// through deletes, appends and changes in any order, and the space of dropped rows is taken
// back.
#include "localdb/rowstore.h"

#include <QDate>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace LocalDb;

namespace {
// Two columns: the row's number and a text that grows with it.
std::vector<QVariant> rowFor(int n) {
    return {QVariant(qlonglong(n)), QVariant(QStringLiteral("行%1").arg(n).repeated(1 + n % 5))};
}

// The store's rows against the model, every value.
bool sameRows(const RowStore &store, const std::vector<int> &model) {
    if (store.rowCount() != int(model.size())) return false;
    for (int r = 0; r < store.rowCount(); ++r)
        if (store.row(r) != rowFor(model[size_t(r)])) return false;
    return true;
}
} // namespace

class TestRowStore : public QObject {
    Q_OBJECT
private slots:
    void valuesComeBackAsTheyWentIn_data() {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("integer") << QVariant(qlonglong(-1234567890123));
        QTest::newRow("real") << QVariant(2.5);
        QTest::newRow("text") << QVariant(QStringLiteral("凯瑞达 a\U0001F600"));
        QTest::newRow("empty text") << QVariant(QStringLiteral(""));
        QTest::newRow("text longer than a block") << QVariant(QString(300000, QChar(u'说')));
        QTest::newRow("bytes") << QVariant(QByteArray("a\0b", 3));
        QTest::newRow("null text") << QVariant(QMetaType::fromType<QString>());
        QTest::newRow("null number") << QVariant(QMetaType::fromType<double>());
        QTest::newRow("no value") << QVariant();
        QTest::newRow("other type") << QVariant(QDate(2024, 2, 29));
    }
    void valuesComeBackAsTheyWentIn() {
        QFETCH(QVariant, value);
        // Among rows of 200 bytes, so that rows reach past the end of a block and move on
        // whole; the value in three of them.
        RowStore store(3);
        const QVariant filler(QString(100, QChar(u'x')));
        const std::vector<int> holders = {0, 999, 1999};
        for (int i = 0; i < 2000; ++i) {
            const bool holds = std::find(holders.begin(), holders.end(), i) != holders.end();
            store.appendRow({QVariant(qlonglong(i)), holds ? value : filler,
                             QVariant(QStringLiteral("尾%1").arg(i))});
        }
        for (int i = 0; i < 2000; ++i) {
            const QVariant got = store.value(i, 1);
            const QVariant want =
                std::find(holders.begin(), holders.end(), i) != holders.end() ? value : filler;
            QCOMPARE(got.typeId(), want.typeId());
            QCOMPARE(got.isNull(), want.isNull());
            QCOMPARE(got, want);
            QCOMPARE(store.value(i, 0).toLongLong(), qlonglong(i));
            QCOMPARE(store.value(i, 2).toString(), QStringLiteral("尾%1").arg(i));
        }
    }

    void utf8Text() {
        RowStore store(2);
        const QByteArray text = QStringLiteral("商品 名称").toUtf8();
        store.beginRow();
        store.appendUtf8(text.constData(), text.size());
        store.appendUtf8("", 0);
        store.endRow();
        QCOMPARE(store.value(0, 0), QVariant(QStringLiteral("商品 名称")));
        QCOMPARE(store.value(0, 1).typeId(), int(QMetaType::QString));
        QVERIFY(!store.value(0, 1).toString().isNull());
        QVERIFY(store.value(0, 1).toString().isEmpty());
    }

    // Relating keys: a child row belongs to the parent row whose values give the same key,
    // whatever the column types SQLite or a caller gave them.
    void keysOfEqualValuesMatch_data() {
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<bool>("same");
        const QVariant nullText(QMetaType::fromType<QString>());
        QTest::newRow("integer and whole real")
            << QVariant(qlonglong(12)) << QVariant(12.0) << true;
        QTest::newRow("integer and int") << QVariant(qlonglong(-7)) << QVariant(-7) << true;
        QTest::newRow("negative zero") << QVariant(0.0) << QVariant(-0.0) << true;
        QTest::newRow("reals apart")
            << QVariant(0.1) << QVariant(std::nextafter(0.1, 1.0)) << false;
        QTest::newRow("integers apart")
            << QVariant(qlonglong(1) << 40) << QVariant((qlonglong(1) << 40) + 1) << false;
        QTest::newRow("number is not its text") << QVariant(qlonglong(5)) << QVariant("5") << false;
        QTest::newRow("text and bytes") << QVariant(QStringLiteral("类别"))
                                        << QVariant(QStringLiteral("类别").toUtf8()) << true;
        QTest::newRow("texts apart")
            << QVariant(QStringLiteral("类别1")) << QVariant(QStringLiteral("类别2")) << false;
        QTest::newRow("nulls of any type") << nullText << QVariant() << true;
        QTest::newRow("null is not empty") << nullText << QVariant(QStringLiteral("")) << false;
        QTest::newRow("null is not zero") << QVariant() << QVariant(qlonglong(0)) << false;
    }
    void keysOfEqualValuesMatch() {
        QFETCH(QVariant, a);
        QFETCH(QVariant, b);
        QFETCH(bool, same);
        RowStore store(1);
        store.appendRow({a});
        store.appendRow({b});
        // The texts also as SQLite gives them: UTF-8 appended as such.
        RowStore utf8(1);
        for (const QVariant &v : {a, b}) {
            utf8.beginRow();
            if (v.typeId() == QMetaType::QString && !v.isNull()) {
                const QByteArray text = v.toString().toUtf8();
                utf8.appendUtf8(text.constData(), text.size());
            } else {
                utf8.append(v);
            }
            utf8.endRow();
        }
        for (const RowStore *rows : {&store, &utf8}) {
            QByteArray keyA, keyB;
            rows->appendKey(keyA, 0, 0);
            rows->appendKey(keyB, 1, 0);
            QCOMPARE(keyA == keyB, same);
        }
    }

    // Keys of two columns stay apart where the columns' texts would run together.
    void keysOfSeveralColumnsStayApart() {
        RowStore store(2);
        store.appendRow({QVariant(QStringLiteral("ab")), QVariant(QStringLiteral("c"))});
        store.appendRow({QVariant(QStringLiteral("a")), QVariant(QStringLiteral("bc"))});
        QByteArray first, second;
        for (int c = 0; c < 2; ++c) {
            store.appendKey(first, 0, c);
            store.appendKey(second, 1, c);
        }
        QVERIFY(first != second);
    }

    // Deletes, appends and changes in several orders, checked against a plain list of rows.
    void editsKeepTheOrder_data() {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("delete first to last") << "front";
        QTest::newRow("delete last to first") << "back";
        QTest::newRow("delete every other going forward") << "stride";
        QTest::newRow("random deletes, appends and changes") << "random";
    }
    void editsKeepTheOrder() {
        QFETCH(QString, pattern);
        constexpr int kRows = 3000;
        RowStore store(2);
        std::vector<int> model;
        for (int i = 0; i < kRows; ++i) {
            store.appendRow(rowFor(i));
            model.push_back(i);
        }
        QRandomGenerator random(7);
        int next = kRows;
        const auto remove = [&](int row) {
            store.removeRow(row);
            model.erase(model.begin() + row);
        };
        if (pattern == "front") {
            while (!model.empty())
                remove(0);
        } else if (pattern == "back") {
            while (!model.empty())
                remove(int(model.size()) - 1);
        } else if (pattern == "stride") {
            for (int r = 0; r < int(model.size()); ++r)
                remove(r);
        } else {
            for (int step = 0; step < 6000; ++step) {
                const int size = int(model.size());
                const int what = random.bounded(4);
                if (what == 0 || size == 0) {
                    store.appendRow(rowFor(next));
                    model.push_back(next++);
                } else if (what == 1) {
                    const int r = random.bounded(size);
                    store.replaceRow(r, rowFor(next));
                    model[size_t(r)] = next++;
                } else {
                    remove(random.bounded(size));
                }
                if (step % 500 == 0) QVERIFY(sameRows(store, model));
            }
        }
        QVERIFY(sameRows(store, model));
        // Appends after the deletes land at the end.
        store.appendRow(rowFor(next));
        model.push_back(next);
        QVERIFY(sameRows(store, model));
    }

    // A store's memory follows its rows: a few rows (a report's chapter) take
    // a few kilobytes, and rows past many blocks, one longer than a block
    // among them, all come back whole.
    void memoryFollowsTheRows_data() {
        QTest::addColumn<int>("rows");
        QTest::newRow("three rows") << 3;
        QTest::newRow("across many blocks") << 60000;
    }
    void memoryFollowsTheRows() {
        QFETCH(int, rows);
        RowStore store(2);
        std::vector<int> model;
        for (int i = 0; i < rows; ++i) {
            store.appendRow(rowFor(i));
            model.push_back(i);
        }
        const QString huge = QStringLiteral("长").repeated(300000);
        store.appendRow(std::vector<QVariant>{QVariant(qlonglong(-1)), QVariant(huge)});
        store.appendRow(rowFor(rows));
        QCOMPARE(store.value(rows, 1).toString(), huge);
        QCOMPARE(store.row(rows + 1), rowFor(rows));
        store.removeRow(rows);
        model.push_back(rows);
        QVERIFY(sameRows(store, model));
        if (rows < 10) {
            RowStore small(2);
            for (int i = 0; i < rows; ++i)
                small.appendRow(rowFor(i));
            QVERIFY2(small.memoryUsed() < 16 * 1024,
                     qPrintable(QString::number(small.memoryUsed())));
        }
    }

    // The memory of dropped stores (and of a store's compaction) serves later stores; a store
    // that lives on keeps its rows through all of it.
    void droppedStoresLeaveOthersWhole() {
        auto fill = [](RowStore &store, int rows, int base) {
            for (int i = 0; i < rows; ++i)
                store.appendRow(rowFor(base + i));
        };
        auto whole = [](const RowStore &store, int rows, int base) {
            if (store.rowCount() != rows) return false;
            for (int i = 0; i < rows; ++i)
                if (store.row(i) != rowFor(base + i)) return false;
            return true;
        };
        // Each several blocks of 256 KB.
        const int rows = 40000;
        RowStore kept(2);
        fill(kept, rows, 0);
        {
            RowStore dropped(2);
            fill(dropped, rows, rows);
            // Half its rows changed: compaction hands its old blocks on.
            for (int i = 0; i < rows; i += 2)
                dropped.replaceRow(i, rowFor(7 * rows + i));
        }
        RowStore next(2);
        fill(next, rows, 2 * rows);
        RowStore after(2);
        fill(after, rows, 3 * rows);
        QVERIFY(whole(kept, rows, 0));
        QVERIFY(whole(next, rows, 2 * rows));
        QVERIFY(whole(after, rows, 3 * rows));
    }

    // Rows changed over and over do not make the store grow without end.
    void changedRowsGiveTheirSpaceBack() {
        constexpr int kRows = 2000;
        RowStore store(2);
        for (int i = 0; i < kRows; ++i)
            store.appendRow(rowFor(i));
        const qsizetype fresh = store.memoryUsed();
        for (int round = 0; round < 20; ++round)
            for (int r = 0; r < kRows; ++r)
                store.replaceRow(r, rowFor(r + round % 2));
        QVERIFY2(store.memoryUsed() <= 3 * fresh + (1 << 19),
                 qPrintable(QStringLiteral("%1 bytes after the changes, %2 fresh")
                                .arg(store.memoryUsed())
                                .arg(fresh)));
        for (int r = 0; r < kRows; ++r)
            QCOMPARE(store.row(r), rowFor(r + 1));
    }
};

QTEST_GUILESS_MAIN(TestRowStore)
#include "tst_rowstore.moc"
