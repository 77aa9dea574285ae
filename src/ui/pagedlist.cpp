/*
 * Drives a page-by-page listing: the window restarts the counters, sets the page count and loads
 * page 1, and each button press advances pageNo_ and calls the loader. The button is an overlay
 * kept in the list's lower right corner by an event filter on the list, its scroll bars and their
 * container, which places it again on every move, resize, show or hide.
 */
#include "ui/pagedlist.h"
#include "base/config.h"
#include "platform/twips.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QWidget>

namespace {
// The button's size and its inset from the list's right and bottom edges.
constexpr int ButtonTwips = 270;
constexpr int InsetTwips = 45;
} // namespace

PagedList::PagedList(QWidget *list, const QString &buttonName, PageLoader loader)
    : QObject(list), list_(list), loader_(std::move(loader)) {
    // A sibling rather than a child, so its geometry is in the parent's coordinates, the same ones
    // as list->geometry() in place().
    button_ = new QToolButton(list->parentWidget());
    button_->setObjectName(buttonName);
    button_->setArrowType(Qt::DownArrow);
    button_->setAutoRaise(false);
    button_->setFocusPolicy(Qt::NoFocus);
    connect(button_, &QToolButton::clicked, this, &PagedList::loadMore);
    list->installEventFilter(this);
    // The list's scroll bars come and go with its rows and columns; the
    // button moves so that it never covers their arrows.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(list)) {
        for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            bar->installEventFilter(this);
            // The scroll bars may sit in a container widget that is not the list; its show, hide
            // and resize also change the free corner, so it is watched too.
            if (bar->parentWidget() && bar->parentWidget() != list)
                bar->parentWidget()->installEventFilter(this);
        }
    }
    place();
}

void PagedList::restart() {
    pageNo_ = 1;
    pageCount_ = 0;
    pageSize_ = Config::PageSize;
}

void PagedList::loadCurrentPage() {
    if (loader_) loader_(pageNo_);
}

void PagedList::showButtonByCount() {
    if (pageCount_ > 1) {
        button_->setToolTip(percentText(pageNo_, pageCount_));
        button_->setVisible(true);
        place();
    } else {
        button_->setVisible(false);
    }
}

void PagedList::loadMore() {
    if (gate_ && !gate_()) return;
    // This also hides the button when pageCount_ is 0 or 1, as before the count has been set.
    if (pageNo_ >= pageCount_) {
        button_->setVisible(false);
        return;
    }
    ++pageNo_;
    button_->setToolTip(percentText(pageNo_, pageCount_));
    loadCurrentPage();
}

QString PagedList::percentText(qint64 page, qint64 count) {
    if (count <= 0) return QString();
    // Whole numbers only: a floating-point quotient would give 28 for 29/100.
    return QString::number(page * 100 / count) + QLatin1Char('%');
}

bool PagedList::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (watched == list_) {
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) place();
    } else if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Resize) {
        place(); // one of the list's scroll bars
    }
    return QObject::eventFilter(watched, event);
}

void PagedList::place() {
    if (!list_) return;
    const QRect g = list_->geometry();
    const int size = Twips::toPx(ButtonTwips);
    const int inset = Twips::toPx(InsetTwips);
    // The geometry's right() is the last pixel, hence the +1: a list at x 10 and 200 wide gives
    // 210 minus the inset. Visible scroll bars are taken off afterwards.
    int right = g.right() + 1 - inset;
    int bottom = g.bottom() + 1 - inset;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(list_.data())) {
        if (QScrollBar *bar = area->verticalScrollBar(); bar->isVisibleTo(list_))
            right -= bar->width();
        if (QScrollBar *bar = area->horizontalScrollBar(); bar->isVisibleTo(list_))
            bottom -= bar->height();
    }
    button_->setGeometry(right - size, bottom - size, size, size);
    button_->raise();
}
