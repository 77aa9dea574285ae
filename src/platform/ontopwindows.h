#pragma once
class QWidget;

// Windows that stay on top of the others (the splash) step aside while a modal
// window is up: a message box, a file dialog or a modal form would otherwise
// lie under them and the program would look frozen. Such a window is hidden
// when a modal window shows and shown again when the last modal window has
// gone, unless it was hidden or destroyed meanwhile (its time was over).
namespace OnTopWindows {
void add(QWidget *window);
} // namespace OnTopWindows
