// The print key of the business order windows: save unsaved changes, fetch
// both firms' details and show the order form over the local copy.
#include "orders/orderwindow.h"

#include "base/session.h"
#include "gateways/ordergateway.h"
#include "orders/dbfailure.h"
#include "platform/msgbox.h"
#include "platform/reportdocument.h"
#include "ui/tag.h"

#include <QLabel>
#include <QLineEdit>

void OrderWindow::printOrder() {
    if (Dirty) {
        const bool stored = SaveOrder();
        reportSave(stored);
        if (!stored) return;
    }
    // The window's own order: another window may have changed the process-wide one.
    const qint64 id = orderId();
    if (id == 0) {
        MsgBox::show(QStringLiteral("订单未保存"));
        return;
    }
    const bool buyer = config_.side == OrderRecords::OrderSide::Buyer;
    const QStringList supplier = OrderGateway::firmDetails(
        buyer ? Tag::of(txtFields[SupplierBox]) : QString::number(session().OwnFirmId));
    const QStringList customer = OrderGateway::firmDetails(
        buyer ? QString::number(session().OwnFirmId) : Tag::of(txtFields[CustomerBox]));
    const auto data = OrderGateway::printData(id, supplier, customer);
    if (!data) throw Orders::dbErrorOf(data.status());
    Report::Document &report = Report::get(QStringLiteral("rptGOHU"));
    report.setDataSource(data.value());
    report.show();
}
