#pragma once
#include "orders/orderwindow.h"

// "销售订货单": the seller's window for a business order a buyer placed with
// the member. The member confirms it, sets the other costs, the delivery
// date and method, marks the goods shipped and may change line discounts;
// the buyer's fields are shown only.
class FrmGOHU_XS : public OrderWindow {
    Q_OBJECT
public:
    explicit FrmGOHU_XS(const Opening &opening = {});
    static OrderWindowConfig config();
};
