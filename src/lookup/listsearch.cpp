#include "lookup/listsearch.h"

#include "platform/msgbox.h"

#include <QTreeWidget>

namespace ListSearch {
QTreeWidgetItem *next(const QTreeWidget *list, const QString &text, int column) {
    const QString wanted = text.trimmed();
    const int n = list->topLevelItemCount();
    if (n == 0) return nullptr;
    QTreeWidgetItem *current = list->currentItem();
    const int s = current ? list->indexOfTopLevelItem(current) : 0;
    for (int k = 1; k <= n; ++k) {
        QTreeWidgetItem *row = list->topLevelItem((s + k) % n);
        if (row->text(column).contains(wanted, Qt::CaseSensitive)) return row;
    }
    return nullptr;
}

void findNext(QTreeWidget *list, const QString &typed, QTreeWidgetItem *&remembered, int column) {
    if (typed.isEmpty()) return;
    if (QTreeWidgetItem *found = next(list, typed, column))
        remembered = found;
    else
        MsgBox::show(QStringLiteral("没有匹配的条目"));
    if (!remembered) return;
    list->scrollToItem(remembered);
    list->setCurrentItem(remembered);
    list->setFocus();
}
} // namespace ListSearch
