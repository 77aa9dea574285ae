#pragma once
// Storing an order: the uploads of its header and lines to the portal and
// its local copy in "DATA.MDB". No widgets: the order windows hand in what
// they show.
#include "gateways/orderrecords.h"

#include <QList>
#include <QString>

namespace OrderSave {

// The outcome of one save request: stored when the answer held the table and
// no row's first cell was 0 or unreadable; id = the last non-zero first cell
// (0 when the answer held no row).
struct Upload {
    bool stored = false;
    qint64 id = 0;
    bool negative = false; // some row answered an id below 0
};
Upload upload(const QString &address);

// The save address of a header (condition "id=" + the order's id).
QString headerAddress(OrderRecords::OrderSide side, const OrderRecords::HeaderValues &header);
// The save address of a line of the order (condition "id=" + the line's id
// from its key, " and gohu_id=" + the order's id).
QString lineAddress(const QString &orderId, const OrderRecords::LineValues &line);

// Writes the local copy of a business order stored on the portal as orderId:
// one GOHU row found by R_ID, one GOKU row per goods found by R_ID and
// XIMU_ID, all in one transaction. Returns the local GOHU id. Raises
// LocalDb::DbError when the database refuses (nothing is then kept).
qint64 writeLocalCopy(qint64 orderId, const OrderRecords::HeaderValues &header,
                      const QList<OrderRecords::LineValues> &lines);

} // namespace OrderSave
