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

QRect freeArea(const QWidget *window) {
    QWidget *main = visibleMain(window);
    QScreen *screen = main ? main->screen() : window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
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

// Makes a top-level window fit the free area with its frame and moves it so
// that its frame lies inside; centre is where its middle goes when it is not
// yet placed.
void fitTopLevel(QWidget *window, const QPoint *centre) {
    const QRect area = freeArea(window);
    if (area.isEmpty()) return;
    const QMargins m = frameOf(window);
    const QSize room(area.width() - m.left() - m.right(), area.height() - m.top() - m.bottom());
    const QSize size = fitted(window, window->size(), room);
    if (size != window->size()) window->resize(size);
    const QSize outer = size.grownBy(m);
    QPoint topLeft = centre
                         ? QPoint(centre->x() - outer.width() / 2, centre->y() - outer.height() / 2)
                         : window->frameGeometry().topLeft();
    const QPoint placed = clampedInto(topLeft, outer, area);
    const bool inPlace = placed == window->frameGeometry().topLeft();
    if (window->isVisible() && inPlace) {
        // A shown window: what the program knows of where it lies comes from
        // the window manager's notes, which trail what the manager or another
        // program did to it (a move off the screen, a restore) until the event
        // loop has read them. Qt drops a move to where that record already
        // puts the window, while the window may lie elsewhere: the place is
        // sent anyway, by way of a pixel beside it (towards the inside), and
        // the window manager takes it after whatever it was doing.
        window->move(placed + QPoint(0, placed.y() > area.top() ? -1 : 1));
    }
    // move() places the frame, which the window manager adds around the
    // window once it is shown.
    if (centre || window->isVisible() || !inPlace) window->move(placed);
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
