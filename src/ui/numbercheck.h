#pragma once
// The check of a box that must hold a number, as every window with such boxes
// runs it: when the member leaves the box for another control of the same
// window, a box without a number is named in a message (OK only) and gets
// the focus back once the message is answered. One such message is up at a
// time: while it is up no check shows another.
class QFocusEvent;
class QString;
class QWidget;

namespace NumberCheck {
// True when the focus change `event`, sent to a box of `form`, moves the focus
// to another control of `form`: a switch to another window, a message box
// coming up, a popup, or a click on the window's frame or tool bar leaves
// the box where it is; so does any change while a check's message is up.
bool leavesForControl(const QWidget *form, const QFocusEvent *event);
// Shows `message` unless a message of a check is up already, then gives
// `box` of `form` the keyboard focus, again once the window is back after the
// message unless the member has gone on to another control of `form` by then.
// False when another message was up and nothing was shown.
bool refuse(QWidget *form, QWidget *box, const QString &message);
} // namespace NumberCheck
