#pragma once
// The program's self-closing message window (frmMsgBox), as every window and
// hook shows it: loaded through the registry (it belongs to the application
// layer), its lines set through the role below, the tray set waiting, shown
// modal.
#include <QString>

// The message window's three lines.
class MessageLines {
public:
    virtual ~MessageLines() = default;
    virtual void setLines(const QString &line1, const QString &line2, const QString &line3) = 0;
};

namespace MessageWindow {
// Shows the lines and waits until the window closes (its button or its own
// timer); nothing when the program has no message window.
void show(const QString &line1, const QString &line2 = QString(), const QString &line3 = QString());
} // namespace MessageWindow
