#include "base/loginexpiry.h"
#include "base/session.h"
#include "base/transfercontrol.h"

LoginExpiry::LoginExpiry() {
    connect(&TransferControl::instance(), &TransferControl::loginExpired, this,
            &LoginExpiry::refused);
}

LoginExpiry &LoginExpiry::instance() {
    static LoginExpiry watcher;
    return watcher;
}

QString LoginExpiry::message() {
    return QStringLiteral("登录已过期，请重新登录");
}

void LoginExpiry::loggedIn() {
    announced_ = false;
}

void LoginExpiry::refused() {
    ++refusals_;
    // Without a portal login there is nothing to renew: a refusal then is the
    // window's own affair.
    if (announced_ || session().LoginMode != 1 || !session().LoggedIn) return;
    announced_ = true;
    QMetaObject::invokeMethod(this, &LoginExpiry::expired, Qt::QueuedConnection);
}
