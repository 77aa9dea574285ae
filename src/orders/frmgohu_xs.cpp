#include "orders/frmgohu_xs.h"

OrderWindowConfig FrmGOHU_XS::config() {
    OrderWindowConfig c;
    c.name = QStringLiteral("FrmGOHU_XS");
    c.caption = QStringLiteral("销售订货单");
    c.side = OrderRecords::OrderSide::Seller;
    c.editable = {QStringLiteral("txtFields_4"), QStringLiteral("DTPicker2"),
                  QStringLiteral("ComboFHFS"), QStringLiteral("CheckXSHS"),
                  QStringLiteral("CheckFH")};
    c.keys = {QStringLiteral("Print"), QStringLiteral("Save"), QStringLiteral("Refresh"),
              QStringLiteral("Call"), QStringLiteral("Exit")};
    c.lineEditors = {QStringLiteral("TxtInputZK")};
    c.popupMenu = false;
    c.shippingLocks = {QStringLiteral("DTPicker2"), QStringLiteral("ComboFHFS")};
    c.confirmLocks = {QStringLiteral("txtFields_4")};
    c.startsNewOrder = false;
    c.refreshClearsDirty = false;
    c.unsavedInStatusBar = true;
    return c;
}

FrmGOHU_XS::FrmGOHU_XS(const Opening &opening) : OrderWindow(config(), opening) {}
