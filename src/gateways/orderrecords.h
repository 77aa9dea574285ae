#pragma once
// The order records as the order windows read and write them: field lists,
// value forms on the wire, order numbers, and the one table of header fields
// that the buyer, the seller and the consumer-order windows send.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <iterator>
#include <optional>

namespace OrderRecords {

// The stored fields of an order line, in the order a line holds them: the
// goods' name (the line's text), then its cells.
enum class LineField {
    GoodsName,    // XIMU
    Code,         // XIMU_BH
    Quantity,     // SHLI
    Price,        // JIGE
    Amount,       // JINE
    Discount,     // ZHKO
    Receivable,   // YNSH
    Packs,        // BAXI
    Loose,        // LING
    GoodsId,      // XIMU_ID
    DiscountNote, // BAZH
    PackSize,     // GESH
    GoodsNumber,  // XIMU_NO
    Category,     // LEBI
};

// How the local copy in DATA.MDB keeps a line field.
enum class LocalForm {
    Text,    // as it is
    Trimmed, // without the blanks around it
    Number,  // the number, null when the text is no number
    GoodsId, // the whole number the local rows are found by
    NotKept, // not kept locally
};

struct LineFieldInfo {
    LineField field;
    const char *name; // on the portal and in DATA.MDB
    LocalForm local;
};

// The one table of line fields: each field's name and how the local copy
// keeps it, in the order of LineField. A line's values, its save and its
// read all go by it; the order windows name a field for each of their line
// columns.
inline constexpr LineFieldInfo LineFieldTable[] = {
    {LineField::GoodsName, "XIMU", LocalForm::Text},
    {LineField::Code, "XIMU_BH", LocalForm::Text},
    {LineField::Quantity, "SHLI", LocalForm::Number},
    {LineField::Price, "JIGE", LocalForm::Number},
    {LineField::Amount, "JINE", LocalForm::Number},
    {LineField::Discount, "ZHKO", LocalForm::Number},
    {LineField::Receivable, "YNSH", LocalForm::Number},
    {LineField::Packs, "BAXI", LocalForm::Number},
    {LineField::Loose, "LING", LocalForm::Number},
    {LineField::GoodsId, "XIMU_ID", LocalForm::GoodsId},
    {LineField::DiscountNote, "BAZH", LocalForm::NotKept},
    {LineField::PackSize, "GESH", LocalForm::Number},
    {LineField::GoodsNumber, "XIMU_NO", LocalForm::Trimmed},
    {LineField::Category, "LEBI", LocalForm::Trimmed},
};
inline constexpr int LineFieldCount = int(std::size(LineFieldTable));

// Whether row i of the table names field i: a field is found by its number.
constexpr bool lineFieldsInOrder() {
    for (int i = 0; i < LineFieldCount; ++i)
        if (int(LineFieldTable[i].field) != i) return false;
    return true;
}
static_assert(lineFieldsInOrder(), "LineFieldTable lists the fields in the order of LineField");

constexpr const LineFieldInfo &lineFieldInfo(LineField field) {
    return LineFieldTable[int(field)];
}

// The field list of the line read, in cell order: the line's id, its goods,
// then the other fields in table order.
QStringList lineReadFields();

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

// The values of one order line: the goods' name as its text, the other
// fields as its cells (sub-items 1 on), in table order.
struct LineValues {
    QString key; // "12 ID", empty before the line was stored
    QString text;
    QStringList cells;
    QString cell(int subItem) const { return cells.value(subItem - 1); }
    QString value(LineField field) const;
    void setValue(LineField field, const QString &value);
    bool operator==(const LineValues &) const = default;
};
// A row of the line read (lineReadFields) as a line.
LineValues lineOfRow(const QStringList &row);
// The line fields in the saved order: the order's id, then every field in
// table order.
FieldValues lineFields(const QString &orderId, const LineValues &line);

} // namespace OrderRecords
