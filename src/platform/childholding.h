#pragma once
class QMdiSubWindow;

// Every child window of the MDI area lies in a scroll area inside its frame,
// one rule for every way its frame becomes small (opened into a small main
// window, maximised there, its corner dragged, the main window made smaller
// afterwards): while the frame is at least what the window's layout needs
// (its minimumSizeHint), the window takes the frame's size and no scroll bar
// shows; below it, the window keeps what it needs in the direction that is
// short and the area scrolls in that direction only (a bar that appears takes
// its room from the other direction, which may then become short as well).
// When the frame grows back, the bars go away. A window without a minimum of
// its own needs its design size.
//
// Only the boxes scroll: the window's menu bar and tool bars stay at the top
// of the frame and its status bar at the bottom, whatever part of the window
// is scrolled to, so that the tool bar keys and what the status bar reports
// (a save's result) are always in sight. Tab and Backtab scroll the box that
// takes the focus into sight, with its caption beside it.
namespace ChildHolding {
// Puts the window of child into its scroll area (once), when the child is
// added to the MDI area.
void hold(QMdiSubWindow *child);
} // namespace ChildHolding
