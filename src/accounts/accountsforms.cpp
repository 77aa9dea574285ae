#include "accountsforms.h"

#include "forms.h"
#include "frmlogin_qy.h"

void registerAccountsForms() {
    Forms::registerForm(QStringLiteral("frmLogin_qy"), [] { return new frmLogin_qy; });
}
