#include "appforms.h"

#include "calculator.h"
#include "forms.h"
#include "frmhelp.h"
#include "frmhttp_web.h"
#include "frminternet.h"
#include "frmmsgbox.h"
#include "frmsplash.h"

void registerAppForms() {
    Forms::registerForm(QStringLiteral("frmSplash"), [] { return new frmSplash; });
    Forms::registerForm(QStringLiteral("frmMsgBox"), [] { return new frmMsgBox; });
    Forms::registerForm(QStringLiteral("FrmINTERNET"), [] { return new FrmINTERNET; });
    Forms::registerForm(QStringLiteral("frmHTTP_WEB"), [] { return new frmHTTP_WEB; });
    Forms::registerForm(QStringLiteral("frmHELP"), [] { return new frmHELP; });
    Forms::registerForm(QStringLiteral("Calculator"), [] { return new Calculator; });
}
