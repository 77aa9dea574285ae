#include "base/session.h"

Session &Session::instance() {
    static Session s;
    return s;
}

void Session::reset() {
    OwnFirmId = 0;
    LoggedIn = false;
    LoginMode = 0;
}
