#include "messagingforms.h"

#include "forms.h"

#include <QTimer>

frmPeer::frmPeer() : PlainForm(QStringLiteral("消息"), false, false) {
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(5000);
}

frmXIXI::frmXIXI() : PlainForm(QStringLiteral("消息查询"), true, false) {}

void frmXIXI::Form_Load() {
    Forms::load(QStringLiteral("frmPeer"));
}

void registerMessagingForms() {
    Forms::registerForm(QStringLiteral("frmPeer"), [] { return new frmPeer; });
    Forms::registerForm(QStringLiteral("frmXIXI"), [] { return new frmXIXI; });
}
