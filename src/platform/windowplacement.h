#pragma once
class QMdiSubWindow;
class QWidget;

// Where windows open, so that every window can be seen and reached whole.
//
// A top-level window opens centred on the main window while that is on the
// screen, otherwise centred on the screen, and lies inside the screen's free
// area with its frame, counted in the screen's own pixels whatever the scale
// factor; a resizable window larger than that area is made smaller. A window
// manager would otherwise put it wherever its own policy says (a corner of
// the screen, or partly off it).
//
// A child window of the main window opens inside the visible part of the
// main window's MDI area with its frame: where the area's own placement would
// put it partly outside, it goes to the next free step of a cascade, else it
// is pushed inside; a child larger than the area is made smaller, its window
// then scrolling inside the frame where the frame is smaller than the window
// needs, so that no box is cut (platform/childholding), and the MDI area
// scrolls to what does not fit the frame's smallest size.
namespace WindowPlacement {
// The window that others are centred on (the main window); none: the screen.
void setMainWindow(QWidget *window);
QWidget *mainWindow();

// Moves a window that is about to be shown for the first time to its place
// (centred as above, unless the program placed it itself already) and makes
// it fit the screen's free area.
void placeNewWindow(QWidget *window);

// A shown top-level window: back inside the screen's free area where it lies
// partly outside.
void keepOnScreen(QWidget *window);

// A child window of the MDI area, shown: inside the area's visible part.
void placeChild(QMdiSubWindow *child);

// Keeps a dialog (a top-level window of fixed size, a modal one or one made a
// dialog) above its owner for the window manager: a dialog transient for the
// owner, so that the owner's boxes and dialogs do not leave it behind. Before
// the window's first show; nothing for other windows or when the owner has no
// window on the screen.
void keepAbove(QWidget *window, QWidget *owner);
} // namespace WindowPlacement
