#pragma once
// Items of the trees and report lists of the content windows, as their
// designs use them: a key unique in the whole tree ("<id> ID", "<id> FID",
// "<id> PID"; an item may have none), a tag, an image named by key and a
// check box, all set before the item enters the tree. Keys are kept and
// found as the shared keyed lists keep them (KeyedList).
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace KeyedItems {
// The check state an item was last known to have (ItemEvents tells a change
// of the check box from a change of the label by it).
constexpr int CheckSeenRole = Qt::UserRole + 9;

// What a new item is given.
struct Spec {
    QString key; // empty: no key
    QString text;
    QString image; // image key ("Lebi", "Ximu", ...)
    QString tag;
    bool checkable = true;
    bool checked = false;
    bool editable = false; // label edited in place
};

// Adds an item under parent (a top-level item when parent is null), fully
// set up before it enters the tree. Null, and nothing added, when another
// item of the tree already has the key.
QTreeWidgetItem *add(QTreeWidget *tree, QTreeWidgetItem *parent, const Spec &spec);
// The item with that key, or null.
QTreeWidgetItem *find(QTreeWidget *tree, const QString &key);
// Gives item the key; false, and the key unchanged, when another item has it.
bool setKey(QTreeWidget *tree, QTreeWidgetItem *item, const QString &key);

QString key(const QTreeWidgetItem *item);
// The id of an item: the numeric prefix of its key; 0 without a key.
qint64 id(const QTreeWidgetItem *item);
QString tag(const QTreeWidgetItem *item);
QString image(const QTreeWidgetItem *item);
bool checked(const QTreeWidgetItem *item);
} // namespace KeyedItems
