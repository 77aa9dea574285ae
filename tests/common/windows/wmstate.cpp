/*
 * Compares what Qt believes about its top-level windows with what the X server and window manager
 * report, by running xprop and xwininfo and parsing their text. settled runs the event loop until
 * the program's own widget state has stopped changing for several turns. It also waits until each
 * visible, managed window's client rectangle on the X server matches Qt's geometry after scaling.
 * When a tool fails, the helpers return empty results, so callers see an unknown or unframed
 * window rather than an error.
 */
#include "wmstate.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <cmath>

namespace WmState {

QString xTool(const QString &tool, const QStringList &args) {
    QProcess process;
    process.start(tool, args);
    // A tool that fails to start, runs past 10 s or exits non-zero gives an empty string.
    if (!process.waitForFinished(10000) || process.exitCode() != 0) return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Parses xprop's "NAME(TYPE) = a, b, c" form by splitting everything after the first '=' on
// commas, e.g. "= 0, 27, 1920, 1053" gives {0, 27, 1920, 1053}. Text without '=' gives an empty
// list, and a part that is not a number becomes 0.
QList<int> xNumbers(const QString &out) {
    QList<int> numbers;
    const qsizetype equals = out.indexOf(u'=');
    if (equals < 0) return numbers;
    for (const QString &part : out.mid(equals + 1).split(u','))
        numbers << part.trimmed().toInt();
    return numbers;
}

QRect deviceFreeArea() {
    const QList<int> n = xNumbers(
        xTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}));
    // Only the first four numbers are used, as x, y, width and height; fewer than four gives an
    // empty rectangle.
    return n.size() >= 4 ? QRect(n[0], n[1], n[2], n[3]) : QRect();
}

namespace {
// The window's own place and size as the X server holds it, and the frame around it; both
// empty before the window manager announced the frame.
struct DeviceWindow {
    QRect client, frame;
};

DeviceWindow deviceWindow(const QWidget *window) {
    const QString id = QString::number(window->winId());
    const QString info = xTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    // Reads the integer after "name:" up to the end of that line of xwininfo's output, or -1 when
    // the label is absent.
    const auto field = [&info](const QString &name) {
        const qsizetype at = info.indexOf(name + u':');
        if (at < 0) return -1;
        const qsizetype end = info.indexOf(u'\n', at);
        return info.mid(at + name.size() + 1, end - at - name.size() - 1).trimmed().toInt();
    };
    const QList<int> extents =
        xNumbers(xTool(QStringLiteral("xprop"),
                       {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")}));
    // Without four frame extents or a positive width, the window counts as not yet framed and both
    // rectangles are empty.
    if (extents.size() != 4 || field(QStringLiteral("Width")) <= 0) return {};
    const QRect client(field(QStringLiteral("Absolute upper-left X")),
                       field(QStringLiteral("Absolute upper-left Y")),
                       field(QStringLiteral("Width")), field(QStringLiteral("Height")));
    // The extents come as left, right, top, bottom, so the frame grows the client by extents[0]
    // left, extents[2] up, extents[1] right and extents[3] down, e.g. client 100,50 800x600 with
    // extents 2,2,30,2 gives frame 98,20 804x632.
    return {client, client.adjusted(-extents[0], -extents[2], extents[1], extents[3])};
}

// Whether rectangle r in the program's pixels is device in the screen's, each edge within
// the rounding of the scale factor.
bool sameRect(const QRect &r, const QRect &device, qreal ratio) {
    // At a scale factor of 1 the edges must match exactly. Otherwise a device edge divided by the
    // ratio may be off by up to 2 program pixels, e.g. at ratio 1.5 a device edge of 301 maps to
    // about 200.7, which passes against 200.
    const qreal slack = ratio == 1.0 ? 0.0 : 2.0;
    const auto near = [&](int mine, int theirs) {
        return std::abs(mine - theirs / ratio) <= slack;
    };
    // Right and bottom are compared as left + width and top + height, one past the last pixel,
    // rather than through QRect's right() and bottom().
    return near(r.left(), device.left()) && near(r.top(), device.top()) &&
           near(r.left() + r.width(), device.left() + device.width()) &&
           near(r.top() + r.height(), device.top() + device.height());
}

// Windows the window manager manages and frames: not menus, tool tips or windows that
// bypass it.
bool managed(const QWidget *w) {
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop &&
           !w->windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
}

// What the program's windows show: each widget's place, size and visibility, the minimised
// state of the windows, the active window and the focus.
QList<QVariant> shown() {
    QList<QVariant> state;
    // The pointers are stored as numbers, so two snapshots compare equal only while the same
    // windows stay active and focused.
    state << QVariant::fromValue(qulonglong(quintptr(QApplication::activeWindow())))
          << QVariant::fromValue(qulonglong(quintptr(QApplication::focusWidget())));
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        state << QVariant(qulonglong(quintptr(top))) << top->frameGeometry() << top->isMinimized();
        for (const QWidget *w : top->findChildren<QWidget *>())
            state << w->geometry() << w->isVisible();
    }
    return state;
}
} // namespace

QRect deviceFrame(const QWidget *window) {
    return deviceWindow(window).frame;
}

WId activeWindow() {
    const QString out = xTool(QStringLiteral("xprop"),
                              {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    const qsizetype at = out.indexOf(QStringLiteral("0x"));
    // xprop prints the id in hex after "0x"; output without it, as when the tool failed, gives 0.
    return at < 0 ? 0 : out.mid(at + 2).trimmed().toULongLong(nullptr, 16);
}

bool framedAsRecorded(const QWidget *window) {
    const DeviceWindow device = deviceWindow(window);
    // An unframed window never counts as framed as recorded, even if its client rectangle would
    // match.
    if (device.frame.isEmpty()) return false;
    const qreal ratio = window->devicePixelRatioF();
    // Only the client rectangle is compared with Qt's geometry; the size of the frame is not
    // checked.
    return sameRect(window->geometry(), device.client, ratio);
}

QString describe(const QWidget *window) {
    const auto text = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    const DeviceWindow device = deviceWindow(window);
    return QStringLiteral("program %1 frame %2; X server %3 frame %4")
        .arg(text(window->geometry()), text(window->frameGeometry()), text(device.client),
             text(device.frame));
}

bool settled(int timeoutMs) {
    // Turns of the event loop in a row that must change nothing.
    constexpr int Quiet = 3;
    const QDeadlineTimer deadline(timeoutMs);
    int quiet = 0;
    QList<QVariant> before = shown();
    while (!deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QList<QVariant> now = shown();
        // Any change sets the count back to zero, so three equal snapshots in a row are needed
        // before the X server is asked.
        quiet = now == before ? quiet + 1 : 0;
        before = now;
        if (quiet < Quiet) continue;
        bool allFramed = true;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && !top->isMinimized() && managed(top) && !framedAsRecorded(top))
                allFramed = false;
        if (allFramed) return true;
        // When the program is quiet but a window is not yet framed as recorded, counting starts
        // again after a short wait, which gives the window manager time to act.
        quiet = 0;
        QTest::qWait(10);
    }
    // On timeout, each window still out of step is logged with both views of its geometry before
    // false is returned.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && !top->isMinimized() && managed(top) && !framedAsRecorded(top))
            qWarning("not settled: %s %s", qPrintable(top->objectName()),
                     qPrintable(describe(top)));
    return false;
}

} // namespace WmState
