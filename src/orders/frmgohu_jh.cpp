#include "orders/frmgohu_jh.h"

OrderWindowConfig FrmGOHU_JH::config() {
    OrderWindowConfig c;
    c.name = QStringLiteral("FrmGOHU_JH");
    c.caption = QStringLiteral("进货订货单");
    c.side = OrderRecords::OrderSide::Buyer;
    c.editable = {QStringLiteral("txtFields_1"), QStringLiteral("DTPicker1"),
                  QStringLiteral("CheckJHHS"), QStringLiteral("CheckSH")};
    c.keys = {QStringLiteral("Print"),   QStringLiteral("Ximu"), QStringLiteral("Save"),
              QStringLiteral("Refresh"), QStringLiteral("Call"), QStringLiteral("Exit")};
    return c;
}

FrmGOHU_JH::FrmGOHU_JH(const Opening &opening) : OrderWindow(config(), opening) {}
