#include "orders/ordersforms.h"

#include "orders/frmdihu_xs.h"
#include "orders/frmgohu_jh.h"
#include "orders/frmgohu_xs.h"
#include "orders/frmqueryorders.h"
#include "orders/orderwindow.h"
#include "orders/rptgohu.h"
#include "orders/statwizard.h"
#include "platform/forms.h"
#include "platform/reportdocument.h"

void registerOrdersForms() {
    using Opening = OrderWindow::Opening;
    Forms::registerForm<FrmGOHU_JH>(QStringLiteral("FrmGOHU_JH"),
                                    [](const Opening &o) { return new FrmGOHU_JH(o); });
    Forms::registerForm<FrmGOHU_XS>(QStringLiteral("FrmGOHU_XS"),
                                    [](const Opening &o) { return new FrmGOHU_XS(o); });
    Forms::registerForm<FrmDIHU_XS>(QStringLiteral("FrmDIHU_XS"),
                                    [](const Opening &o) { return new FrmDIHU_XS(o); });
    // An order window holds an order of the logged-in member's firm, and a query window
    // that member's orders: another member's login closes them, so that nothing is stored
    // as that member's and no list shows the earlier member's orders.
    for (const char *name : {"FrmGOHU_JH", "FrmGOHU_XS", "FrmDIHU_XS", "FrmQueryGH_JH",
                             "FrmQueryGH_XS", "FrmQueryDH_XS"})
        Forms::markMemberCache(QLatin1String(name));
    // The goods search, in a library below this one, starts purchase orders.
    PartnerWindows::setNewPurchaseOrderOpener(&OrderWindow::showNewPurchaseOrder);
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
