#include "orders/frmdihu_xs.h"
#include "base/session.h"
#include "base/handover.h"
#include "ui/imagelist.h"
#include "ui/keyedlist.h"
#include "gateways/orderarithmetic.h"
#include "orders/ordersave.h"
#include "net/portalread.h"
#include "net/portalrequests.h"
#include "ui/tag.h"
#include "platform/twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidget>

using namespace OrderArithmetic;

namespace {
const QStringList HeaderFields{"id",   "dihu_no", "dhrq", "qyxx_id", "qyxx", "yhxx_id", "yhxx",
                               "feyo", "fhrq",    "hs",   "fh",      "fhfs", "ximus",   "shlis"};

// Columns of the goods list.
enum Column { Goods, Quantity, Price, Amount, Discount, Receivable, ColumnCount };
} // namespace

OrderWindowConfig FrmDIHU_XS::config() {
    OrderWindowConfig c;
    c.name = QStringLiteral("FrmDIHU_XS");
    c.caption = QStringLiteral("销售订货单");
    c.side = OrderRecords::OrderSide::Consumer;
    c.editable = {QStringLiteral("DTPicker1"), QStringLiteral("txtFields_4"),
                  QStringLiteral("DTPicker2"), QStringLiteral("ComboFHFS"),
                  QStringLiteral("CheckXSHS"), QStringLiteral("CheckFH")};
    c.keys = {QStringLiteral("Print"), QStringLiteral("Save"), QStringLiteral("Refresh"),
              QStringLiteral("Call"), QStringLiteral("Exit")};
    c.lineEditors.clear();
    c.popupMenu = false;
    c.shippingLocks = {QStringLiteral("DTPicker2"), QStringLiteral("ComboFHFS")};
    c.confirmLocks = {QStringLiteral("txtFields_4")};
    c.startsNewOrder = false;
    c.refreshClearsDirty = false;
    c.orderDateMarksDirty = false;
    c.quantityColumn = Quantity;
    c.amountColumn = Amount;
    c.receivableColumn = Receivable;
    return c;
}

FrmDIHU_XS::FrmDIHU_XS() : OrderWindow(config()) {
    FrmDIHU_XS::SetupLineColumns();
}

int FrmDIHU_XS::handedOverId() const {
    return Handover::CurrentDihuId;
}

void FrmDIHU_XS::SetupLineColumns() {
    ListView1->setColumnCount(ColumnCount);
    ListView1->setHeaderLabels({QStringLiteral("商品"), QStringLiteral("数量"),
                                QStringLiteral("单价"), QStringLiteral("金额"),
                                QStringLiteral("折扣"), QStringLiteral("应收")});
    const int widths[ColumnCount] = {2500, 1000, 1000, 1000, 1000, 1000};
    for (int i = 0; i < ColumnCount; ++i) {
        ListView1->setColumnHidden(i, false);
        ListView1->setColumnWidth(i, Twips::toPx(widths[i]));
    }
}

bool FrmDIHU_XS::LoadOrderHeader() {
    const QString address =
        PortalRequest::fieldQuery(PortalRequest::Folder::Product, QStringLiteral("DIHU"),
                                  PortalValue::fieldList(HeaderFields),
                                  QStringLiteral("id=") + QString::number(Handover::CurrentDihuId));
    return PortalRead::rows(address, int(HeaderFields.size()),
                            [this](const QStringList &cells) { applyHeaderRow(cells); });
}

void FrmDIHU_XS::applyHeaderRow(const QStringList &c) {
    Handover::CurrentDihuId = int(applyLeadingHeaderCells(c));
    CheckXSHS->setChecked(OrderRecords::flagTicked(c.value(9)));
    CheckFH->setChecked(OrderRecords::flagTicked(c.value(10)));
    ComboFHFS->setEditText(c.value(11));
    ximus = c.value(12);
    shlis = c.value(13);
}

// Each goods row takes the quantity at the position of its id in "ximus":
// the portal answers by id, which need not be the order of the list. The
// list changes only when the goods were read: a failed read keeps it.
bool FrmDIHU_XS::LoadOrderLines() {
    const QStringList quantities = shlis.isEmpty() ? QStringList() : shlis.split(u',');
    const auto replaceRows = [this](QList<QTreeWidgetItem *> rows) {
        ListView1->clear();
        HitItem = nullptr;
        EditItem = nullptr;
        ListView1->addTopLevelItems(rows);
    };
    static const QRegularExpression idList(QStringLiteral("^[0-9, ]+$"));
    if (!idList.match(ximus).hasMatch()) {
        replaceRows({});
        return true;
    }
    QList<qint64> ids;
    for (const QString &part : ximus.split(u','))
        ids << (part.trimmed().isEmpty() ? -1 : part.trimmed().toLongLong());
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, QStringLiteral("XIMU"), QStringLiteral("id,ximu,jigex,"),
        QStringLiteral("id in (") + ximus + QStringLiteral(") and qiye_id=") +
            PortalValue::number(session().OwnFirmId),
        QStringLiteral("ID"));
    const QIcon icon = ImageList2::icon(QStringLiteral("Goku"));
    bool complete = true;
    QList<QTreeWidgetItem *> rows;
    const bool read = PortalRead::rows(address, 3, [&](const QStringList &c) {
        if (!complete) return;
        const int at = int(ids.indexOf(PortalValue::leadingNumber(c.value(0))));
        const auto quantity = strictNumber(at >= 0 ? quantities.value(at) : QString());
        const auto price = strictNumber(c.value(2));
        if (at < 0 || at >= quantities.size() || !quantity || !price) {
            complete = false; // the rows before stay
            return;
        }
        auto *row = new QTreeWidgetItem;
        rows << row;
        KeyedList::setKey(row, c.value(0) + QStringLiteral(" ID"));
        row->setText(Goods, c.value(1).trimmed());
        row->setIcon(Goods, icon);
        row->setText(Price, c.value(2));
        row->setText(Quantity, quantities.at(at));
        const double amount = *quantity * *price;
        row->setText(Amount, numberText(amount));
        row->setText(Discount, QStringLiteral("1"));
        row->setText(Receivable, numberText(amount * 1));
    });
    if (!read) {
        qDeleteAll(rows);
        return false;
    }
    // Goods the list cannot place end it; the rows before stay.
    replaceRows(rows);
    return true;
}

// The header only: a consumer order keeps no lines and no local copy.
bool FrmDIHU_XS::SaveOrder() {
    if (!saveAllowed()) return false;
    const OrderSave::Upload header =
        OrderSave::upload(OrderSave::headerAddress(config_.side, headerValues()));
    if (header.stored && header.id != 0) {
        Handover::CurrentDihuId = int(header.id);
        Tag::set(txtFields[1], QString::number(header.id));
    }
    return header.stored;
}
