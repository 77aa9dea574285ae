#pragma once
class QMdiSubWindow;

// A child window of the MDI area whose frame is smaller than the window needs
// (its design size, or what its layout needs) is held at that size in a
// scroll area inside the frame, so that no box is cut: the area scrolls to
// it instead. A larger frame still widens the window.
//
// Only the boxes scroll: the window's menu bar and tool bars stay at the top
// of the frame and its status bar at the bottom, whatever part of the window
// is scrolled to, so that the tool bar keys and what the status bar reports
// (a save's result) are always in sight.
namespace ChildHolding {
// Puts the window of child into its scroll area now (once).
void holdWhole(QMdiSubWindow *child);

// From now on holds the window of child as soon as its frame becomes smaller
// than the window needs: the member drags its corner, or the child is
// maximised in a small area. Calling it again changes nothing.
void holdWhenSmaller(QMdiSubWindow *child);
} // namespace ChildHolding
