/*
 * Keeps a tree list's column widths in the proportions of designed widths. fit shares a given
 * width out among the columns, and keepFitting attaches a Fitter to the list that calls fit again
 * on every resize of the list's viewport.
 */
#include "lookup/columnfit.h"

#include <QEvent>
#include <QTreeWidget>

#include <algorithm>

namespace {
// Refits the columns of one list when its viewport changes width. It lives
// as a child of the list.
class Fitter : public QObject {
public:
    Fitter(QTreeWidget *list, QList<int> design)
        : QObject(list), list_(list), design_(std::move(design)) {
        list->viewport()->installEventFilter(this);
    }
    void fitNow() { ColumnFit::fit(list_, design_, list_->viewport()->width()); }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Resize) fitNow();
        // Returns false so the viewport still handles its own resize.
        return false;
    }

private:
    QTreeWidget *list_;
    QList<int> design_;
};
} // namespace

namespace ColumnFit {
void fit(QTreeWidget *list, const QList<int> &designTwips, int width) {
    if (width <= 0) return;
    // Columns beyond either the design list or the list's own columns are left as they are.
    const int columns = std::min(int(designTwips.size()), list->columnCount());
    qint64 total = 0;
    for (int c = 0; c < columns; ++c)
        total += std::max(0, designTwips.at(c));
    // When no design width is positive, nothing is changed.
    if (total <= 0) return;
    // Each share is rounded down: a width of 600 with designs 1000 and 2000 (total 3000) gives 200
    // and 400 pixels. A design of 0 or less hides its column and takes no share.
    for (int c = 0; c < columns; ++c) {
        if (designTwips.at(c) <= 0)
            list->setColumnHidden(c, true);
        else
            list->setColumnWidth(c, int(width * designTwips.at(c) / total));
    }
}

// The Fitter is a QObject child of the list, so it is deleted together with it. It fits once right
// away, before any resize arrives.
void keepFitting(QTreeWidget *list, const QList<int> &designTwips) {
    (new Fitter(list, designTwips))->fitNow();
}
} // namespace ColumnFit
