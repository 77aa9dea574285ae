/*
 * Sets up the consumer order window on the shared OrderWindow. config() fixes which fields may be
 * edited and which keys are shown. SetupLineColumns lays out six goods columns. applyHeaderRow
 * keeps the header's goods ids and quantities in ximus and shlis, and LoadOrderLines turns them
 * into rows through the gateway. SaveOrder sends the header alone.
 */
#include "orders/frmdihu_xs.h"
#include "base/session.h"
#include "gateways/orderarithmetic.h"
#include "gateways/ordergateway.h"
#include "platform/twips.h"
#include "ui/imagelist.h"
#include "ui/keyedlist.h"
#include "ui/tag.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTreeWidget>

using namespace OrderArithmetic;
using namespace OrderForm;

namespace {
// Columns of the goods list.
enum Column { Goods, Quantity, Price, Amount, Discount, Receivable, ColumnCount };
} // namespace

OrderWindowConfig FrmDIHU_XS::config() {
    OrderWindowConfig c;
    c.name = QStringLiteral("FrmDIHU_XS");
    c.caption = QStringLiteral("销售订货单");
    c.side = OrderRecords::OrderSide::Consumer;
    c.editable = {OrderDate, OtherCostsBox, ShipDate, ShipMethod, SupplierConfirmed, Shipped};
    c.keys = {PrintKey, SaveKey, RefreshKey, CallKey, ExitKey};
    // With no line editors, no cell of the goods list can be edited in this window.
    c.lineEditors.clear();
    c.popupMenu = false;
    c.shippingLocks = {ShipDate, ShipMethod};
    c.confirmLocks = {OtherCostsBox};
    c.startsNewOrder = false;
    c.refreshClearsDirty = false;
    c.orderDateMarksDirty = false;
    // These columns index into this window's own column enum.
    c.quantityColumn = Quantity;
    c.amountColumn = Amount;
    c.receivableColumn = Receivable;
    return c;
}

FrmDIHU_XS::FrmDIHU_XS(const Opening &opening) : OrderWindow(config(), opening) {
    // The call is qualified, so this class's column layout is applied without a virtual call from
    // inside the constructor.
    FrmDIHU_XS::SetupLineColumns();
}

void FrmDIHU_XS::SetupLineColumns() {
    ListView1->setColumnCount(ColumnCount);
    ListView1->setHeaderLabels({QStringLiteral("商品"), QStringLiteral("数量"),
                                QStringLiteral("单价"), QStringLiteral("金额"),
                                QStringLiteral("折扣"), QStringLiteral("应收")});
    // Widths are given in twips and converted per column; the goods column is two and a half times
    // as wide as each of the others.
    const int widths[ColumnCount] = {2500, 1000, 1000, 1000, 1000, 1000};
    for (int i = 0; i < ColumnCount; ++i) {
        ListView1->setColumnHidden(i, false);
        ListView1->setColumnWidth(i, Twips::toPx(widths[i]));
    }
}

// ximus and shlis are kept for LoadOrderLines, which reads them, so the lines loaded afterwards
// are the goods of the header applied last.
void FrmDIHU_XS::applyHeaderRow(const OrderGateway::StoredHeader &h) {
    openId_ = applyLeadingHeaderCells(h);
    CheckXSHS->setChecked(h.supplierConfirmed);
    CheckFH->setChecked(h.shipped);
    ComboFHFS->setEditText(h.shipMethod);
    ximus = h.goodsIds;
    shlis = h.quantities;
}

// The list changes only when the goods were read: a failed read keeps it.
bool FrmDIHU_XS::LoadOrderLines() {
    const auto lines = OrderGateway::readConsumerLines(ximus, shlis, session().OwnFirmId);
    if (!lines) return false;
    const QIcon icon = ImageList2::icon(QStringLiteral("Goku"));
    ListView1->clear();
    // These are reset along with the list, because clear() deletes the items they pointed at.
    HitItem = nullptr;
    EditItem = nullptr;
    for (const OrderGateway::ConsumerLine &line : lines.value()) {
        auto *row = new QTreeWidgetItem(ListView1);
        KeyedList::setKey(row, line.key);
        row->setText(Goods, line.goods);
        row->setIcon(Goods, icon);
        row->setText(Price, line.price);
        row->setText(Quantity, line.quantity);
        row->setText(Amount, line.amount);
        row->setText(Discount, QStringLiteral("1"));
        row->setText(Receivable, line.receivable);
    }
    return true;
}

// The header only: a consumer order keeps no lines and no local copy.
bool FrmDIHU_XS::SaveOrder() {
    // The steps run in order and stop at the first refusal. takeHeaderAnswer sees the answer even
    // when the save failed, and only a success records the portal copy.
    if (!takeTypedEntries()) return false;
    OrderRecords::HeaderValues header = headerValues();
    if (!saveAllowed(header)) return false;
    const auto answer = saveHeader(header);
    takeHeaderAnswer(answer, header);
    if (answer) rememberPortalCopy();
    return bool(answer);
}
