#pragma once

class QToolBar;
class QWidget;

// The toolbar `Toolbar1` of the windows whose only button is "退出" (key
// "Exit"), captions under the pictures. The window connects its
// actionTriggered to its Toolbar1_ButtonClick.
namespace ExitToolbar {
QToolBar *create(QWidget *host);
} // namespace ExitToolbar
