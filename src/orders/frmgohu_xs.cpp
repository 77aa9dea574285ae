/*
 * Configures the seller's side of a purchase order window. The seller edits the other costs, the
 * shipping fields and the flags, and may edit only the line discounts.
 */
#include "orders/frmgohu_xs.h"

using namespace OrderForm;

OrderWindowConfig FrmGOHU_XS::config() {
    OrderWindowConfig c;
    c.name = QStringLiteral("FrmGOHU_XS");
    c.caption = QStringLiteral("销售订货单");
    c.side = OrderRecords::OrderSide::Seller;
    c.editable = {OtherCostsBox, ShipDate, ShipMethod, SupplierConfirmed, Shipped};
    c.keys = {PrintKey, SaveKey, RefreshKey, CallKey, ExitKey};
    c.lineEditors = {DiscountEditor};
    c.popupMenu = false;
    // The ship date and ship method are placed under shippingLocks, and the other costs under
    // confirmLocks.
    c.shippingLocks = {ShipDate, ShipMethod};
    c.confirmLocks = {OtherCostsBox};
    c.startsNewOrder = false;
    c.refreshClearsDirty = false;
    c.unsavedInStatusBar = true;
    return c;
}

FrmGOHU_XS::FrmGOHU_XS(const Opening &opening) : OrderWindow(config(), opening) {}
