#include "contentforms.h"

#include "forms.h"
#include "plainform.h"

void registerContentForms() {
    // Each of these windows shows itself in its own load.
    Forms::registerForm(QStringLiteral("FrmQUST_WEB"),
                        [] { return new PlainForm(QStringLiteral("调查登记"), true, true); });
    Forms::registerForm(QStringLiteral("frmPUBL_WEB"),
                        [] { return new PlainForm(QStringLiteral("论坛管理"), false, true); });
    Forms::registerForm(QStringLiteral("frmXIWE_WEB"),
                        [] { return new PlainForm(QStringLiteral("新闻登记"), false, true); });
    Forms::registerForm(QStringLiteral("frmDOCU_WEB"),
                        [] { return new PlainForm(QStringLiteral("文件登记"), false, true); });
    Forms::registerForm(QStringLiteral("FrmView"),
                        [] { return new PlainForm(QStringLiteral("即时信息"), false, true); });
    Forms::registerForm(QStringLiteral("FrmView2"),
                        [] { return new PlainForm(QStringLiteral("固定信息"), false, true); });
}
