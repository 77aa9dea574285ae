#include "ordersforms.h"

#include "forms.h"
#include "frmdihu_xs.h"
#include "frmgohu_jh.h"
#include "frmgohu_xs.h"
#include "frmqueryorders.h"
#include "reportdocument.h"
#include "rptgohu.h"
#include "statwizard.h"

void registerOrdersForms() {
    Forms::registerForm(QStringLiteral("FrmGOHU_JH"), [] { return new FrmGOHU_JH; });
    Forms::registerForm(QStringLiteral("FrmGOHU_XS"), [] { return new FrmGOHU_XS; });
    Forms::registerForm(QStringLiteral("FrmDIHU_XS"), [] { return new FrmDIHU_XS; });
    Report::registerReport(QStringLiteral("rptGOHU"), &Orders::rptGOHU);
    Forms::registerForm(QStringLiteral("FrmQueryGH_JH"),
                        [] { return new FrmQueryOrders(FrmQueryOrders::purchaseConfig()); });
    Forms::registerForm(QStringLiteral("FrmQueryGH_XS"),
                        [] { return new FrmQueryOrders(FrmQueryOrders::salesConfig()); });
    Forms::registerForm(QStringLiteral("FrmQueryDH_XS"),
                        [] { return new FrmQueryOrders(FrmQueryOrders::consumerConfig()); });
    Forms::registerForm(QStringLiteral("FrmQueryJIHU"), [] { return new FrmQueryJIHU; });
    Forms::registerForm(QStringLiteral("FrmQueryXISH"), [] { return new FrmQueryXISH; });
}
