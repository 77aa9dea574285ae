#pragma once
// What the X server and the window manager hold about the program's windows, read with the
// X tools (xprop, xwininfo), for the tests that run under a real window manager
// (scripts/with-wm.sh); and the waits for the window manager to be done with them.
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace WmState {
// What an X tool prints (xprop, xwininfo); empty when it did not run.
QString xTool(const QString &tool, const QStringList &args);
// The numbers of an X property as xprop prints it ("NAME(CARDINAL) = 1, 2, 3").
QList<int> xNumbers(const QString &out);
// The screen's free area as the window manager announces it, in the screen's own pixels.
QRect deviceFreeArea();
// A top-level window with the frame the window manager drew around it, as the X server holds
// it, in the screen's own pixels: the window's place and size (xwininfo) grown by the frame's
// extents the window manager announces for it (_NET_FRAME_EXTENTS: left, right, top, bottom);
// empty before the window manager announced them.
QRect deviceFrame(const QWidget *window);
// The window the window manager holds active (_NET_ACTIVE_WINDOW); 0 when none.
WId activeWindow();

// Whether the window manager has framed top-level window (announced its frame extents) and
// the program's record of the window's place and size is what the X server holds, within the
// rounding of a scale factor: the window manager's notes about it have reached the program.
// The program's record of the frame itself is not compared: Qt can keep the frame it
// measured before the window manager framed the window (1x1 at the window's corner, or the
// right size at the window's own place) however long one waits.
bool framedAsRecorded(const QWidget *window);
// The program's record of a top-level window and what the X server holds, for messages:
// "program 10,20 300x200 frame 9,0 302x221; X server 10,20 300x200 frame 9,0 302x221".
QString describe(const QWidget *window);
// Waits until the window manager is done with the program's windows as far as a test reads
// them: every shown top-level window that it manages and that is not minimised is framed as
// the program records it (framedAsRecorded), and a few turns of the event loop in a row
// change nothing the windows show (places and sizes of every widget, visibility, minimised
// state, the active window, the focus). False when that did not come within the bound, a
// safety net only.
bool settled(int timeoutMs = 20000);
} // namespace WmState
