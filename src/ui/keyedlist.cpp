/*
 * Keeps a record key in each tree item under a private data role in column 0. Every insert first
 * walks the whole tree, so a key appears at most once.
 */
#include "ui/keyedlist.h"

#include "gateways/portalid.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {
constexpr int KeyRole = Qt::UserRole + 1;
}

namespace KeyedList {
QString key(const QTreeWidgetItem *item) {
    return item ? item->data(0, KeyRole).toString() : QString();
}

void setKey(QTreeWidgetItem *item, const QString &key) {
    item->setData(0, KeyRole, key);
}

QTreeWidgetItem *find(const QTreeWidget *list, const QString &key) {
    // An empty key is never searched for, so addRow and addChild insert an item with an empty key
    // each time.
    if (!list || key.isEmpty()) return nullptr;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(list)); *it; ++it)
        if (KeyedList::key(*it) == key) return *it;
    return nullptr;
}

QTreeWidgetItem *addRow(QTreeWidget *list, const QString &key, const QString &text) {
    if (find(list, key)) return nullptr;
    auto *item = new QTreeWidgetItem(list, QStringList{text});
    setKey(item, key);
    return item;
}

QTreeWidgetItem *addChild(QTreeWidgetItem *parent, const QString &key, const QString &text) {
    if (find(parent->treeWidget(), key)) return nullptr;
    auto *item = new QTreeWidgetItem(parent, QStringList{text});
    setKey(item, key);
    return item;
}

qint64 idOf(const QString &key) {
    // "12 ID" goes to PortalId::leading and gives 12; "ID" gives 0 without that call.
    if (key.isEmpty() || !key.at(0).isDigit()) return 0;
    return PortalId::leading(key);
}
} // namespace KeyedList
