#pragma once
#include "orders/orderwindow.h"

#include <QString>

// "销售订货单" for a consumer order: the selling firm confirms it, sets the
// other costs, the dates and the delivery method and marks it shipped. The
// order keeps no lines of its own: its header lists goods ids ("ximus") and
// their quantities ("shlis"), and the list shows those goods of the firm at
// their current price. Nothing is kept in the local database.
class FrmDIHU_XS : public OrderWindow {
    Q_OBJECT
public:
    explicit FrmDIHU_XS(const Opening &opening = {});
    static OrderWindowConfig config();

    void SetupLineColumns() override;
    bool LoadOrderLines() override;
    bool SaveOrder() override;

    QString ximus;
    QString shlis;

protected:
    void printOrder() override {} // consumer orders have no printed form

    void applyHeaderRow(const OrderGateway::StoredHeader &header) override;
};
