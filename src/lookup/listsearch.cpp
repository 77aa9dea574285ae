/*
 * Finds the next row of a list that contains typed text, wrapping past the last row, and turns
 * Return in a search box into a press of its search button. findNext runs next, shows the row it
 * keeps in remembered, and reports a miss. searchOnReturn attaches a ReturnSearches filter that
 * lives as long as the box.
 */
#include "lookup/listsearch.h"

#include "platform/msgbox.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

namespace {
// Watches one search box for Return. It lives as a child of the box.
class ReturnSearches : public QObject {
public:
    ReturnSearches(QLineEdit *box, QAbstractButton *search) : QObject(box), search_(search) {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // Only an unmodified Return passes, keypad Enter included; Shift or Ctrl with Return
        // reaches the box as usual.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        key->accept();
        if (search_ && search_->isEnabled() && search_->isVisible()) search_->click();
        return true;
    }

private:
    // A QPointer becomes null once the button is destroyed, so a later Return is used up and does
    // nothing.
    QPointer<QAbstractButton> search_;
};
} // namespace

namespace ListSearch {
QTreeWidgetItem *next(const QTreeWidget *list, const QString &text, int column) {
    const QString wanted = text.trimmed();
    const int n = list->topLevelItemCount();
    if (n == 0) return nullptr;
    QTreeWidgetItem *current = list->currentItem();
    const int s = current ? list->indexOfTopLevelItem(current) : 0;
    // With five rows and row 3 current, rows 4, 0, 1, 2 and 3 are tried, so the current row
    // matches only when no other row does. With none current, s is 0: row 1 is tried first and row
    // 0 last.
    for (int k = 1; k <= n; ++k) {
        QTreeWidgetItem *row = list->topLevelItem((s + k) % n);
        if (row->text(column).contains(wanted, Qt::CaseSensitive)) return row;
    }
    return nullptr;
}

void findNext(QTreeWidget *list, const QString &typed, QTreeWidgetItem *&remembered, int column) {
    // A box of blanks gets past this test, trims to an empty text that every row contains, and so
    // moves to the next row.
    if (typed.isEmpty()) return;
    if (QTreeWidgetItem *found = next(list, typed, column))
        remembered = found;
    else
        MsgBox::show(QStringLiteral("没有匹配的条目"));
    // On a miss remembered keeps its old row, which is shown again; with no row remembered nothing
    // moves.
    if (!remembered) return;
    list->scrollToItem(remembered);
    list->setCurrentItem(remembered);
    list->setFocus();
}

void searchOnReturn(QLineEdit *box, QAbstractButton *search) {
    // The box is the filter's parent and deletes it, so nothing is kept here.
    new ReturnSearches(box, search);
}
} // namespace ListSearch
