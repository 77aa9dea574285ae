/*
 * Drives the real login window as a member would and judges the outcome from the session and from
 * the boxes that came up.
 */
#include "loginwindow.h"

#include "accounts/frmlogin_qy.h"
#include "base/session.h"
#include "modalboxes.h"
#include "platform/forms.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

namespace LoginWindow {
void press(const QString &number, const QString &password) {
    auto *w = qobject_cast<frmLogin_qy *>(Forms::show(QStringLiteral("frmLogin_qy")));
    if (!w) return;
    w->cmbUser_no->setEditText(number);
    w->txtPassword->setText(password);
    w->cmdOK->click();
    // Runs the pending deferred deletions, so windows closed during the login are destroyed before
    // the caller inspects the forms.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool logIn(const QString &number, const QString &password) {
    // Created before press, so every box the login raises is answered while it lives, with
    // questions getting Cancel.
    ModalBoxes boxes;
    press(number, password);
    for (const QString &text : boxes.seen())
        if (text == u"数据尚未保存，是否保存") return false;
    return session().LoggedIn && session().LoginMode == Session::PortalLogin &&
           session().OwnUserNo == number;
}
} // namespace LoginWindow
