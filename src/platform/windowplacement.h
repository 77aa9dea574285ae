#pragma once
class QWidget;

// Where a top-level window opens: centred on the main window while that is on
// the screen, otherwise centred on the screen, and kept inside the screen's
// free area. A window manager would otherwise put it wherever its own policy
// says (a corner of the screen).
namespace WindowPlacement {
// The window that others are centred on (the main window); none: the screen.
void setMainWindow(QWidget *window);
// Moves a window that is about to be shown for the first time, unless the
// program placed it itself already.
void placeNewWindow(QWidget *window);
} // namespace WindowPlacement
