// Keys of list rows and tree nodes, and the ids read back from them.
#include "ui/keyedlist.h"

#include <QTest>
#include <QTreeWidget>

class TestKeyedList : public QObject {
    Q_OBJECT
private slots:
    // Each key starts with the id's digits, optionally followed by a suffix; the id is read from
    // the first character on, so an empty key, a key without digits or one starting with a blank
    // gives 0.
    void idOf_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("id");
        QTest::newRow("row") << "12 ID" << qint64(12);
        QTest::newRow("node") << "7 XID" << qint64(7);
        QTest::newRow("bare") << "3" << qint64(3);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("no digit") << "ID" << qint64(0);
        QTest::newRow("leading blank") << " 5 ID" << qint64(0);
    }
    void idOf() {
        QFETCH(QString, key);
        QFETCH(qint64, id);
        QCOMPARE(KeyedList::idOf(key), id);
    }

    // A key taken anywhere in the tree is refused with a null item, whether it is added as a row
    // or as a child: "1 ID" is refused under a, and "2 XID" at the top level after it became a
    // child. find() reaches the nested child too, and gives null for a key no item has.
    void keysAreUnique() {
        QTreeWidget tree;
        QTreeWidgetItem *a = KeyedList::addRow(&tree, "1 ID", "甲");
        QVERIFY(a);
        QVERIFY(!KeyedList::addRow(&tree, "1 ID", "乙"));
        QTreeWidgetItem *child = KeyedList::addChild(a, "2 XID", "丙");
        QVERIFY(child);
        QVERIFY(!KeyedList::addChild(a, "1 ID", "丁"));
        QVERIFY(!KeyedList::addRow(&tree, "2 XID", "戊"));
        QCOMPARE(tree.topLevelItemCount(), 1);
        QCOMPARE(a->childCount(), 1);
        QCOMPARE(KeyedList::find(&tree, "2 XID"), child);
        QCOMPARE(KeyedList::key(child), QStringLiteral("2 XID"));
        QCOMPARE(KeyedList::find(&tree, "9 ID"), nullptr);
    }
};

QTEST_MAIN(TestKeyedList)
#include "tst_keyedlist.moc"
