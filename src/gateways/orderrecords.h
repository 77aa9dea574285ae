#pragma once
// The order records as the order windows read and write them: field lists,
// value forms on the wire, order numbers, and the one table of header fields
// that the buyer, the seller and the consumer-order windows send.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace OrderRecords {

// Field lists of the reads, in cell order.
inline const QStringList HeaderFields{"id",      "gohu_no", "ghrq", "gosh_id", "gosh",
                                      "kehu_id", "kehu",    "feyo", "fhrq",    "jhhs",
                                      "xshs",    "sh",      "fh",   "fhfs"};
inline const QStringList LineFields{"id",   "ximu_id", "ximu", "ximu_bh", "shli",
                                    "jige", "jine",    "zhko", "ynsh",    "baxi",
                                    "ling", "bazh",    "gesh", "ximu_no", "lebi"};

// "G" + year, month and day without leading zeros + "-" (G200315- for 5 January 2003).
QString newOrderNumber(const QDate &day);
// A flag cell ticks its box only when it is exactly "True".
inline bool flagTicked(const QString &cell) {
    return cell == u"True";
}
// A flag on the wire: "1" ticked, "0" not.
inline QString flagValue(bool ticked) {
    return ticked ? QStringLiteral("1") : QStringLiteral("0");
}
// Dates on the wire, one form for client and emulator whatever the locale:
// month/day/year without leading zeros ("1/5/2003").
QString wireDate(const QDate &date);
// A date cell of an answer: "yyyy-MM-dd" (as the portal stores dates, a time
// after it allowed) or the wire form; no value for anything else.
std::optional<QDate> readDate(const QString &cell);
// The key of a list row for a portal line id: "12 ID".
inline QString lineKey(qint64 id) {
    return QString::number(id) + QStringLiteral(" ID");
}

// Which window sends a header.
enum class OrderSide { Buyer, Seller, Consumer };

// What an order window shows in its header and totals, as texts and values;
// supplier and customer as the side sends them (the own firm filled in).
struct HeaderValues {
    QString orderId; // the order-number box's tag, "0" for a new order
    QString number;  // order number box
    QString supplierId, supplierName, customerId, customerName;
    QDate orderDate, shipDate;
    bool customerConfirmed = false, supplierConfirmed = false, received = false, shipped = false;
    QString shipMethod;
    QString otherCosts;
    QStringList totals; // boxes 1 to 6: quantity, amount, discount, receivable, total, tax
};

using FieldValues = QList<QPair<QString, QString>>;
// The saved table ("gohu" or "dihu") and the fields the side sends, in order.
QString headerTable(OrderSide side);
FieldValues headerFields(OrderSide side, const HeaderValues &header);

// The cells of one order line as the list shows them: the text and the
// sub-items 1 to 13 (ximu_bh, shli, jige, jine, zhko, ynsh, baxi, ling,
// ximu_id, bazh, gesh, ximu_no, lebi).
struct LineValues {
    QString key; // "12 ID", empty before the line was stored
    QString text;
    QStringList cells;
    QString cell(int subItem) const { return cells.value(subItem - 1); }
    bool operator==(const LineValues &) const = default;
};
// The line fields in the saved order (every field but id).
FieldValues lineFields(const QString &orderId, const LineValues &line);

} // namespace OrderRecords
