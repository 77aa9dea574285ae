#pragma once
// Logging in through the login window, as the member does.
#include <QString>

namespace LoginWindow {
// Shows the login window, fills in number and password and presses 确定; the
// boxes that come up are answered by whatever the caller set up. Windows
// closed meanwhile are destroyed, as they are once the program's loop runs.
void press(const QString &number, const QString &password);
// The same with the boxes answered (a question with Cancel, the message
// window with its button): true when the portal accepted the member and no
// question came up.
bool logIn(const QString &number, const QString &password);
} // namespace LoginWindow
