// Keys, tags and events of the content windows' trees and lists.
#include "content/itemevents.h"
#include "content/keyeditems.h"

#include <QTest>
#include <QTreeWidget>

class TestKeyedItems : public QObject {
    Q_OBJECT

private slots:
    void keysAreUniqueInTheWholeTree() {
        QTreeWidget tree;
        QTreeWidgetItem *root = KeyedItems::add(&tree, nullptr, {"0 ID", "根", "Lebi", "bume"});
        QTreeWidgetItem *a = KeyedItems::add(&tree, root, {"5 ID", "甲", "Ximu", "xiwe"});
        QVERIFY(a);
        // Another level, the same key: refused, nothing added.
        QVERIFY(!KeyedItems::add(&tree, a, {"5 ID", "乙", "Ximu", "xiwe"}));
        QCOMPARE(a->childCount(), 0);
        // Items without a key are many.
        QTreeWidgetItem *n1 = KeyedItems::add(&tree, a, {"", "新1", "Lebi", "xiwe"});
        QTreeWidgetItem *n2 = KeyedItems::add(&tree, a, {"", "新2", "Lebi", "xiwe"});
        QVERIFY(n1 && n2);
        QCOMPARE(KeyedItems::id(n1), 0);
        // Giving a key: its own is fine, another item's is refused.
        QVERIFY(KeyedItems::setKey(&tree, n1, "9 ID"));
        QVERIFY(KeyedItems::setKey(&tree, n1, "9 ID"));
        QVERIFY(!KeyedItems::setKey(&tree, n2, "9 ID"));
        QVERIFY(!KeyedItems::setKey(&tree, n2, "0 ID"));
        QVERIFY(KeyedItems::key(n2).isEmpty());
        QCOMPARE(KeyedItems::find(&tree, "9 ID"), n1);
        QCOMPARE(KeyedItems::id(n1), 9);
        // A key set free by a delete can be taken again.
        delete n1;
        QVERIFY(!KeyedItems::find(&tree, "9 ID"));
        QVERIFY(KeyedItems::setKey(&tree, n2, "9 ID"));
        QCOMPARE(KeyedItems::find(&tree, "9 ID"), n2);
        tree.clear();
        QVERIFY(!KeyedItems::find(&tree, "5 ID"));
        QVERIFY(KeyedItems::add(&tree, nullptr, {"5 ID", "甲", "Ximu", "xiwe"}));
    }

    void checksClicksAndLabels() {
        QTreeWidget tree;
        QStringList events;
        ItemEvents items(
            &tree, [&](QTreeWidgetItem *i) { events << "click " + i->text(0); },
            [&](QTreeWidgetItem *i) { events << "check " + i->text(0); });
        QTreeWidgetItem *a =
            KeyedItems::add(&tree, nullptr, {"1 ID", "甲", "Ximu", "x", true, true, true});
        QVERIFY(events.isEmpty()); // adding is no check
        QVERIFY(KeyedItems::checked(a));
        a->setText(0, QStringLiteral("改名"));
        QVERIFY(events.isEmpty()); // a label edit is no check
        a->setCheckState(0, Qt::Unchecked);
        QCOMPARE(events, QStringList{"check 改名"});
        // The click that comes with a check-box toggle belongs to the check.
        emit tree.itemClicked(a, 0);
        QCOMPARE(events.size(), 1);
        QCoreApplication::processEvents();
        emit tree.itemClicked(a, 0);
        QCOMPARE(events.last(), QStringLiteral("click 改名"));
        // Set by the program: no check event.
        items.setCheckedQuietly(a, true);
        QVERIFY(KeyedItems::checked(a));
        QCOMPARE(events.size(), 2);
    }
};

QTEST_MAIN(TestKeyedItems)
#include "tst_keyeditems.moc"
