#include "ui/splitpane.h"

#include "platform/formbase.h"
#include "platform/twips.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>

using Twips::whole;

namespace {
int buttonNumber(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}
} // namespace

SplitPane::SplitPane(QWidget *host, const Panes &panes, int leftWidth, int upperHeight)
    : QObject(host), host_(host), panes_(panes), leftW_(leftWidth), upperH_(upperHeight) {
    splitter_ = makeBar(QStringLiteral("Splitter"), Qt::SplitHCursor);
    if (panes_.lower) splittes_ = makeBar(QStringLiteral("Splittes"), Qt::SplitVCursor);
    host_->installEventFilter(this);
    for (QWidget *pane : {panes_.left, panes_.right, panes_.lower})
        noteDesign(pane);
    if (auto *form = qobject_cast<FormBase *>(host_))
        form->setLayoutNeed([this] { return need(); });
}

namespace {
// A plain widget without a layout: the window places its parts by hand.
bool handPlaced(const QWidget *w) {
    return !w->layout() && (w->metaObject() == &QWidget::staticMetaObject ||
                            w->metaObject() == &QFrame::staticMetaObject);
}

// What a widget asks for itself at least: its minimum size hint, or its minimum size where
// one is set and larger.
QSize ownMinimum(const QWidget *w) {
    const QSize hint = w->minimumSizeHint();
    return QSize(std::max(0, hint.width()), std::max(0, hint.height()))
        .expandedTo(w->minimumSize());
}
} // namespace

// A hand-placed pane (or page of a tab control in a pane) keeps the room its parts take
// now, as the window placed them, with the margin before them also after them.
void SplitPane::noteDesign(QWidget *w) {
    if (!w) return;
    if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
        for (int i = 0; i < tabs->count(); ++i)
            noteDesign(tabs->widget(i));
        return;
    }
    if (!handPlaced(w)) return;
    const QRect parts = w->childrenRect();
    if (parts.isEmpty()) return;
    designed_.insert(w, QSize(parts.right() + 1 + std::max(0, parts.left()),
                              parts.bottom() + 1 + std::max(0, parts.top())));
}

QSize SplitPane::paneNeed(const QWidget *w) const {
    if (!w) return {0, 0};
    if (auto *tabs = qobject_cast<const QTabWidget *>(w)) {
        // The tab control's own frame and tab bar around what its largest page needs: as
        // the control lays its pages out once shown, else as far as its own minimum tells.
        QSize pages(0, 0);
        QSize hinted(0, 0);
        for (int i = 0; i < tabs->count(); ++i) {
            pages = pages.expandedTo(paneNeed(tabs->widget(i)));
            hinted = hinted.expandedTo(ownMinimum(tabs->widget(i)));
        }
        const QSize own = ownMinimum(tabs);
        const QWidget *page = tabs->currentWidget();
        const QSize chrome = tabs->isVisible() && page ? tabs->size() - page->size() : own - hinted;
        return own.expandedTo(chrome + pages);
    }
    return ownMinimum(w).expandedTo(designed_.value(w, QSize(0, 0)));
}

QFrame *SplitPane::makeBar(const QString &name, Qt::CursorShape cursor) {
    auto *bar = new QFrame(host_);
    bar->setObjectName(name);
    bar->setCursor(cursor);
    bar->setAutoFillBackground(true);
    bar->installEventFilter(this);
    paintBar(bar, false);
    return bar;
}

void SplitPane::paintBar(QFrame *bar, bool dragging) {
    QPalette pal = bar->palette();
    // Black while dragged, the button face otherwise.
    pal.setColor(QPalette::Window,
                 dragging ? QColor(Qt::black) : host_->palette().color(QPalette::Button));
    bar->setPalette(pal);
    if (dragging) bar->raise();
}

int SplitPane::scaleWidth() const {
    return Twips::fromPx(host_->width());
}
int SplitPane::scaleHeight() const {
    return Twips::fromPx(host_->height());
}
int SplitPane::toolbarHeight() const {
    return panes_.toolbar ? Twips::fromPx(panes_.toolbar->height()) : 0;
}
int SplitPane::statusBarHeight() const {
    return panes_.statusBar ? Twips::fromPx(panes_.statusBar->height()) : 0;
}

void SplitPane::setLeftPlacer(std::function<void(int, int, int, int)> placer) {
    leftPlacer_ = std::move(placer);
}
void SplitPane::setAfterLayout(std::function<void()> after) {
    afterLayout_ = std::move(after);
}

// A step whose size cannot be taken (negative, as in a minimised window) is
// skipped: that widget keeps its previous geometry and the others are placed.
void SplitPane::place(QWidget *w, double left, double top, double width, double height) {
    if (!w || width < 0 || height < 0) return;
    w->setGeometry(Twips::rect(left, top, width, height));
}

namespace {
// A docked bar's height: its fixed height when it has one, else its hint.
int dockedHeight(const QWidget *w) {
    if (w->minimumHeight() == w->maximumHeight()) return w->minimumHeight();
    return std::max(0, w->sizeHint().height());
}
} // namespace

void SplitPane::dockBars() {
    // The toolbar and the status bar are docked: full width, their own heights.
    if (panes_.toolbar)
        panes_.toolbar->setGeometry(0, 0, host_->width(), dockedHeight(panes_.toolbar));
    if (panes_.statusBar) {
        const int h = dockedHeight(panes_.statusBar);
        panes_.statusBar->setGeometry(0, host_->height() - h, host_->width(), h);
    }
}

void SplitPane::Form_Resize() {
    dockBars();
    const int g = gap();
    const int sw = scaleWidth();
    const int sh = scaleHeight();
    // Wide intermediates: windows wider than 32767 twips lay out as any other.
    const int top = whole(toolbarHeight() + g);
    const int rightLeft = whole(leftW_ + g + BarWidth - 1);
    const int leftW = leftW_;
    const int rightW = whole(sw - rightLeft - g);
    const double paneH = sh - top - g - statusBarHeight();

    if (paneH >= 0) {
        leftTop_ = top;
        leftH_ = int(paneH);
    }
    if (leftPlacer_)
        leftPlacer_(g - 1, top, leftW, int(paneH));
    else
        place(panes_.left, g - 1, top, leftW, paneH);

    if (!panes_.lower) {
        place(panes_.right, rightLeft, top, rightW + 1, paneH);
    } else {
        const int lowerTop = whole(upperH_ + top + LowerBarHeight - 1);
        const int lowerH = whole(sh - lowerTop - g - statusBarHeight());
        place(panes_.right, rightLeft, top, rightW + 1, upperH_);
        place(panes_.lower, rightLeft, lowerTop, rightW + 1, lowerH);
        if (rightW >= 0) {
            lowerBarTop_ = upperH_ + top - 1;
            place(splittes_, leftW_ + g - 1, lowerBarTop_, rightW, LowerBarHeight);
        }
    }
    barLeft_ = leftW_ + g - 1;
    place(splitter_, barLeft_, leftTop_, BarWidth, leftH_);
    if (afterLayout_) afterLayout_();
}

QSize SplitPane::need() const {
    const auto shown = [](const QWidget *w) { return w && !w->isHidden() ? w : nullptr; };
    const QSize left = paneNeed(shown(panes_.left));
    const QSize right = paneNeed(shown(panes_.right));
    const int g = gap();
    // The right pane starts after the left one, the gap and the bar, and ends a gap before
    // the window's edge; a pixel more for the rounding of twips.
    const int width = Twips::toPx(leftW_ + 2 * g + BarWidth - 1) + right.width() + 1;
    int panes = std::max(left.height(), right.height());
    if (panes_.lower)
        panes = std::max(left.height(), Twips::toPx(upperH_ + LowerBarHeight - 1) +
                                            paneNeed(shown(panes_.lower)).height());
    const int bars = (panes_.toolbar ? dockedHeight(panes_.toolbar) : 0) +
                     (panes_.statusBar ? dockedHeight(panes_.statusBar) : 0);
    return {width, bars + Twips::toPx(2 * g) + panes + 1};
}

void SplitPane::moveBar(double x) {
    barLeft_ = whole(barLeft_ + x);
    place(splitter_, barLeft_, toolbarHeight() + gap(), BarWidth, leftH_);
}

void SplitPane::Splitter_MouseDown(int button, double x) {
    if (button == 1) {
        paintBar(splitter_, true);
        dragX_ = whole(x);
        return;
    }
    if (dragX_ != NoDrag) Splitter_MouseUp(x);
    dragX_ = NoDrag;
}

void SplitPane::Splitter_MouseMove(double x) {
    if (dragX_ == NoDrag || whole(x) == dragX_) return;
    moveBar(x);
    dragX_ = whole(x);
}

void SplitPane::Splitter_MouseUp(double x) {
    if (dragX_ == NoDrag) return;
    if (whole(x) != dragX_) moveBar(x);
    dragX_ = NoDrag;
    paintBar(splitter_, false);
    const int b = barLeft_;
    const int sw = scaleWidth();
    const int leftEdge = gap() - 1;
    const bool aboveLower = lowerInclusive_ ? b >= Limit : b > Limit;
    int width;
    if (aboveLower && b < sw - Limit)
        width = b - leftEdge;
    else if (!aboveLower)
        width = Limit;
    else
        width = sw - Limit;
    // A window narrower than the limit would give a negative width: keep the
    // pane as it was.
    if (width >= 0) leftW_ = width;
    Form_Resize();
    // The window needs another width now.
    host_->updateGeometry();
}

void SplitPane::moveLowerBar(double y) {
    lowerBarTop_ = whole(lowerBarTop_ + y);
    place(splittes_, leftW_ + gap(), lowerBarTop_,
          panes_.right ? Twips::fromPx(panes_.right->width()) : 0, LowerBarHeight);
}

void SplitPane::Splittes_MouseDown(int button, double y) {
    if (!splittes_) return;
    if (button == 1) {
        paintBar(splittes_, true);
        dragY_ = whole(y);
        return;
    }
    if (dragY_ != NoDrag) Splittes_MouseUp(y);
    dragY_ = NoDrag;
}

void SplitPane::Splittes_MouseMove(double y) {
    if (!splittes_ || dragY_ == NoDrag || whole(y) == dragY_) return;
    moveLowerBar(y);
    dragY_ = whole(y);
}

void SplitPane::Splittes_MouseUp(double y) {
    if (!splittes_ || dragY_ == NoDrag) return;
    if (whole(y) != dragY_) moveLowerBar(y);
    dragY_ = NoDrag;
    paintBar(splittes_, false);
    const int t = lowerBarTop_;
    const int h = toolbarHeight();
    const int sh = scaleHeight();
    int height;
    if (h + Limit < t && t < sh - Limit - h)
        height = t - leftTop_;
    else if (t <= h + Limit)
        height = Limit;
    else
        height = sh - Limit - h - statusBarHeight();
    if (height >= 0) upperH_ = height;
    Form_Resize();
    host_->updateGeometry();
}

bool SplitPane::eventFilter(QObject *watched, QEvent *event) {
    if (watched == host_) {
        if (event->type() == QEvent::Resize) Form_Resize();
        return false;
    }
    const bool vertical = watched == splitter_;
    const bool horizontal = splittes_ && watched == splittes_;
    if (!vertical && !horizontal) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPointF p = me->position();
        const double pos = Twips::fromPx(1) * (vertical ? p.x() : p.y());
        if (event->type() == QEvent::MouseButtonPress) {
            vertical ? Splitter_MouseDown(buttonNumber(me->button()), pos)
                     : Splittes_MouseDown(buttonNumber(me->button()), pos);
        } else if (event->type() == QEvent::MouseMove) {
            vertical ? Splitter_MouseMove(pos) : Splittes_MouseMove(pos);
        } else {
            vertical ? Splitter_MouseUp(pos) : Splittes_MouseUp(pos);
        }
        return true;
    }
    default:
        return false;
    }
}
