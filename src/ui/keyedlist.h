#pragma once
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// Rows and tree nodes keyed by their record: the key is the portal id
// followed by " ID" (tree nodes " XID"), kept with the item; a key appears
// at most once in a list or tree.
namespace KeyedList {
QString key(const QTreeWidgetItem *item);
void setKey(QTreeWidgetItem *item, const QString &key);
// The item holding key, anywhere in the tree, or nullptr.
QTreeWidgetItem *find(const QTreeWidget *list, const QString &key);
// Appends a row (top-level item) with key and text; nullptr, and nothing
// added, when the key is already in the list.
QTreeWidgetItem *addRow(QTreeWidget *list, const QString &key, const QString &text);
// Appends a child of parent with key and text; nullptr, and nothing added,
// when the key is already somewhere in the tree.
QTreeWidgetItem *addChild(QTreeWidgetItem *parent, const QString &key, const QString &text);
// The id of a key: the value of its leading digits ("12 ID" gives 12); 0
// when it does not start with a digit.
qint64 idOf(const QString &key);
} // namespace KeyedList
