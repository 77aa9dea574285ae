/*
 * Registers each account window's constructor with Forms under the name other code passes to
 * Forms::show, such as "FrmRegister_OK" from the login window.
 */
#include "accounts/accountsforms.h"

#include "platform/forms.h"
#include "accounts/frmlogin_qy.h"
#include "accounts/frmregister_ok.h"
#include "accounts/frmregister_qy.h"

void registerAccountsForms() {
    Forms::registerForm(QStringLiteral("frmLogin_qy"), [] { return new frmLogin_qy; });
    Forms::registerForm(QStringLiteral("FrmRegister_OK"), [] { return new FrmRegister_OK; });
    Forms::registerForm(QStringLiteral("FrmRegister_QY"), [] { return new FrmRegister_QY; });
}
