#include "onlinegate.h"

#include "globals.h"
#include "msgbox.h"
#include "ras.h"

namespace OnlineGate {
bool check(const std::function<void(const QString &)> &say) {
    if (CheckConnection()) return true;
    // With automatic dialling the check has shown the text already.
    if (Config::AutoDial != 1 && say) say(FailureText);
    return false;
}

bool check() {
    return check([](const QString &text) { MsgBox::show(text); });
}
} // namespace OnlineGate
