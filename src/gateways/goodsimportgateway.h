#pragma once
// Copying the goods record of an order line into the member's own goods
// catalogue on the portal: fetch the supplier's record, store it anew.
#include "gateways/result.h"

#include <QString>
#include <QStringList>

class GoodsImportGateway {
public:
    // The thirteen fields of the goods record, in the order they are fetched
    // and then sent.
    static QStringList recordFields();
    // The record of goods `goodsId` (13 texts). Transfer when the request
    // failed, Refused when no such goods exists (nothing to import).
    static Gateway::Result<QStringList> fetchRecord(qint64 goodsId);
    // The goods record of firm `firmId` with the fetched record's name and
    // goods number (an earlier import of the same goods): its id, 0 when
    // the firm holds none. Transfer when the request failed.
    static Gateway::Result<qint64> heldCopy(const QStringList &record, qint64 firmId);
    // Stores the record as a new goods record of firm `firmId` (the
    // supplier's record is never named). Done when the portal answered a new
    // id above 0.
    static Gateway::Status importRecord(const QStringList &record, qint64 firmId,
                                        const QString &firmName);
};
