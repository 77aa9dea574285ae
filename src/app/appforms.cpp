/*
 * Ties each core window's registry name to a factory lambda, so other code can create any of these
 * windows by name.
 */
#include "app/appforms.h"

#include "app/calculator.h"
#include "platform/forms.h"
#include "app/frmhelp.h"
#include "app/frmhttp_web.h"
#include "app/frminternet.h"
#include "app/frmmsgbox.h"
#include "app/frmsplash.h"

// Each lambda builds a new window only when the registry calls it; the strings are the keys the
// windows are looked up by.
void registerAppForms() {
    Forms::registerForm(QStringLiteral("frmSplash"), [] { return new frmSplash; });
    Forms::registerForm(QStringLiteral("frmMsgBox"), [] { return new frmMsgBox; });
    Forms::registerForm(QStringLiteral("FrmINTERNET"), [] { return new FrmINTERNET; });
    Forms::registerForm(QStringLiteral("frmHTTP_WEB"), [] { return new frmHTTP_WEB; });
    Forms::registerForm(QStringLiteral("frmHELP"), [] { return new frmHELP; });
    Forms::registerForm(QStringLiteral("Calculator"), [] { return new Calculator; });
}
