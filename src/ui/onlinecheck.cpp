#include "ui/onlinecheck.h"

#include "base/config.h"
#include "net/ras.h"
#include "platform/messagewindow.h"

bool CheckConnectionForClick(const std::function<void(const QString &)> &say) {
    if (CheckConnection()) return true;
    // With automatic dialling the check has shown the message itself.
    if (Config::AutoDial != 1 && say) say(QStringLiteral("网络连接失败！！！"));
    return false;
}

bool CheckConnectionForClick() {
    return CheckConnectionForClick([](const QString &text) { MessageWindow::show(text); });
}
