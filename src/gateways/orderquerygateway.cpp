/*
 * Builds and reads the portal queries of the order lists for purchase, sales and consumer orders.
 * namesOf gives each kind its table, its own-side field, its date and partner fields and its
 * partner view. search and withPartner build a condition from these names, orderList reads the
 * order rows, and partners reads the list of partners. Both lists go through keyedRows, which keys
 * each row by its first cell and stops at the first key that repeats.
 */
#include "gateways/orderquerygateway.h"

#include "gateways/orderrecords.h"
#include "gateways/portalrows.h"
#include "net/portalrequests.h"

#include <QSet>

using Gateway::Failure;
using Gateway::Result;
using Gateway::Status;

namespace {
using Kind = OrderQueryGateway::Kind;

// The names a kind of query reads on the portal.
struct Names {
    QString table;     // the orders
    QString ownField;  // the member's side
    QString dateField; // the order date
    QString partnerIdField, partnerNameField;
    QString fields; // the order list's fields
    QString order;  // the order list's ordering
    QString partnerView, partnerFields, partnerCondition;
};

const Names &namesOf(Kind kind) {
    // A purchase is read from the customer side (kehu_id) with the supplier as partner, and a
    // sales order from the supplier side with the customer as partner. A consumer order reads DIHU
    // with the firm as its own side and the user as partner.
    static const Names purchase{
        QStringLiteral("GOHU"),          QStringLiteral("kehu_id"),
        QStringLiteral("ghrq"),          QStringLiteral("gosh_id"),
        QStringLiteral("gosh"),          QStringLiteral("id,gohu_no,ghrq,gosh,gosh_id,sh,"),
        QStringLiteral("GHRQ DESC"),     QStringLiteral("vGSKH"),
        QStringLiteral("gosh_id,gosh,"), QStringLiteral("KEHU_ID=")};
    static const Names sales{
        QStringLiteral("GOHU"),          QStringLiteral("gosh_id"),
        QStringLiteral("ghrq"),          QStringLiteral("kehu_id"),
        QStringLiteral("kehu"),          QStringLiteral("id,gohu_no,ghrq,kehu,kehu_id,fh,"),
        QStringLiteral("GHRQ DESC"),     QStringLiteral("vGSKH"),
        QStringLiteral("kehu_id,kehu,"), QStringLiteral("GOSH_ID=")};
    static const Names consumer{
        QStringLiteral("DIHU"),          QStringLiteral("qyxx_id"),
        QStringLiteral("dhrq"),          QStringLiteral("yhxx_id"),
        QStringLiteral("yhxx"),          QStringLiteral("id,dihu_no,dhrq,yhxx,yhxx_id,fh,"),
        QStringLiteral("DHRQ DESC"),     QStringLiteral("vQYYH"),
        QStringLiteral("yhxx_id,yhxx,"), QStringLiteral("QYXX_ID=")};
    switch (kind) {
    case Kind::Purchase:
        return purchase;
    case Kind::Sales:
        return sales;
    case Kind::Consumer:
        // Consumer leaves the switch and uses the shared return after it, which also answers any
        // value outside the three kinds.
        break;
    }
    return consumer;
}

// Reads the rows of an answer, each keyed by its first cell, up to the first
// key that repeats one before it (the lists hold a key once).
template <class Row, class Make>
Result<OrderQueryGateway::Rows<Row>> keyedRows(const QString &address, int cellsPerRow,
                                               const Make &make) {
    OrderQueryGateway::Rows<Row> out;
    QSet<QString> keys;
    // A repeated id ends the list at that row.
    const Status status = PortalRows::read(address, cellsPerRow, [&](const QStringList &cells) {
        // The key takes the same "12 ID" form as the other list keys.
        const QString key = cells.at(0) + QStringLiteral(" ID");
        // Returning false stops the read at the repeated row, and the rows before it stay.
        if (keys.contains(key)) return false;
        keys.insert(key);
        out.rows << make(key, cells);
        return true;
    });
    // Only a transfer failure fails the call. Any other non-ok status, such as the stop at a
    // repeated key, returns the rows read so far, marked incomplete.
    if (status.failure() == Failure::Transfer) return status;
    out.complete = status.ok();
    return out;
}

Result<OrderQueryGateway::Rows<OrderQueryGateway::OrderRow>> orderList(Kind kind,
                                                                       const QString &condition) {
    const Names &n = namesOf(kind);
    const QString address = PortalRequest::fieldQuery(PortalRequest::Folder::Product, n.table,
                                                      n.fields, condition, n.order);
    return keyedRows<OrderQueryGateway::OrderRow>(
        address, 6, [](const QString &key, const QStringList &cells) {
            // The sixth cell is received (sh) for purchases and shipped (fh) for sales and
            // consumer orders.
            return OrderQueryGateway::OrderRow{key,         cells.at(1),
                                               cells.at(2), cells.at(3),
                                               cells.at(4), OrderRecords::flagTicked(cells.at(5))};
        });
}

QString ownCondition(const Names &n, qint64 ownFirmId) {
    // Sales with firm 8 gives "gosh_id=8".
    return n.ownField + QLatin1Char('=') + PortalValue::number(ownFirmId);
}
} // namespace

Result<OrderQueryGateway::Rows<OrderQueryGateway::OrderRow>>
OrderQueryGateway::search(Kind kind, qint64 ownFirmId, const QDate &from, const QDate &to,
                          const QString &partnerKey, const QString &partnerText) {
    const Names &n = namesOf(kind);
    QString condition = ownCondition(n, ownFirmId);
    condition += QStringLiteral(" and ") + n.dateField + QStringLiteral(">=") +
                 PortalValue::conditionDate(from);
    condition += QStringLiteral(" and ") + n.dateField + QStringLiteral("<=") +
                 PortalValue::conditionDate(to);
    // A partner key of "0" means any partner. Any other key adds its leading number: "12 ID" gives
    // 12.
    if (partnerKey != u"0")
        condition += QStringLiteral(" and ") + n.partnerIdField + QLatin1Char('=') +
                     PortalValue::number(PortalValue::leadingNumber(partnerKey));
    // A non-empty partner text adds a like term on the partner name field.
    if (!partnerText.isEmpty())
        condition +=
            QStringLiteral(" and ") + PortalValue::likeTerm(n.partnerNameField, partnerText);
    return orderList(kind, condition);
}

Result<OrderQueryGateway::Rows<OrderQueryGateway::OrderRow>>
OrderQueryGateway::withPartner(Kind kind, qint64 ownFirmId, qint64 partnerId) {
    const Names &n = namesOf(kind);
    // The list is read without the date bounds or the name term that search adds.
    return orderList(kind, ownCondition(n, ownFirmId) + QStringLiteral(" and ") + n.partnerIdField +
                               QLatin1Char('=') + PortalValue::number(partnerId));
}

Result<OrderQueryGateway::Rows<OrderQueryGateway::PartnerRow>>
OrderQueryGateway::partners(Kind kind, qint64 ownFirmId) {
    const Names &n = namesOf(kind);
    const QString address =
        PortalRequest::fieldQuery(PortalRequest::Folder::Product, n.partnerView, n.partnerFields,
                                  n.partnerCondition + PortalValue::number(ownFirmId));
    return keyedRows<PartnerRow>(address, 2, [](const QString &key, const QStringList &cells) {
        return PartnerRow{key, cells.at(1)};
    });
}
