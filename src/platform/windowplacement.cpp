#include "platform/windowplacement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {
QPointer<QWidget> &mainWindow() {
    static QPointer<QWidget> w;
    return w;
}
} // namespace

namespace WindowPlacement {
void setMainWindow(QWidget *window) {
    mainWindow() = window;
}

void placeNewWindow(QWidget *window) {
    if (!window->isWindow() || window->isVisible() || window->testAttribute(Qt::WA_Moved)) return;
    // A window with a layout gets its size at its first show: take it now.
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    QWidget *main = mainWindow();
    QScreen *screen = main && main->isVisible() ? main->screen() : window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QPoint centre = main && main->isVisible() && main != window
                              ? main->frameGeometry().center()
                              : area.center();
    // move() places the frame, which the window manager adds around the
    // window once it is shown: its size is taken to be that of the main
    // window's frame, so that the whole window lands inside the free area.
    QSize size = window->size();
    if (main && main->isVisible() && main != window) {
        const QRect inner = main->geometry();
        const QRect outer = main->frameGeometry();
        size += QSize(std::max(0, outer.width() - inner.width()),
                      std::max(0, outer.height() - inner.height()));
    }
    QPoint topLeft(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
    topLeft.setX(
        std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    topLeft.setY(
        std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    window->move(topLeft);
}
} // namespace WindowPlacement
