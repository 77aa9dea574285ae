/*
 * Configures the buyer's purchase order window: the Buyer side, with the number, date,
 * confirmation and receipt editable, and XimuKey among the keys.
 */
#include "orders/frmgohu_jh.h"

using namespace OrderForm;

OrderWindowConfig FrmGOHU_JH::config() {
    OrderWindowConfig c;
    c.name = QStringLiteral("FrmGOHU_JH");
    c.caption = QStringLiteral("进货订货单");
    c.side = OrderRecords::OrderSide::Buyer;
    c.editable = {NumberBox, OrderDate, CustomerConfirmed, Received};
    c.keys = {PrintKey, XimuKey, SaveKey, RefreshKey, CallKey, ExitKey};
    return c;
}

FrmGOHU_JH::FrmGOHU_JH(const Opening &opening) : OrderWindow(config(), opening) {}
