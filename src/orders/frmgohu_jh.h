#pragma once
#include "orders/orderwindow.h"

// "进货订货单": the buyer's window for one purchase order. The member is the
// customer; it may change the order number and date, tick its confirmation
// and the receipt, take goods from the supplier's catalogue and import them.
class FrmGOHU_JH : public OrderWindow {
    Q_OBJECT
public:
    explicit FrmGOHU_JH(const Opening &opening = {});
    static OrderWindowConfig config();
};
