#pragma once
#include "formbase.h"

#include <QList>

class QDateEdit;
class QLineEdit;

// The purchase-order window "进货订货单", so far its order header: a new
// order (CurrentOrderId 0) gets a provisional number, the supplier handed
// over in SelectedFirmId / SelectedFirmName, the member as customer and
// today's dates. A top-level window beside the main window, shown modelessly.
class FrmGOHU_JH : public FormBase {
    Q_OBJECT
public:
    FrmGOHU_JH();
    void Form_Load() override;
    bool isDirty() const override { return Dirty; }

    // txtFields(1) order number, (2) supplier, (3) customer, (4) other costs.
    QList<QLineEdit *> txtFields;
    QDateEdit *DTPicker1; // order date
    QDateEdit *DTPicker2; // ship date

    bool Dirty = false;

private:
    void StartNewOrder();
};
