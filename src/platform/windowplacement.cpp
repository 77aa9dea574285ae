#include "platform/windowplacement.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMargins>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
QPointer<QWidget> &mainWindowRef() {
    static QPointer<QWidget> w;
    return w;
}

QWidget *visibleMain(const QWidget *besides) {
    QWidget *main = mainWindowRef();
    return main && main != besides && main->isVisible() ? main : nullptr;
}

// Platforms that draw no window frames (the headless one of the tests).
bool framesDrawn() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// The frame a window has (shown) or will get from the window manager: as the
// window manager reported it for this window or the main window, else a
// generous guess from the font (a title bar, borders) so that no part of the
// window ends up outside the screen.
QMargins frameOf(const QWidget *window) {
    if (!framesDrawn()) return {};
    auto margins = [](const QWidget *w) -> QMargins {
        if (!w || !w->isVisible() || !w->windowHandle()) return {};
        return w->windowHandle()->frameMargins();
    };
    QMargins m = margins(window);
    if (m.isNull()) m = margins(visibleMain(window));
    if (m.isNull()) {
        const int line = QFontMetrics(window->font()).height();
        m = QMargins(8, std::max(32, 2 * line), 8, 12);
    }
    return m;
}

QScreen *screenOf(const QWidget *window) {
    QWidget *main = visibleMain(window);
    QScreen *screen = main ? main->screen() : window->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

QRect freeArea(const QWidget *window) {
    QScreen *screen = screenOf(window);
    return screen ? screen->availableGeometry() : QRect();
}

// The size a window gets inside room: no larger than room, no smaller than
// the window allows.
QSize fitted(const QWidget *window, QSize size, const QSize &room) {
    size = size.boundedTo(room);
    return size.expandedTo(window->minimumSize());
}

// The top-left corner that keeps a rectangle of size inside area where it
// fits; where it does not, its top-left corner (the title bar) stays inside.
QPoint clampedInto(QPoint topLeft, const QSize &size, const QRect &area) {
    topLeft.setX(std::clamp(topLeft.x(), area.left(),
                            std::max(area.left(), area.left() + area.width() - size.width())));
    topLeft.setY(std::clamp(topLeft.y(), area.top(),
                            std::max(area.top(), area.top() + area.height() - size.height())));
    return topLeft;
}

// The screen's own pixels along one direction of a screen. A top-level
// window's place, its size, its frame and the screen's free area are known to
// the program in pixels of its own: the screen's divided by the scale factor
// and rounded, each on its own (1024 / 1.5 gives 683, 1024.5 again). The
// window system puts the window at the screen pixel its place rounds back to.
// So a window that fits in the program's pixels can end a pixel past the
// screen's edge; the placement reckons in the screen's pixels instead, and
// where a number of the program's stands for one of several counts of the
// screen's, with the one least favourable.
class ScreenAxis {
public:
    ScreenAxis(qreal ratio, int origin) : ratio_(ratio), origin_(origin) {}

    // The most and the fewest screen pixels a count n of the program's
    // (a size, a frame's border) may stand for: those that round to n.
    int most(int n) const { return std::max(int(std::ceil((n + 0.5) * ratio_)) - 1, 0); }
    int fewest(int n) const { return std::max(int(std::ceil((n - 0.5) * ratio_)), 0); }
    // The screen pixels a window of the program's size n covers: what it is
    // given when resized to n, or what may have rounded to n.
    int sizeOf(int n) const { return std::max(most(n), qRound(n * ratio_)); }
    // The screen pixel a coordinate of the program's lands on: its distance
    // from the screen's origin is scaled and rounded.
    int at(int x) const { return qRound((x - origin_) * ratio_) + origin_; }
    // The screen's free area [start, start + size) of the program's pixels in
    // the screen's: the part that is free for any counts they stand for.
    int firstFree(int start) const { return origin_ + most(start - origin_); }
    int endFree(int start, int size) const {
        return origin_ + fewest(start - origin_) + fewest(size);
    }
    // Coordinates land on the screen's pixels in steps of up to the scale
    // factor: a range this much wider than the window always holds a place.
    int slack() const { return std::max(int(std::ceil(ratio_ - 1e-9)) - 1, 0); }
    // The largest size of the program's whose screen pixels fit into room.
    int largestWithin(int room) const {
        int n = int(room / ratio_) + 1;
        while (n > 0 && sizeOf(n) > room)
            --n;
        return n;
    }
    // The coordinate of the program's that lands in [lo, hi] nearest to want;
    // where none does, the first one that lands at lo or after it.
    int coordinateFor(int want, int lo, int hi) const {
        want = std::clamp(want, lo, std::max(lo, hi));
        const int near = int(std::floor((want - origin_) / ratio_)) + origin_;
        int best = near - 2;
        while (at(best) < lo)
            ++best;
        for (int x = best + 1; x <= near + 2; ++x)
            if (at(x) <= hi && std::abs(at(x) - want) < std::abs(at(best) - want)) best = x;
        return best;
    }

private:
    qreal ratio_;
    int origin_;
};

// One direction of a top-level window as the program sets it: its size and
// where its inside (the window without its frame) begins.
struct Span {
    int size;
    int start;
};

// Fits a window along one axis of the free area [areaStart, areaStart +
// areaSize), all in the program's pixels but want: before and after are the
// frame's borders, size the window's and minimum the least it allows; want is
// the screen pixel where its inside should begin. The window is made smaller
// where its frame does not fit, then placed so that its frame lies inside.
Span fitAxis(const ScreenAxis &px, int areaStart, int areaSize, int before, int after, int size,
             int minimum, int want) {
    const int first = px.firstFree(areaStart) + px.most(before);
    const int end = px.endFree(areaStart, areaSize) - px.most(after);
    if (px.sizeOf(size) > end - first - px.slack())
        size = std::max(px.largestWithin(end - first - px.slack()), minimum);
    return {size, px.coordinateFor(want, first, end - px.sizeOf(size))};
}

// Makes a top-level window fit the free area with its frame and moves it so
// that its frame lies inside, in the screen's own pixels; centre is where its
// middle goes when it is not yet placed.
void fitTopLevel(QWidget *window, const QPoint *centre) {
    const QRect area = freeArea(window);
    QScreen *screen = screenOf(window);
    if (area.isEmpty() || !screen) return;
    const QMargins m = frameOf(window);
    const qreal ratio = screen->devicePixelRatio();
    const QPoint origin = screen->geometry().topLeft();
    const ScreenAxis xs(ratio, origin.x());
    const ScreenAxis ys(ratio, origin.y());
    // Where the inside should begin, in the screen's pixels: the middle on
    // centre; a shown window where it is; one placed by the program inside
    // the frame it was placed by.
    QPoint want;
    if (centre) {
        const int width = xs.most(m.left()) + xs.sizeOf(window->width()) + xs.most(m.right());
        const int height = ys.most(m.top()) + ys.sizeOf(window->height()) + ys.most(m.bottom());
        want = QPoint(xs.at(centre->x()) - width / 2 + xs.most(m.left()),
                      ys.at(centre->y()) - height / 2 + ys.most(m.top()));
    } else if (window->isVisible()) {
        want = QPoint(xs.at(window->geometry().x()), ys.at(window->geometry().y()));
    } else {
        const QPoint frame = window->frameGeometry().topLeft();
        want = QPoint(xs.at(frame.x()) + xs.most(m.left()), ys.at(frame.y()) + ys.most(m.top()));
    }
    const QSize minimum = window->minimumSize();
    const Span x = fitAxis(xs, area.x(), area.width(), m.left(), m.right(), window->width(),
                           minimum.width(), want.x());
    const Span y = fitAxis(ys, area.y(), area.height(), m.top(), m.bottom(), window->height(),
                           minimum.height(), want.y());
    const QRect placed(x.start, y.start, x.size, y.size);
    // The inside is placed (setGeometry), never the frame (move): the window
    // manager draws the frame around it where the program reckoned with it,
    // before its first show too, when the frame is not yet known to Qt.
    const bool inPlace = placed == window->geometry();
    if (window->isVisible() && inPlace) {
        // A shown window: what the program knows of where it lies comes from
        // the window manager's notes, which trail what the manager or another
        // program did to it (a move off the screen, a restore) until the event
        // loop has read them. Qt drops a move to where that record already
        // puts the window, while the window may lie elsewhere: the place is
        // sent anyway, by way of a pixel beside it (towards the inside), and
        // the window manager takes it after whatever it was doing.
        window->setGeometry(placed.translated(0, placed.y() > area.top() ? -1 : 1));
    }
    if (centre || window->isVisible() || !inPlace) window->setGeometry(placed);
}
} // namespace

namespace WindowPlacement {
void setMainWindow(QWidget *window) {
    mainWindowRef() = window;
}

QWidget *mainWindow() {
    return mainWindowRef();
}

void placeNewWindow(QWidget *window) {
    if (!window->isWindow() || window->isVisible()) return;
    // A window with a layout gets its size at its first show: take it now.
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    if (window->testAttribute(Qt::WA_Moved)) {
        // Placed by the program: it stays there as far as the screen allows.
        fitTopLevel(window, nullptr);
        return;
    }
    QWidget *main = visibleMain(window);
    const QPoint centre = main ? main->frameGeometry().center() : freeArea(window).center();
    fitTopLevel(window, &centre);
}

void keepOnScreen(QWidget *window) {
    if (!window->isWindow() || !window->isVisible()) return;
    if (window->isMaximized() || window->isFullScreen()) return;
    fitTopLevel(window, nullptr);
}

void placeChild(QMdiSubWindow *child) {
    QMdiArea *area = child->mdiArea();
    if (!area || !child->isVisible() || child->isMaximized() || child->isMinimized()) return;
    const QRect view = area->viewport()->rect();
    if (view.isEmpty()) return;
    // The sub-window's geometry is the whole child with its title bar and frame.
    // Made smaller, its window scrolls in its frame (platform/childholding).
    const QSize size = fitted(child, child->size(), view.size());
    if (size != child->size()) child->resize(size);
    const QRect now = child->geometry();
    if (view.contains(now)) return;

    // The next free step of a cascade from the top-left corner.
    const int step =
        std::max(child->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, child), 16);
    const QList<QMdiSubWindow *> others = area->subWindowList();
    for (int k = 0;; ++k) {
        const QRect spot(view.topLeft() + QPoint(k * step, k * step), now.size());
        if (!view.contains(spot)) break;
        const bool taken = std::any_of(others.begin(), others.end(), [&](QMdiSubWindow *other) {
            return other != child && other->isVisible() && !other->isMinimized() &&
                   other->geometry().topLeft() == spot.topLeft();
        });
        if (!taken) {
            child->move(spot.topLeft());
            return;
        }
    }
    // No step free: pushed inside; a child larger than the area keeps its
    // title bar in view and the area scrolls to the rest.
    child->move(clampedInto(now.topLeft(), now.size(), view));
}

void keepAbove(QWidget *window, QWidget *owner) {
    if (!owner || !window->isWindow()) return;
    owner = owner->window();
    if (owner == window || !owner->isVisible() || !owner->windowHandle()) return;
    // Dialogs only: a window of fixed size, a modal one or one made a dialog.
    // The window manager keeps a dialog above the window it belongs to; other
    // windows stack freely.
    const bool dialog = window->windowType() == Qt::Dialog ||
                        window->windowModality() != Qt::NonModal ||
                        window->minimumSize() == window->maximumSize();
    if (!dialog) return;
    if (window->windowType() != Qt::Dialog)
        window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    // The window's native handle, so that the window manager learns its owner
    // when it is mapped.
    window->winId();
    QWindow *handle = window->windowHandle();
    if (handle && handle->transientParent() != owner->windowHandle())
        handle->setTransientParent(owner->windowHandle());
}
} // namespace WindowPlacement
