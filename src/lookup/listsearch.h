#pragma once
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// The search box of the paged pickers: the next row whose name contains the
// typed text, from the row after the current one (the first row when none
// is current) to the end, then from the top up to and including the current
// row.
namespace ListSearch {
// The next matching row of list, or nullptr; text is taken without leading
// and trailing blanks.
QTreeWidgetItem *next(const QTreeWidget *list, const QString &text, int column = 0);
// The search key: nothing for an empty box; a found row becomes remembered,
// a miss says "没有匹配的条目"; then the remembered row, if any, is made
// current, scrolled into view and given the focus.
void findNext(QTreeWidget *list, const QString &typed, QTreeWidgetItem *&remembered,
              int column = 0);
} // namespace ListSearch
