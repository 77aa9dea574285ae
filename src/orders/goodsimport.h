#pragma once
// Copying the goods record of an order line into the member's own goods
// catalogue on the portal: fetch the supplier's record, store it anew.
#include <QString>
#include <QStringList>

namespace GoodsImport {
// The thirteen fields of the goods record, in the order they are fetched
// and then sent.
QStringList recordFields();
// Fetches goods `goodsId` into record (13 texts). False when the request
// failed or no such goods exists (nothing to import).
bool FetchGoodsRecord(qint64 goodsId, QStringList &record);
// Stores the record as a new goods record of the member's firm (the
// supplier's record is never named). True when the portal answered a new id
// above 0.
bool ImportGoodsRecord(const QStringList &record);
} // namespace GoodsImport
