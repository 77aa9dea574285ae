#include "messaging/messagingforms.h"

#include "platform/forms.h"
#include "messaging/frmpeer.h"
#include "messaging/frmxixi.h"

void registerMessagingForms() {
    Forms::registerForm(QStringLiteral("frmPeer"), [] { return new frmPeer; });
    Forms::registerForm(QStringLiteral("frmXIXI"), [] { return new frmXIXI; });
}
