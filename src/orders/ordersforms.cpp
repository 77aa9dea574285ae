#include "ordersforms.h"

#include "forms.h"
#include "frmgohu_jh.h"
#include "plainform.h"
#include "reportdocument.h"
#include "rptgohu.h"
#include "statwizard.h"

void registerOrdersForms() {
    Forms::registerForm(QStringLiteral("FrmGOHU_JH"), [] { return new FrmGOHU_JH; });
    Report::registerReport(QStringLiteral("rptGOHU"), &Orders::rptGOHU);
    // name, caption, child window, shows itself in its load
    Forms::registerForm(QStringLiteral("FrmQueryGH_JH"),
                        [] { return new PlainForm(QStringLiteral("商品进货订单"), true, false); });
    Forms::registerForm(QStringLiteral("FrmQueryGH_XS"),
                        [] { return new PlainForm(QStringLiteral("商品销售订单"), true, false); });
    Forms::registerForm(QStringLiteral("FrmQueryDH_XS"),
                        [] { return new PlainForm(QStringLiteral("商品销售订单"), true, true); });
    Forms::registerForm(QStringLiteral("FrmQueryJIHU"), [] { return new FrmQueryJIHU; });
    Forms::registerForm(QStringLiteral("FrmQueryXISH"), [] { return new FrmQueryXISH; });
}
