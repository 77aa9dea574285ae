#include "messagingforms.h"

#include "forms.h"
#include "frmpeer.h"
#include "frmxixi.h"

void registerMessagingForms() {
    Forms::registerForm(QStringLiteral("frmPeer"), [] { return new frmPeer; });
    Forms::registerForm(QStringLiteral("frmXIXI"), [] { return new frmXIXI; });
}
