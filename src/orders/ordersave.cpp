/*
 * Turns the values an order window hands in into portal save requests and a local copy.
 * headerAddress and lineAddress build the save address of a header and of each line. upload sends
 * one address and reads the answer table, whose first cells are ids. writeLocalCopy then mirrors
 * the order into GOHU and GOKU rows inside one transaction. numeric and whole convert texts for
 * the local numeric columns.
 */
#include "orders/ordersave.h"

#include "localdb/getdata.h"
#include "net/gethtml.h"
#include "base/session.h"
#include "base/busy.h"
#include "ui/keyedlist.h"
#include "gateways/orderarithmetic.h"
#include "net/portalrequests.h"

#include <QVariant>

#include <cmath>

namespace OrderSave {
namespace {

// A number cell for a numeric local column: its value, or null when the
// text is no number.
QVariant numeric(const QString &text) {
    // Text that strictNumber does not accept becomes a null cell.
    const auto value = OrderArithmetic::strictNumber(text);
    if (!value) return QVariant();
    // Whole values below 9e15 are stored as integers, a range a double holds exactly and a qint64
    // can take: "12.0" gives 12, while "12.5" stays a double.
    if (*value == std::trunc(*value) && std::fabs(*value) < 9e15) return QVariant(qint64(*value));
    return QVariant(*value);
}

// The text's leading number, passed through roundToWhole; 0 when that yields nothing.
QVariant whole(const QString &text) {
    return QVariant(
        qint64(OrderArithmetic::roundToWhole(OrderArithmetic::leadingNumber(text)).value_or(0)));
}

} // namespace

Upload upload(const QString &address) {
    Upload out;
    BusyScope wait;
    GetHtml web;
    // A failed fetch returns stored false and id 0.
    if (!web.fetchTable(session().FetchMode, address)) return out;
    while (web.GetRow()) {
        bool ok = false;
        const QString cell = web.GetRowItem(&ok);
        const auto id = OrderArithmetic::wholeNumber(cell);
        // An unreadable or 0 first cell ends the read with stored false; the id and negative flag
        // taken from earlier rows stay in the result.
        if (!ok || !id || *id == 0) return out;
        if (*id < 0) out.negative = true;
        // Each row overwrites the id, so the last row's id is returned.
        out.id = *id;
    }
    out.stored = true;
    return out;
}

QString headerAddress(OrderRecords::OrderSide side, const OrderRecords::HeaderValues &header) {
    return PortalRequest::saveQuery(OrderRecords::headerTable(side),
                                    QStringLiteral("id=") + header.orderId,
                                    OrderRecords::headerFields(side, header));
}

QString lineAddress(const QString &orderId, const OrderRecords::LineValues &line) {
    // For a line whose key holds id 5 and order "12", the condition is "id=5 and gohu_id=12".
    const QString condition =
        QStringLiteral("id=%1 and gohu_id=%2").arg(KeyedList::idOf(line.key)).arg(orderId);
    return PortalRequest::saveQuery(QStringLiteral("goku"), condition,
                                    OrderRecords::lineFields(orderId, line));
}

qint64 writeLocalCopy(qint64 orderId, const OrderRecords::HeaderValues &h,
                      const QList<OrderRecords::LineValues> &lines) {
    GetData db;
    LocalDb::Transaction tx(db);
    // R_ID holds the portal order id; the local row has its own "id".
    auto head = db.GetGOHU(QStringLiteral("SELECT * FROM GOHU WHERE R_ID=?"), {orderId});
    // With no local row for this order yet, a new one is added and keyed by R_ID.
    if (head->recordCount() < 1) {
        head->addNew();
        head->setValue(QStringLiteral("R_ID"), orderId);
    }
    head->setValue(QStringLiteral("gosh_id"), whole(h.supplierId));
    head->setValue(QStringLiteral("gosh"), h.supplierName);
    head->setValue(QStringLiteral("kehu_id"), whole(h.customerId));
    head->setValue(QStringLiteral("kehu"), h.customerName);
    head->setValue(QStringLiteral("GOHU_NO"), h.number.trimmed());
    head->setValue(QStringLiteral("GHRQ"), h.orderDate);
    head->setValue(QStringLiteral("FHRQ"), h.shipDate);
    head->setValue(QStringLiteral("JHHS"), h.customerConfirmed ? 1 : 0);
    head->setValue(QStringLiteral("XSHS"), h.supplierConfirmed ? 1 : 0);
    head->setValue(QStringLiteral("SH"), h.received ? 1 : 0);
    head->setValue(QStringLiteral("FH"), h.shipped ? 1 : 0);
    head->setValue(QStringLiteral("FHFS"), h.shipMethod.trimmed());
    const char *const totals[] = {"SHLI", "JINE", "ZHKO", "YNSH", "HEJI", "SHER"};
    for (int i = 0; i < 6; ++i)
        head->setValue(QString::fromLatin1(totals[i]), numeric(h.totals.value(i)));
    head->setValue(QStringLiteral("FEYO"), numeric(h.otherCosts));
    head->update();
    // Read after update, which is also the value each GOKU row gets as GOHU_ID.
    const qint64 localId = head->value(QStringLiteral("id")).toLongLong();

    // cells[i] is filled from line.cell(i + 1); the null entry skips cell 10, and XIMU_ID takes
    // the converted cell 9.
    static const char *const cells[] = {"XIMU_BH", "SHLI",    "JIGE", "JINE",    "ZHKO",
                                        "YNSH",    "BAXI",    "LING", "XIMU_ID", nullptr,
                                        "GESH",    "XIMU_NO", "LEBI"};
    for (const OrderRecords::LineValues &line : lines) {
        const QVariant goodsId = whole(line.cell(9));
        auto row = db.GetGOKU(QStringLiteral("SELECT * FROM GOKU WHERE R_ID=? AND XIMU_ID=?"),
                              {orderId, goodsId});
        // Lines are matched by order and goods, so two lines with the same goods share one row,
        // and the later line's values win.
        if (row->recordCount() < 1) row->addNew();
        row->setValue(QStringLiteral("R_ID"), orderId);
        row->setValue(QStringLiteral("GOHU_ID"), localId);
        row->setValue(QStringLiteral("XIMU"), line.text);
        for (int i = 0; i < 13; ++i) {
            if (!cells[i]) continue; // the discount note is not kept locally
            const QString name = QString::fromLatin1(cells[i]);
            const QString text = line.cell(i + 1);
            if (name == u"XIMU_BH")
                row->setValue(name, text);
            else if (name == u"XIMU_NO" || name == u"LEBI")
                row->setValue(name, text.trimmed());
            else if (name == u"XIMU_ID")
                row->setValue(name, goodsId);
            else
                row->setValue(name, numeric(text));
        }
        row->update();
    }
    // Committed only after the header and every line; an exception before this point keeps none of
    // them.
    tx.commit();
    return localId;
}

} // namespace OrderSave
