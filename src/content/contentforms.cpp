#include "contentforms.h"

#include "forms.h"
#include "frminfoview.h"
#include "frmpubl_web.h"
#include "frmqust_web.h"
#include "frmtreeeditor.h"

void registerContentForms() {
    // Each of these windows shows itself in its own load.
    Forms::registerForm(QStringLiteral("FrmQUST_WEB"), [] { return new FrmQUST_WEB; });
    Forms::registerForm(QStringLiteral("frmPUBL_WEB"), [] { return new frmPUBL_WEB; });
    Forms::registerForm(QStringLiteral("frmXIWE_WEB"),
                        [] { return new FrmTreeEditor(TreeEditorConfig::news()); });
    Forms::registerForm(QStringLiteral("frmDOCU_WEB"),
                        [] { return new FrmTreeEditor(TreeEditorConfig::documents()); });
    Forms::registerForm(QStringLiteral("FrmView"),
                        [] { return new FrmInfoView(FrmInfoView::Kind::Sources); });
    Forms::registerForm(QStringLiteral("FrmView2"),
                        [] { return new FrmInfoView(FrmInfoView::Kind::PortalTables); });
}
