#pragma once
#include <QString>

class QAbstractButton;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// The search boxes of the pickers and the goods search. The pickers' search:
// the next row whose name contains the typed text, from the row after the current one (the first
// row when none is current) to the end, then from the top up to and including the current row.
namespace ListSearch {
// The next matching row of list, or nullptr; text is taken without leading
// and trailing blanks.
QTreeWidgetItem *next(const QTreeWidget *list, const QString &text, int column = 0);
// The search key: nothing for an empty box; a found row becomes remembered,
// a miss says "没有匹配的条目"; then the remembered row, if any, is made
// current, scrolled into view and given the focus.
void findNext(QTreeWidget *list, const QString &typed, QTreeWidgetItem *&remembered,
              int column = 0);
// Return (and Enter) in a search box presses its search button and goes no
// further: the window's Return, which confirms a picker, never sees it. A
// disabled or hidden button is not pressed, and the key is still used up.
void searchOnReturn(QLineEdit *box, QAbstractButton *search);
} // namespace ListSearch
