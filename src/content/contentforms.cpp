/*
 * Registers each content window's form name with a factory that builds a new window. Two names
 * share the tree editor with different configurations, and two share the information view with
 * different kinds.
 */
#include "content/contentforms.h"

#include "platform/forms.h"
#include "content/frminfoview.h"
#include "content/frmpubl_web.h"
#include "content/frmqust_web.h"
#include "content/frmtreeeditor.h"

void registerContentForms() {
    // Each of these windows shows itself in its own load.
    Forms::registerForm(QStringLiteral("FrmQUST_WEB"), [] { return new FrmQUST_WEB; });
    Forms::registerForm(QStringLiteral("frmPUBL_WEB"), [] { return new frmPUBL_WEB; });
    // The news and documents names build the same editor class; only the configuration passed to
    // it differs.
    Forms::registerForm(QStringLiteral("frmXIWE_WEB"),
                        [] { return new FrmTreeEditor(TreeEditorConfig::news()); });
    Forms::registerForm(QStringLiteral("frmDOCU_WEB"),
                        [] { return new FrmTreeEditor(TreeEditorConfig::documents()); });
    Forms::registerForm(QStringLiteral("FrmView"),
                        [] { return new FrmInfoView(FrmInfoView::Kind::Sources); });
    Forms::registerForm(QStringLiteral("FrmView2"),
                        [] { return new FrmInfoView(FrmInfoView::Kind::PortalTables); });
}
