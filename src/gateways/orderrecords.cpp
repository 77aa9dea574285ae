/*
 * Turns the order windows' header and line values into the field lists saved on the portal, and
 * rows read back from it into line values. headerFields walks the Fields table, keeps the rows
 * whose side mask holds the window's bit, and takes each value through valueOf. Lines go by
 * LineFieldTable, and lineReadFields gives the column order that lineOfRow expects of a row. Dates
 * go out as month/day/year and are read back in that form or as yyyy-MM-dd.
 */
#include "gateways/orderrecords.h"

#include "gateways/orderarithmetic.h"

namespace OrderRecords {
namespace {

// Where a sent header field takes its value.
enum class Source {
    SupplierId,
    SupplierName,
    CustomerId,
    CustomerName,
    Number,
    OrderDate,
    ShipDate,
    CustomerConfirmed,
    SupplierConfirmed,
    Received,
    Shipped,
    ShipMethod,
    Total1,
    Total2,
    Total3,
    Total4,
    Total5,
    Total6,
    OtherCosts
};

// Bits of HeaderField::sides: one row can be sent by several sides, so B | S marks a field both
// the buyer and the seller send.
enum Sides { B = 1, S = 2, C = 4 };

struct HeaderField {
    const char *name;
    Source source;
    int sides;
};

// The one table of header fields, in the order they are sent; each side
// sends the rows marked for it.
constexpr HeaderField Fields[] = {
    {"GOSH_ID", Source::SupplierId, B | S},
    {"GOSH", Source::SupplierName, B | S},
    {"KEHU_ID", Source::CustomerId, B | S},
    {"KEHU", Source::CustomerName, B | S},
    {"GOHU_NO", Source::Number, B | S},
    {"DIHU_NO", Source::Number, C},
    {"GHRQ", Source::OrderDate, B | S},
    {"DHRQ", Source::OrderDate, C},
    {"JHHS", Source::CustomerConfirmed, B},
    {"FHRQ", Source::ShipDate, S | C},
    {"SH", Source::Received, B},
    {"XSHS", Source::SupplierConfirmed, S},
    {"HS", Source::SupplierConfirmed, C},
    {"FH", Source::Shipped, S | C},
    {"FHFS", Source::ShipMethod, S | C},
    {"SHLI", Source::Total1, B | S | C},
    {"JINE", Source::Total2, B | S | C},
    {"ZHKO", Source::Total3, B | S | C},
    {"YNSH", Source::Total4, B | S | C},
    {"FEYO", Source::OtherCosts, S | C},
    {"HEJI", Source::Total5, B | S | C},
    {"SHER", Source::Total6, B | S | C},
};

int sideBit(OrderSide side) {
    switch (side) {
    case OrderSide::Buyer:
        return B;
    case OrderSide::Seller:
        return S;
    case OrderSide::Consumer:
        return C;
    }
    // Reached only for a value outside the enum; a zero bit matches no row, so headerFields then
    // sends nothing.
    return 0;
}

// The numeric value of a totals box: its leading number as plain decimal text.
QString totalValue(const HeaderValues &h, int box) {
    // box counts from 1; a box missing from totals reads as empty text before the number is taken
    // from it.
    return OrderArithmetic::numberText(OrderArithmetic::leadingNumber(h.totals.value(box - 1)));
}

QString valueOf(Source source, const HeaderValues &h) {
    switch (source) {
    case Source::SupplierId:
        return h.supplierId;
    case Source::SupplierName:
        return h.supplierName;
    case Source::CustomerId:
        return h.customerId;
    case Source::CustomerName:
        return h.customerName;
    case Source::Number:
        return h.number.trimmed();
    case Source::OrderDate:
        return wireDate(h.orderDate);
    case Source::ShipDate:
        return wireDate(h.shipDate);
    case Source::CustomerConfirmed:
        return flagValue(h.customerConfirmed);
    case Source::SupplierConfirmed:
        return flagValue(h.supplierConfirmed);
    case Source::Received:
        return flagValue(h.received);
    case Source::Shipped:
        return flagValue(h.shipped);
    case Source::ShipMethod:
        return h.shipMethod;
    case Source::Total1:
        return totalValue(h, 1);
    case Source::Total2:
        return totalValue(h, 2);
    case Source::Total3:
        return totalValue(h, 3);
    case Source::Total4:
        return totalValue(h, 4);
    case Source::Total5:
        return totalValue(h, 5);
    case Source::Total6:
        return totalValue(h, 6);
    case Source::OtherCosts:
        return h.otherCosts.trimmed();
    }
    return QString();
}

} // namespace

QString newOrderNumber(const QDate &day) {
    // No zero padding: 5 January 2003 gives "G200315-".
    return QStringLiteral("G%1%2%3-").arg(day.year()).arg(day.month()).arg(day.day());
}

QString wireDate(const QDate &date) {
    // No leading zeros, so 5 January 2003 goes out as "1/5/2003".
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

std::optional<QDate> readDate(const QString &cell) {
    const QString t = cell.trimmed();
    // Only the first ten characters are parsed as a date; a shorter text fails here and falls
    // through to the wire form.
    QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    // The date must end there or be followed by a blank or a 'T' time, so "2003-01-05 00:00:00"
    // gives 5 January 2003.
    if (d.isValid() && (t.size() == 10 || t.at(10) == u' ' || t.at(10) == u'T')) return d;
    // Otherwise the whole trimmed text must be in the wire form.
    d = QDate::fromString(t, QStringLiteral("M/d/yyyy"));
    if (d.isValid()) return d;
    return std::nullopt;
}

QString headerTable(OrderSide side) {
    return side == OrderSide::Consumer ? QStringLiteral("dihu") : QStringLiteral("gohu");
}

FieldValues headerFields(OrderSide side, const HeaderValues &header) {
    FieldValues out;
    const int bit = sideBit(side);
    for (const HeaderField &f : Fields) {
        // Rows are kept in table order, so the sent fields come out in that order.
        if (f.sides & bit) out.append({QString::fromLatin1(f.name), valueOf(f.source, header)});
    }
    return out;
}

QStringList lineReadFields() {
    QStringList out{QStringLiteral("id"),
                    QString::fromLatin1(lineFieldInfo(LineField::GoodsId).name).toLower()};
    for (const LineFieldInfo &f : LineFieldTable)
        if (f.field != LineField::GoodsId) out << QString::fromLatin1(f.name).toLower();
    return out;
}

QString LineValues::value(LineField field) const {
    // GoodsName is field 0, so field n is cell(n), that is cells[n - 1].
    return field == LineField::GoodsName ? text : cell(int(field));
}

void LineValues::setValue(LineField field, const QString &value) {
    if (field == LineField::GoodsName) {
        text = value;
        return;
    }
    const int at = int(field) - 1;
    // Grows cells with empty texts as needed: setting Category (13) on an empty line makes 13
    // cells.
    if (cells.size() <= at) cells.resize(at + 1);
    cells[at] = value;
}

LineValues lineOfRow(const QStringList &row) {
    // Built once, on the first call.
    static const QStringList read = lineReadFields();
    LineValues line;
    line.key = row.value(0) + QStringLiteral(" ID");
    for (const LineFieldInfo &f : LineFieldTable)
        line.setValue(f.field, row.value(read.indexOf(QString::fromLatin1(f.name).toLower())));
    line.text = line.text.trimmed();
    return line;
}

FieldValues lineFields(const QString &orderId, const LineValues &line) {
    // The order id comes first, then the line's fields.
    FieldValues out{{QStringLiteral("GOHU_ID"), orderId}};
    for (const LineFieldInfo &f : LineFieldTable)
        out.append({QString::fromLatin1(f.name), line.value(f.field)});
    return out;
}

} // namespace OrderRecords
