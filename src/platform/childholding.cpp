#include "platform/childholding.h"

#include "platform/formbase.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

namespace {
// The caption beside a box: the label on the box's row nearest to its left
// (or the label the box is the buddy of); none when there is no such label.
const QWidget *captionOf(const QWidget *box) {
    const QWidget *parent = box->parentWidget();
    if (!parent) return nullptr;
    const QRect r = box->geometry();
    const QLabel *best = nullptr;
    for (const QLabel *label : parent->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        if (label->isHidden()) continue;
        if (label->buddy() == box) return label;
        const QRect l = label->geometry();
        const bool sameRow = l.top() <= r.center().y() && l.bottom() >= r.center().y();
        if (!sameRow || l.left() >= r.left()) continue;
        if (!best || l.left() > best->geometry().left()) best = label;
    }
    return best;
}

// The scroll area a child window is held in. The window's own bars (menu bar
// and tool bars at its top, status bar at its bottom) are pinned to the edges
// of the visible part: wherever the window is scrolled to, they lie over it
// at the place they have in the window, as wide as the visible part, and the
// window's other parts scroll between them. Scrolled to its top, the window
// shows as designed at the top; scrolled to its bottom, at the bottom; so
// every part between the bars can be brought between them.
//
// The bars stay the window's children (their names, focus order and owners
// do not change); the window's layout may place them again at any time (a
// resize, a splitter drag): where it put them is noted and they are pinned
// again.
class HoldingArea : public QScrollArea {
public:
    explicit HoldingArea(QWidget *content) {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(true);
        for (QWidget *w : content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const bool bottom = qobject_cast<QStatusBar *>(w) != nullptr;
            if (!bottom && !qobject_cast<QToolBar *>(w) && !qobject_cast<QMenuBar *>(w)) continue;
            // A window not shown yet has not placed its bars: each is taken at
            // its edge with its own height until the window's layout places it.
            QRect natural = w->geometry();
            if (!content->isVisible()) {
                const int height = std::max(0, w->sizeHint().height());
                natural =
                    QRect(0, bottom ? content->height() - height : 0, content->width(), height);
            }
            bars_.append({w, natural, QRect(), content->height() - natural.y(), bottom});
            // Nothing of the boxes under a bar shines through it.
            w->setAutoFillBackground(true);
            w->installEventFilter(this);
        }
    }

    // The frame opens at the window's design size, which is not bounded as a
    // plain scroll area's wish is.
    QSize sizeHint() const override {
        const QWidget *content = widget();
        const auto *form = dynamic_cast<const FormBase *>(content);
        if (!content) return QScrollArea::sizeHint();
        const QSize design = form ? form->designSize() : content->sizeHint();
        return design.expandedTo(content->minimumSizeHint()) +
               QSize(2 * frameWidth(), 2 * frameWidth());
    }

    // Room between the bars for a few lines of boxes, however small the
    // frame is made.
    QSize minimumSizeHint() const override {
        const QWidget *content = widget();
        const int lines = 3 * QFontMetrics(content ? content->font() : font()).height();
        return {QScrollArea::minimumSizeHint().width(),
                topBand() + bottomBand() + lines + horizontalScrollBar()->sizeHint().height() +
                    2 * frameWidth()};
    }

    // The height the bars at the top and at the bottom of the window take.
    int topBand() const {
        int band = 0;
        for (const Bar &b : bars_)
            if (b.widget && !b.bottom && !b.widget->isHidden())
                band = std::max(band, b.natural.bottom() + 1);
        return band;
    }
    int bottomBand() const {
        int band = 0;
        for (const Bar &b : bars_)
            if (b.widget && b.bottom && !b.widget->isHidden()) band = std::max(band, b.fromBottom);
        return band;
    }

protected:
    // Closing the frame closes the window, which asks its own question first.
    void closeEvent(QCloseEvent *event) override {
        QWidget *held = widget();
        if (held && !held->close())
            event->ignore();
        else
            event->accept();
    }

    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        pinBars();
        pinLater();
    }

    bool viewportEvent(QEvent *event) override {
        const bool done = QScrollArea::viewportEvent(event);
        if (event->type() == QEvent::Resize) pinLater();
        return done;
    }

    void scrollContentsBy(int dx, int dy) override {
        QScrollArea::scrollContentsBy(dx, dy);
        pinBars();
    }

    // Tab and Backtab bring the box that takes the focus whole between the
    // bars (the plain scroll area would count the parts under them as seen).
    bool focusNextPrevChild(bool next) override {
        const bool moved = QWidget::focusNextPrevChild(next);
        if (moved) showWhole(QApplication::focusWidget());
        return moved;
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        const bool move = event->type() == QEvent::Move;
        if (!move && event->type() != QEvent::Resize) return false;
        for (Bar &b : bars_) {
            if (b.widget != watched) continue;
            // The window's layout placed the bar: that is where it belongs in
            // the window. Moves of its own pinning are not noted.
            if (move) {
                const QPoint at = static_cast<QMoveEvent *>(event)->pos();
                if (pinning_ || at == b.pinned.topLeft()) return false;
                b.natural.moveTopLeft(at);
                if (const QWidget *content = widget()) b.fromBottom = content->height() - at.y();
            } else {
                const QSize size = static_cast<QResizeEvent *>(event)->size();
                if (pinning_ || size == b.pinned.size()) return false;
                b.natural.setSize(size);
            }
            // Not while the layout is still placing the window's parts.
            pinLater();
        }
        return false;
    }

private:
    struct Bar {
        QPointer<QWidget> widget;
        QRect natural;  // where the window's layout put it
        QRect pinned;   // where it was pinned last
        int fromBottom; // how far above the window's bottom edge the layout put its top
        bool bottom;    // a status bar, pinned to the bottom edge
    };

    void pinLater() {
        if (pinPending_) return;
        pinPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                pinPending_ = false;
                pinBars();
                keepRoom();
            },
            Qt::QueuedConnection);
    }

    void pinBars() {
        QWidget *content = widget();
        if (!content) return;
        // The top-left corner of the visible part and what of the window lies
        // beyond it, in the window's coordinates.
        const QPoint shown = -content->pos();
        const QSize beyond = (content->size() - viewport()->size()).expandedTo(QSize(0, 0));
        pinning_ = true;
        for (Bar &b : bars_) {
            if (!b.widget) continue;
            QRect r = b.natural;
            r.setWidth(std::max(0, r.width() - beyond.width()));
            r.translate(shown.x(), shown.y());
            // A status bar as far above the visible part's bottom edge as the
            // layout put it above the window's.
            if (b.bottom) r.moveTop(shown.y() + viewport()->height() - b.fromBottom);
            b.pinned = r;
            if (b.widget->geometry() != r) b.widget->setGeometry(r);
        }
        // Above the boxes that scroll under them.
        const QObjectList &siblings = content->children();
        for (const Bar &b : bars_) {
            if (!b.widget) continue;
            const qsizetype at = siblings.indexOf(b.widget.data());
            if (at < 0) continue;
            const bool covered = std::any_of(siblings.begin() + at + 1, siblings.end(),
                                             [this](const QObject *o) { return !isBar(o); });
            if (covered) b.widget->raise();
        }
        pinning_ = false;
    }

    // The frame keeps room for the area's smallest size, also when the
    // program resizes it (a minimised frame keeps what it needs itself). Not
    // while the frame is laying the area out: it may resize the frame.
    void keepRoom() {
        const int height = minimumSizeHint().height();
        if (height != room_) {
            room_ = height;
            updateGeometry();
        }
        auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
        if (!frame || frame->isMinimized() || frame->isShaded()) return;
        const int need = height + frame->height() - frame->contentsRect().height();
        if (need != frameRoom_ && frame->minimumHeight() == frameRoom_) {
            frameRoom_ = need;
            frame->setMinimumHeight(need);
        }
    }

    bool isBar(const QObject *o) const {
        return std::any_of(bars_.begin(), bars_.end(),
                           [o](const Bar &b) { return b.widget.data() == o; });
    }

    // Scrolls as little as brings w whole between the bars, with its caption
    // beside it (its top-left part where it is larger than the room there).
    // Only a direction that is short scrolls: the other has nowhere to go.
    void showWhole(QWidget *w) {
        QWidget *content = widget();
        if (!w || !content || !content->isAncestorOf(w)) return;
        for (const Bar &b : bars_)
            if (b.widget && (b.widget == w || b.widget->isAncestorOf(w))) return;
        QRect r(w->mapTo(content, QPoint()), w->size());
        if (const QWidget *caption = captionOf(w))
            r |= QRect(caption->mapTo(content, QPoint()), caption->size());
        const auto bringIn = [](QScrollBar *bar, int from, int to, int room) {
            // from..to: the box; room: the length between the bars, starting
            // at the bar's value.
            const int start = bar->value();
            if (to - from > room || from < start)
                bar->setValue(from);
            else if (to > start + room)
                bar->setValue(to - room);
        };
        const int band = topBand();
        bringIn(verticalScrollBar(), r.top() - band, r.bottom() + 1 - band,
                viewport()->height() - band - bottomBand());
        bringIn(horizontalScrollBar(), r.left(), r.right() + 1, viewport()->width());
    }

    QList<Bar> bars_;
    bool pinning_ = false;
    bool pinPending_ = false;
    int room_ = 0;      // the smallest height last asked of the frame's layout
    int frameRoom_ = 0; // the frame's smallest height as set here
};

} // namespace

namespace ChildHolding {
void hold(QMdiSubWindow *child) {
    QWidget *content = child->widget();
    if (!content || dynamic_cast<HoldingArea *>(content)) return;
    // A window whose layout does not say what it needs keeps its design.
    if (!content->minimumSizeHint().isValid()) {
        const auto *form = dynamic_cast<const FormBase *>(content);
        content->setMinimumSize(form ? form->designSize() : content->size());
    }
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (focused && !content->isAncestorOf(focused)) focused = nullptr;
    const QString title = child->windowTitle();
    auto *area = new HoldingArea(content);
    area->setObjectName(content->objectName() + QStringLiteral("_area"));
    area->setWindowTitle(content->windowTitle());
    area->setWidget(content);
    child->setWidget(area);
    child->setWindowTitle(title);
    content->show();
    area->show();
    if (focused) focused->setFocus();
}
} // namespace ChildHolding
