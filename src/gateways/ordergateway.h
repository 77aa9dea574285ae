#pragma once
// Orders and their lines: the header and line reads of the portal, the
// uploads of a header and its lines, the local copy of a business order in
// DATA.MDB and the data of the printed order form. Shows nothing: every
// failure comes back as a value.
#include "base/reportdata.h"
#include "gateways/orderrecords.h"
#include "gateways/result.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class OrderGateway {
public:
    // One header row as the portal stores it. Ids of the firms stay as the
    // portal wrote them: the windows keep and send them back as text.
    struct StoredHeader {
        qint64 id = 0; // the order's portal id, 0 when the cell holds none
        QString number;
        std::optional<QDate> orderDate; // none when the cell is no date
        QString supplierId, supplierName, customerId, customerName;
        QString otherCosts;
        std::optional<QDate> shipDate;
        bool customerConfirmed = false, supplierConfirmed = false, received = false,
             shipped = false;
        QString shipMethod;
        // A consumer order's goods ids and quantities, both comma separated.
        QString goodsIds, quantities;
        bool operator==(const StoredHeader &) const = default;
    };

    // One goods row of a consumer order: the firm's goods at today's price.
    struct ConsumerLine {
        QString key; // "12 ID"
        QString goods, quantity, price, amount, receivable;
    };

    // The header of order `orderId` of a side's table, every row of the
    // answer in order (one for a stored order, none for an unknown one).
    static Gateway::Result<QList<StoredHeader>> readHeader(OrderRecords::OrderSide side,
                                                           qint64 orderId);
    // The lines of business order `orderId`, read in full, in id order.
    static Gateway::Result<QList<OrderRecords::LineValues>> readLines(qint64 orderId);
    // The goods of a consumer order: each goods id of `goodsIds` that firm
    // `firmId` sells, with the quantity at the position of its id in
    // `quantities`. Goods that cannot be placed (an id not in the list, no
    // quantity, a price or quantity that is no number) end the list; an id
    // list that is no list of numbers gives no goods and sends nothing.
    static Gateway::Result<QList<ConsumerLine>>
    readConsumerLines(const QString &goodsIds, const QString &quantities, qint64 firmId);

    // Ok when the header and every line can go to the portal as they are;
    // otherwise Unsendable naming the first parameter that cannot ("GOHU_NO",
    // "FHFS", a line's "XIMU" ...). A save stores the header, then the lines,
    // then a local copy: a window checks the whole order before any of them.
    static Gateway::Status checkTexts(OrderRecords::OrderSide side,
                                      const OrderRecords::HeaderValues &header,
                                      const QList<OrderRecords::LineValues> &lines);
    // Stores a header under its order id ("0": a new order). The value is the
    // id the portal answered (0 when its answer held no row); Refused when a
    // row answered 0 or no number.
    static Gateway::Result<qint64> saveHeader(OrderRecords::OrderSide side,
                                              const OrderRecords::HeaderValues &header);
    // Stores a line of order `orderId` under the line id of its key. Either
    // save sends nothing (Unsendable) for a text the portal cannot keep.
    static Gateway::Result<qint64> saveLine(const QString &orderId,
                                            const OrderRecords::LineValues &line);

    // Writes the local copy of business order `orderId` stored on the portal:
    // one GOHU row found by its portal id, one GOKU row per goods, all in one
    // transaction (nothing kept when the database refuses). The value is the
    // local header id; a LocalDb failure's detail is the error as
    // "number: description".
    static Gateway::Result<qint64> writeLocalCopy(qint64 orderId,
                                                  const OrderRecords::HeaderValues &header,
                                                  const QList<OrderRecords::LineValues> &lines);

    // The eight details of a firm for the order form (name, address, postcode,
    // phone, contact, bank, account, tax number); a detail the portal left
    // empty, or could not give, is one blank.
    static QStringList firmDetails(const QString &firmId);
    // The data of the order form of business order `orderId`: its local header
    // with both firms' details as fields, its local lines as child level.
    static Gateway::Result<Report::DataPtr> printData(qint64 orderId, const QStringList &supplier,
                                                      const QStringList &customer);

    // The line id a list key names: "12 ID" gives 12; 0 when the key does not
    // start with a digit.
    static qint64 lineIdOf(const QString &key);

    // Sends a save request and reads its answer: the last non-zero id of the
    // answer's rows. Refused when a row answered 0 or no number; `negative`
    // tells whether any row answered an id below 0.
    static Gateway::Result<qint64> upload(const QString &address, bool *negative = nullptr);
};
