/*
 * Carries orders between the order windows, the portal and the local database: it reads headers,
 * business lines and a consumer order's goods, uploads a header and each line, writes the local
 * GOHU/GOKU copy and builds the printed form's data. A header read asks for the fields HeaderCells
 * gives the side, then reads the answer by walking the same table, so the nth requested field
 * fills the nth cell of each row. Both saves check their texts with PortalText before any request
 * is built, and both go through upload, which turns the answer's rows into one id. Local database
 * errors arrive as DbError exceptions and leave as Status values, as transfer failures do.
 */
#include "gateways/ordergateway.h"

#include "base/session.h"
#include "gateways/orderarithmetic.h"
#include "gateways/portaltext.h"
#include "localdb/dberror.h"
#include "localdb/getdata.h"
#include "localdb/reportsource.h"
#include "net/gethtml.h"
#include "net/portalread.h"
#include "net/portalrequests.h"

#include <QRegularExpression>
#include <QVariant>

#include <cmath>
#include <iterator>

using Gateway::Failure;
using Gateway::Result;
using Gateway::Status;
using OrderRecords::FieldValues;
using OrderRecords::HeaderValues;
using OrderRecords::LineValues;
using OrderRecords::OrderSide;

namespace {

// A number cell for a numeric local column: its value, or null when the
// text is no number.
QVariant numeric(const QString &text) {
    const auto value = OrderArithmetic::strictNumber(text);
    if (!value) return QVariant();
    // Whole values below 9e15 go in as 64-bit integers: "12.0" gives qint64 12, while "12.5" stays
    // the double 12.5. The bound keeps the cast below 2^53, where every whole double is exact.
    if (*value == std::trunc(*value) && std::fabs(*value) < 9e15) return QVariant(qint64(*value));
    return QVariant(*value);
}

// The leading number is rounded to the nearest 32-bit whole number, halves to even. "17abc" gives
// 17 and "2.5" gives 2; a text with no leading number, or a value beyond 32 bits, gives 0.
QVariant whole(const QString &text) {
    return QVariant(
        qint64(OrderArithmetic::roundToWhole(OrderArithmetic::leadingNumber(text)).value_or(0)));
}

// The error's text becomes the failure's detail, under the LocalDb failure kind.
Status localFailure(const LocalDb::DbError &e) {
    return Status::failed(Failure::LocalDb, e.text());
}

// The cells of a stored header, in the order the header reads ask for them. A
// business order (GOHU) and a consumer order (DIHU) each read the cells their
// table has, in this order.
enum class HeaderCell {
    Id,
    Number,
    OrderDate,
    SupplierId,
    SupplierName,
    CustomerId,
    CustomerName,
    OtherCosts,
    ShipDate,
    CustomerConfirmed,
    SupplierConfirmed,
    Received,
    Shipped,
    ShipMethod,
    GoodsIds,
    Quantities,
    // Count is no cell. It sizes the table check below, and readCell ignores it.
    Count
};

struct HeaderCellInfo {
    HeaderCell cell;
    const char *business; // its field in GOHU, null when a business order has none
    const char *consumer; // its field in DIHU, null when a consumer order has none
};

// The one table of header cells: each cell's field in either table, in the
// order of HeaderCell. Both the requested field lists and the reads of the
// answer's cells go by it.
constexpr HeaderCellInfo HeaderCells[] = {
    {HeaderCell::Id, "id", "id"},
    {HeaderCell::Number, "gohu_no", "dihu_no"},
    {HeaderCell::OrderDate, "ghrq", "dhrq"},
    {HeaderCell::SupplierId, "gosh_id", "qyxx_id"},
    {HeaderCell::SupplierName, "gosh", "qyxx"},
    {HeaderCell::CustomerId, "kehu_id", "yhxx_id"},
    {HeaderCell::CustomerName, "kehu", "yhxx"},
    {HeaderCell::OtherCosts, "feyo", "feyo"},
    {HeaderCell::ShipDate, "fhrq", "fhrq"},
    {HeaderCell::CustomerConfirmed, "jhhs", nullptr},
    {HeaderCell::SupplierConfirmed, "xshs", "hs"},
    {HeaderCell::Received, "sh", nullptr},
    {HeaderCell::Shipped, "fh", "fh"},
    {HeaderCell::ShipMethod, "fhfs", "fhfs"},
    {HeaderCell::GoodsIds, nullptr, "ximus"},
    {HeaderCell::Quantities, nullptr, "shlis"},
};
// A cell added to HeaderCell without its row fails here, at compile time. The loops below walk the
// table, not the enum.
static_assert(std::size(HeaderCells) == std::size_t(HeaderCell::Count),
              "every header cell has its row in HeaderCells");

// Whether row i of the table names cell i, and each row a field of at least
// one kind of order.
constexpr bool headerCellsInOrder() {
    for (int i = 0; i < int(std::size(HeaderCells)); ++i)
        if (int(HeaderCells[i].cell) != i || (!HeaderCells[i].business && !HeaderCells[i].consumer))
            return false;
    return true;
}
// A row with no field on either side would be skipped by both walks, so its cell would never be
// read. This check rules that out, along with rows out of enum order.
static_assert(headerCellsInOrder(), "HeaderCells lists the cells in the order of HeaderCell");

const char *fieldOf(const HeaderCellInfo &info, OrderSide side) {
    // Any side other than Consumer reads the business table. Null means the side has no such
    // field, as with CustomerConfirmed on a consumer order or GoodsIds on a business order.
    return side == OrderSide::Consumer ? info.consumer : info.business;
}

// The field list of a side's header read, in cell order.
QStringList headerReadFields(OrderSide side) {
    QStringList out;
    // Each side asks for 14 of the 16 cells. Business orders lack GoodsIds and Quantities;
    // consumer orders lack CustomerConfirmed and Received.
    for (const HeaderCellInfo &info : HeaderCells)
        if (const char *field = fieldOf(info, side)) out << QString::fromLatin1(field);
    return out;
}

// Takes the text of one cell into the header.
void readCell(OrderGateway::StoredHeader &h, HeaderCell cell, const QString &text) {
    using namespace OrderArithmetic;
    switch (cell) {
    case HeaderCell::Id:
        // The id goes through the 32-bit rounding, so a cell with no leading number, or an id
        // beyond 32 bits, becomes 0.
        h.id = qint64(roundToWhole(leadingNumber(text)).value_or(0));
        return;
    case HeaderCell::Number:
        h.number = text;
        return;
    case HeaderCell::OrderDate:
        h.orderDate = OrderRecords::readDate(text);
        return;
    case HeaderCell::SupplierId:
        h.supplierId = text;
        return;
    case HeaderCell::SupplierName:
        h.supplierName = text;
        return;
    case HeaderCell::CustomerId:
        h.customerId = text;
        return;
    case HeaderCell::CustomerName:
        h.customerName = text;
        return;
    case HeaderCell::OtherCosts:
        h.otherCosts = text;
        return;
    case HeaderCell::ShipDate:
        h.shipDate = OrderRecords::readDate(text);
        return;
    case HeaderCell::CustomerConfirmed:
        h.customerConfirmed = OrderRecords::flagTicked(text);
        return;
    case HeaderCell::SupplierConfirmed:
        h.supplierConfirmed = OrderRecords::flagTicked(text);
        return;
    case HeaderCell::Received:
        h.received = OrderRecords::flagTicked(text);
        return;
    case HeaderCell::Shipped:
        h.shipped = OrderRecords::flagTicked(text);
        return;
    case HeaderCell::ShipMethod:
        h.shipMethod = text;
        return;
    case HeaderCell::GoodsIds:
        h.goodsIds = text;
        return;
    case HeaderCell::Quantities:
        h.quantities = text;
        return;
    // Count is listed only so that the switch names every enumerator.
    case HeaderCell::Count:
        return;
    }
}

// A row of a side's header read as a header: the side's cells in table order.
OrderGateway::StoredHeader headerOfRow(OrderSide side, const QStringList &row) {
    OrderGateway::StoredHeader h;
    int at = 0;
    for (const HeaderCellInfo &info : HeaderCells)
        if (fieldOf(info, side)) readCell(h, info.cell, row.value(at++));
    return h;
}

} // namespace

Result<QList<OrderGateway::StoredHeader>> OrderGateway::readHeader(OrderSide side, qint64 orderId) {
    const bool consumer = side == OrderSide::Consumer;
    // Each side's field list is built once, on first use, and shared by every later read.
    static const QStringList businessFields = headerReadFields(OrderSide::Buyer);
    static const QStringList consumerFields = headerReadFields(OrderSide::Consumer);
    const QStringList &fields = consumer ? consumerFields : businessFields;
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, consumer ? QStringLiteral("DIHU") : QStringLiteral("GOHU"),
        PortalValue::fieldList(fields), QStringLiteral("id=") + QString::number(orderId));
    QList<StoredHeader> rows;
    // Every answered row is kept, so a caller gets an empty list for an unknown order and can see
    // when more than one row came back.
    const bool read = PortalRead::rows(address, int(fields.size()), [&](const QStringList &cells) {
        rows << headerOfRow(side, cells);
    });
    // A failed read drops any headers gathered before the failure.
    if (!read) return Status::failed(Failure::Transfer);
    return rows;
}

Result<QList<LineValues>> OrderGateway::readLines(qint64 orderId) {
    static const QStringList fields = OrderRecords::lineReadFields();
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, QStringLiteral("GOKU"), PortalValue::fieldList(fields),
        QStringLiteral("gohu_id=") + QString::number(orderId), QStringLiteral("ID"));
    QList<QStringList> rows;
    if (!PortalRead::allRows(address, int(fields.size()), rows))
        return Status::failed(Failure::Transfer);
    QList<LineValues> lines;
    for (const QStringList &cells : rows)
        lines << OrderRecords::lineOfRow(cells);
    return lines;
}

// The portal answers by id, which need not be the order of the id list:
// each row takes the quantity at the position of its own id.
Result<QList<OrderGateway::ConsumerLine>>
OrderGateway::readConsumerLines(const QString &goodsIds, const QString &quantities, qint64 firmId) {
    using namespace OrderArithmetic;
    static const QRegularExpression idList(QStringLiteral("^[0-9, ]+$"));
    // goodsIds is pasted into the condition below as it stands, so only digits, commas and blanks
    // pass. Anything else, including an empty text, gives no lines and sends no request.
    if (!idList.match(goodsIds).hasMatch()) return QList<ConsumerLine>();
    // An empty quantities text gives no quantities at all, so every answered row then fails the
    // position check.
    const QStringList amounts = quantities.isEmpty() ? QStringList() : quantities.split(u',');
    QList<qint64> ids;
    for (const QString &part : goodsIds.split(u','))
        ids << (part.trimmed().isEmpty() ? -1 : part.trimmed().toLongLong());
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, QStringLiteral("XIMU"), QStringLiteral("id,ximu,jigex,"),
        QStringLiteral("id in (") + goodsIds + QStringLiteral(") and qiye_id=") +
            PortalValue::number(firmId),
        QStringLiteral("ID"));
    bool complete = true;
    QList<ConsumerLine> lines;
    const bool read = PortalRead::rows(address, 3, [&](const QStringList &c) {
        // After the first row that cannot be placed, later rows are ignored, but the read runs to
        // its end.
        if (!complete) return;
        // The answered id is looked up in the list. With ids "12,7" and quantities "3,5", the row
        // for id 7 takes "5" wherever it comes in the answer. A repeated id takes its first
        // position.
        const int at = int(ids.indexOf(PortalValue::leadingNumber(c.value(0))));
        const auto quantity = strictNumber(at >= 0 ? amounts.value(at) : QString());
        const auto price = strictNumber(c.value(2));
        if (at < 0 || at >= amounts.size() || !quantity || !price) {
            complete = false; // the rows before stay
            return;
        }
        // With quantity 3 and price 2.5, the amount is 7.5. The receivable is the amount times 1,
        // so both texts read "7.5".
        const double amount = *quantity * *price;
        // The quantity is kept as the list wrote it; it is not the number read from it.
        lines << ConsumerLine{c.value(0) + QStringLiteral(" ID"),
                              c.value(1).trimmed(),
                              amounts.at(at),
                              c.value(2),
                              numberText(amount),
                              numberText(amount * 1)};
    });
    // A transfer failure drops the lines read so far. A list cut short by an unplaced row still
    // returns as success.
    if (!read) return Status::failed(Failure::Transfer);
    return lines;
}

Result<qint64> OrderGateway::upload(const QString &address, bool *negative) {
    // *negative is reset first, so it tells only about this answer.
    if (negative) *negative = false;
    GetHtml web;
    if (!web.fetchTable(session().FetchMode, address)) return Status::failed(Failure::Transfer);
    qint64 last = 0;
    // Every row must hold a non-zero 32-bit whole number read strictly, so even after good rows
    // one bad row refuses the whole upload. The value is the last row's id: rows 15 and -3 give -3
    // and set *negative. An answer with no rows gives 0.
    while (web.GetRow()) {
        bool ok = false;
        const QString cell = web.GetRowItem(&ok);
        const auto id = OrderArithmetic::wholeNumber(cell);
        if (!ok || !id || *id == 0) return Status::failed(Failure::Refused);
        if (*id < 0 && negative) *negative = true;
        last = *id;
    }
    return last;
}

Status OrderGateway::checkTexts(OrderSide side, const HeaderValues &header,
                                const QList<LineValues> &lines) {
    // The header is judged first, then each line in list order. The first text that cannot be sent
    // decides the status.
    if (Status sendable = PortalText::check(OrderRecords::headerFields(side, header)); !sendable)
        return sendable;
    // The consumer order sends no lines.
    if (side == OrderSide::Consumer) return {};
    for (const LineValues &line : lines)
        if (Status sendable = PortalText::check(OrderRecords::lineFields(QString(), line));
            !sendable)
            return sendable;
    return {};
}

Result<qint64> OrderGateway::saveHeader(OrderSide side, const HeaderValues &header) {
    const FieldValues fields = OrderRecords::headerFields(side, header);
    // The check runs again here, so a caller that skipped checkTexts still sends nothing the
    // portal cannot keep.
    if (Status sendable = PortalText::check(fields); !sendable) return sendable;
    // The condition carries the header's order id as text, and "0" stands for a new order.
    return upload(PortalRequest::saveQuery(OrderRecords::headerTable(side),
                                           QStringLiteral("id=") + header.orderId, fields));
}

qint64 OrderGateway::lineIdOf(const QString &key) {
    // An empty key, or one that starts with anything but a digit such as " 12 ID", gives 0, and
    // saveLine then sends id=0.
    if (key.isEmpty() || !key.at(0).isDigit()) return 0;
    return PortalValue::leadingNumber(key);
}

Result<qint64> OrderGateway::saveLine(const QString &orderId, const LineValues &line) {
    // Both ids bind the row: key "12 ID" in order "345" gives "id=12 and gohu_id=345".
    const QString condition =
        QStringLiteral("id=%1 and gohu_id=%2").arg(lineIdOf(line.key)).arg(orderId);
    const FieldValues fields = OrderRecords::lineFields(orderId, line);
    if (Status sendable = PortalText::check(fields); !sendable) return sendable;
    return upload(PortalRequest::saveQuery(QStringLiteral("goku"), condition, fields));
}

Result<qint64> OrderGateway::writeLocalCopy(qint64 orderId, const HeaderValues &h,
                                            const QList<LineValues> &lines) {
    try {
        GetData db;
        LocalDb::Transaction tx(db);
        // The header is found by its portal id in R_ID. A missing header is added with R_ID set; a
        // found one is overwritten field by field, so storing one order twice keeps one row.
        auto head = db.GetGOHU(QStringLiteral("SELECT * FROM GOHU WHERE R_ID=?"), {orderId});
        if (head->recordCount() < 1) {
            head->addNew();
            head->setValue(QStringLiteral("R_ID"), orderId);
        }
        // The firm ids are text in the header but numbers here. A text with no leading number is
        // stored as 0.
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
        // The six totals texts go to these columns by position. A missing position gives an empty
        // text, which numeric stores as null.
        const char *const totals[] = {"SHLI", "JINE", "ZHKO", "YNSH", "HEJI", "SHER"};
        for (int i = 0; i < 6; ++i)
            head->setValue(QString::fromLatin1(totals[i]), numeric(h.totals.value(i)));
        head->setValue(QStringLiteral("FEYO"), numeric(h.otherCosts));
        head->update();
        // The id is read after update, and it is the value that each line's GOHU_ID points to
        // below.
        const qint64 localId = head->value(QStringLiteral("id")).toLongLong();

        for (const LineValues &line : lines) {
            const QVariant goodsId = whole(line.value(OrderRecords::LineField::GoodsId));
            // A line is found by its order and goods, so two lines with the same goods share one
            // local row, and the later one's values stay.
            auto row = db.GetGOKU(QStringLiteral("SELECT * FROM GOKU WHERE R_ID=? AND XIMU_ID=?"),
                                  {orderId, goodsId});
            if (row->recordCount() < 1) row->addNew();
            // R_ID is set on found rows too, along with the local header id.
            row->setValue(QStringLiteral("R_ID"), orderId);
            row->setValue(QStringLiteral("GOHU_ID"), localId);
            // Each line field is written in its local form. NotKept fields stay out of the copy,
            // and GoodsId reuses the value the lookup used.
            for (const OrderRecords::LineFieldInfo &f : OrderRecords::LineFieldTable) {
                const QString name = QString::fromLatin1(f.name);
                const QString text = line.value(f.field);
                switch (f.local) {
                case OrderRecords::LocalForm::Text:
                    row->setValue(name, text);
                    break;
                case OrderRecords::LocalForm::Trimmed:
                    row->setValue(name, text.trimmed());
                    break;
                case OrderRecords::LocalForm::Number:
                    row->setValue(name, numeric(text));
                    break;
                case OrderRecords::LocalForm::GoodsId:
                    row->setValue(name, goodsId);
                    break;
                case OrderRecords::LocalForm::NotKept:
                    break;
                }
            }
            row->update();
        }
        tx.commit();
        return localId;
    } catch (const LocalDb::DbError &e) {
        return localFailure(e);
    }
}

QStringList OrderGateway::firmDetails(const QString &firmId) {
    QStringList info(8);
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, QStringLiteral("QYXX"),
        QStringLiteral("qiye,dizh,yobi,dihu,lixi,khyh,yhzh,shha,"), QStringLiteral("id=") + firmId);
    PortalRead::rows(address, 8, [&](const QStringList &cells) {
        for (int i = 0; i < 8; ++i)
            info[i] = cells.value(i).isEmpty() ? QStringLiteral(" ") : cells.value(i);
    });
    return info;
}

Result<Report::DataPtr> OrderGateway::printData(qint64 orderId, const QStringList &supplier,
                                                const QStringList &customer) {
    // The firm texts are bound values of the command, never part of its text.
    static const char *const columns[] = {"GSMC", "GSDZ", "GSYB", "GSDH", "GSLX", "GSKH",
                                          "GSZH", "GSSH", "KHMC", "KHDZ", "KHYB", "KHDH",
                                          "KHLX", "KHKH", "KHZH", "KHSH"};
    QString select = QStringLiteral("SELECT GOHU.*");
    LocalDb::ShapeCommand command;
    // The 16 placeholders come first in the text. The supplier's eight details bind to them, then
    // the customer's eight, and orderId last for R_ID, so params follow the question marks in
    // order.
    for (int i = 0; i < 16; ++i) {
        select += QStringLiteral(", ? AS ") + QString::fromLatin1(columns[i]);
        command.params << (i < 8 ? supplier.value(i) : customer.value(i - 8));
    }
    command.alias = QStringLiteral("Cmd_Gohu");
    command.sql = select + QStringLiteral(" FROM GOHU WHERE R_ID=?");
    command.params << orderId;
    LocalDb::ShapeCommand lines;
    lines.alias = QStringLiteral("Cmd_goku");
    lines.sql = QStringLiteral("SELECT * FROM GOKU WHERE R_ID=?");
    lines.params = {orderId};
    // The child lines join the header's local ID through GOKU.GOHU_ID, the value writeLocalCopy
    // stored. Both levels are picked by the portal order id in R_ID.
    lines.relations = {{QStringLiteral("ID"), QStringLiteral("GOHU_ID")}};
    command.children.push_back(lines);
    try {
        GetData db;
        return LocalDb::reportData(db.GetCmdGohu(command));
    } catch (const LocalDb::DbError &e) {
        return localFailure(e);
    }
}
