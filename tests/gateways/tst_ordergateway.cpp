// Orders and their lines through their gateway, against the emulator and a
// temporary DATA.MDB: the typed header and lines read, the consumer order's
// goods, the uploads and their refusals, the local copy, the order form's
// data and the goods import.
#include "base/config.h"
#include "base/session.h"
#include "diskfull.h"
#include "emulatorfixture.h"
#include "gateways/goodsimportgateway.h"
#include "gateways/ordergateway.h"
#include "localdb/getdata.h"
#include "portalsetup.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using Gateway::Failure;
using OrderRecords::OrderSide;

namespace {
// Every read goes to this page. reads() tells them apart by their STABLE field.
const QString FieldPage = QStringLiteral("_vti_product/_vti_detail_field_s.asp");
// Saves go to this page. Its stother field carries the condition naming the row being written.
const QString AddPage = QStringLiteral("_vti_product/_vti_add.asp");
// This is the order id seedOrder writes. The header read must send the condition "id=501" for it.
constexpr qint64 Order = 501;

// The header of a new purchase by the demo firm. orderId "0" goes with a save that creates the
// header and returns its id. refusalsAreValues swaps customerId for another firm's to get a
// refusal.
OrderRecords::HeaderValues newPurchase() {
    OrderRecords::HeaderValues h;
    h.orderId = QStringLiteral("0");
    h.number = QStringLiteral("G2003105-9");
    h.supplierId = QStringLiteral("2");
    h.supplierName = QStringLiteral("BookWorld 音像城");
    h.customerId = QString::number(EmulatorFixture::DemoId);
    h.customerName = DemoMember::firmName();
    h.orderDate = QDate(2003, 1, 5);
    h.shipDate = QDate(2003, 1, 9);
    h.otherCosts = QStringLiteral("0");
    // The six totals are written into the local copy. saveAndLocalCopy reads 250 back from its
    // JINE column.
    h.totals = {"10", "250", "1", "250", "250", "32.5"};
    return h;
}

// A line whose 13 cells follow the order list's sub-items: cell 9 is the goods id 37. An empty key
// saves a new line; passing lineKey(id) names a stored line, so saving it again rewrites that
// line.
OrderRecords::LineValues moonLine(const QString &key = QString()) {
    OrderRecords::LineValues line;
    line.key = key;
    line.text = QStringLiteral("月亮代表我的心");
    line.cells = {"M001", "10", "25", "250", "1",       "250",     "0",
                  "10",   "37", "",   "50",  "CD-0001", "流行音乐"};
    return line;
}

// Runs the query on the local database and returns the first column of its first row as a number.
// It is used for counts and for the stored JINE value.
qint64 localCount(const QString &sql, const QVariantList &params) {
    GetData db;
    return db.GetGOHU(sql, params)->value(0).toLongLong();
}
} // namespace

class TstOrderGateway : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    // Resetting this takes the portal away, which is how unreachablePortalIsATransferFailure gets
    // Transfer failures.
    std::unique_ptr<EmulatorFixture> portal_;

    // Seeds header 501 and its two lines. The date is a parameter so a test can store text that is
    // no date.
    void seedOrder(const QString &orderDate = QStringLiteral("2003-01-05")) const {
        QVERIFY(portal_->exec(
            "INSERT INTO gohu (id, gohu_no, ghrq, gosh_id, gosh, kehu_id, kehu, feyo, fhrq, "
            "jhhs, xshs, sh, fh, fhfs) VALUES (?, 'G2003105-7', ?, 2, 'BookWorld 音像城', 1, "
            "'凯瑞达演示书店', 5, '2003-01-09', 1, 0, 1, 0, '快件')",
            {Order, orderDate}));
        // The lines go in as 702, then 701, so a read that returns 701 first orders by id, not by
        // insert order. ximu_id is id - 664: 701 gives goods 37, 702 gives goods 38. The name is
        // padded with spaces that the read must trim.
        for (int id : {702, 701})
            QVERIFY(portal_->exec(
                "INSERT INTO goku (id, gohu_id, ximu_id, ximu, ximu_bh, shli, jige, jine, zhko, "
                "ynsh, baxi, ling, bazh, gesh, ximu_no, lebi) VALUES (?, ?, ?, ' 月亮代表我的心 ', "
                "'M001', 10, 25, 250, 1, 250, 0, 10, 'note', 50, 'CD-0001', '流行音乐')",
                {id, Order, id - 664}));
    }
    // Keeps the field-page reads of one table. A request without STABLE counts as an empty name
    // and matches no table.
    QList<RequestLogEntry> reads(const QString &table) const {
        QList<RequestLogEntry> out;
        for (const RequestLogEntry &e : portal_->requestsTo(FieldPage))
            if (e.value(u"STABLE").value_or(QString()) == table) out << e;
        return out;
    }

private slots:
    void initTestCase() {
        // Installed once per run; tests then switch it with DiskFull::set.
        DiskFull::install();
        QCoreApplication::setApplicationName(QStringLiteral("portal-client"));
        QCoreApplication::setOrganizationName(QStringLiteral("portal-client"));
    }
    void init() {
        // A fresh program directory and emulator for each test. On failure, the emulator's error
        // is printed.
        QVERIFY2(PortalSetUp::start(program_, portal_), qPrintable(portal_->error()));
        QVERIFY(DemoMember::logIn(*portal_));
        // Clearing after the log-in means reads() counts only the test's own requests.
        portal_->clearRequests();
    }
    void cleanup() {
        // Lifting the disk-full state first means the next test's writes are not refused.
        DiskFull::set(DiskFull::Files::None);
        portal_.reset();
        program_.reset();
    }

    // The header's cells as typed values; the lines in id order, each cell at
    // the sub-item the order list shows it in.
    void readsHeaderAndLines() {
        seedOrder();
        const auto header = OrderGateway::readHeader(OrderSide::Buyer, Order);
        QVERIFY(header);
        QCOMPARE(header->size(), 1);
        const OrderGateway::StoredHeader &h = header->first();
        QCOMPARE(h.id, Order);
        QCOMPARE(h.number, QStringLiteral("G2003105-7"));
        QCOMPARE(h.orderDate, std::optional<QDate>(QDate(2003, 1, 5)));
        QCOMPARE(h.shipDate, std::optional<QDate>(QDate(2003, 1, 9)));
        QCOMPARE(h.supplierId, QStringLiteral("2"));
        QCOMPARE(h.customerName, DemoMember::firmName());
        // The seeded feyo of 5 comes back as other costs.
        QCOMPARE(h.otherCosts.toDouble(), 5.0);
        // Of the four flag columns, sh and jhhs are 1 and fh and xshs are 0. They must come back
        // as these two true and two false flags.
        QVERIFY(h.customerConfirmed && h.received);
        QVERIFY(!h.supplierConfirmed && !h.shipped);
        QCOMPARE(h.shipMethod, QStringLiteral("快件"));
        QCOMPARE(reads(QStringLiteral("GOHU")).size(), 1);
        QCOMPARE(reads(QStringLiteral("GOHU")).first().value(u"STOTHER"),
                 std::optional<QString>(QStringLiteral("id=501")));

        const auto lines = OrderGateway::readLines(Order);
        QVERIFY(lines);
        QCOMPARE(lines->size(), 2);
        // Keys are the line id followed by " ID".
        QCOMPARE(lines->at(0).key, QStringLiteral("701 ID"));
        QCOMPARE(lines->at(1).key, QStringLiteral("702 ID"));
        const OrderRecords::LineValues &line = lines->first();
        QCOMPARE(line.text, QStringLiteral("月亮代表我的心"));
        QCOMPARE(line.cells.size(), 13);
        QCOMPARE(line.cell(1), QStringLiteral("M001"));
        QCOMPARE(line.cell(2).toDouble(), 10.0);
        QCOMPARE(line.cell(9), QStringLiteral("37"));
        QCOMPARE(line.cell(10), QStringLiteral("note"));
        QCOMPARE(line.cell(12), QStringLiteral("CD-0001"));
        QCOMPARE(line.cell(13), QStringLiteral("流行音乐"));
        QCOMPARE(reads(QStringLiteral("GOKU")).first().value(u"STOTHER"),
                 std::optional<QString>(QStringLiteral("gohu_id=501")));
    }

    // A date cell that is no date gives no date, the other cells still read;
    // an unknown order is an empty answer, not a failure.
    void unreadableDateAndUnknownOrder() {
        seedOrder(QStringLiteral("soon"));
        const auto header = OrderGateway::readHeader(OrderSide::Buyer, Order);
        QVERIFY(header);
        // The date "soon" gives no order date, yet the number on the same row still reads.
        QVERIFY(!header->first().orderDate);
        QCOMPARE(header->first().number, QStringLiteral("G2003105-7"));
        // 4242 was never seeded: a successful read with an empty list.
        const auto none = OrderGateway::readHeader(OrderSide::Buyer, 4242);
        QVERIFY(none);
        QVERIFY(none->isEmpty());
    }

    void unreachablePortalIsATransferFailure() {
        // With the emulator gone, both reads and the save report Transfer rather than an empty
        // result.
        portal_.reset();
        QCOMPARE(OrderGateway::readHeader(OrderSide::Seller, Order).failure(), Failure::Transfer);
        QCOMPARE(OrderGateway::readLines(Order).failure(), Failure::Transfer);
        QCOMPARE(OrderGateway::saveHeader(OrderSide::Buyer, newPurchase()).failure(),
                 Failure::Transfer);
    }

    // The seeded consumer order 9101 of firm 2: goods 37 and 38.
    void consumerHeaderAndGoods_data() {
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("quantities");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<bool>("sent");
        // The portal answers by id: each row takes the quantity of its own id.
        QTest::newRow("answer order differs")
            << "38,37"
            << "1,2" << QStringList{"37 ID", "38 ID"} << QStringList{"2", "1"} << true;
        QTest::newRow("blanks in the list")
            << "37, 38"
            << "3,4" << QStringList{"37 ID", "38 ID"} << QStringList{"3", "4"} << true;
        // Goods without a quantity end the list; the rows before stay.
        QTest::newRow("quantity missing")
            << "37,38"
            << "5" << QStringList{"37 ID"} << QStringList{"5"} << true;
        // The first quantity is not a number, so no row is kept, although the read was sent.
        QTest::newRow("quantity no number") << "37,38"
                                            << "x,1" << QStringList{} << QStringList{} << true;
        // Goods of another firm are not read at all.
        QTest::newRow("another firm's goods")
            << "1,37"
            << "9,2" << QStringList{"37 ID"} << QStringList{"2"} << true;
        // An id list that is no list of numbers sends nothing.
        QTest::newRow("condition text") << "37) or (1=1"
                                        << "1" << QStringList{} << QStringList{} << false;
        // An empty id list sends no read and is still a successful, empty result.
        QTest::newRow("empty") << ""
                               << "" << QStringList{} << QStringList{} << false;
    }
    void consumerHeaderAndGoods() {
        QFETCH(QString, ids);
        QFETCH(QString, quantities);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, taken);
        QFETCH(bool, sent);
        // Consumer order 9101 belongs to the second member's firm, so this test logs in as that
        // member.
        QVERIFY(portal_->logInClient(QStringLiteral("10002"), QStringLiteral("test456")));
        const auto header = OrderGateway::readHeader(OrderSide::Consumer, 9101);
        QVERIFY(header);
        QCOMPARE(header->size(), 1);
        QCOMPARE(header->first().goodsIds, QStringLiteral("37,38"));
        QCOMPARE(header->first().quantities, QStringLiteral("2,1"));
        QCOMPARE(header->first().customerName, QStringLiteral("王小明"));
        QVERIFY(header->first().supplierConfirmed && header->first().shipped);
        QCOMPARE(reads(QStringLiteral("DIHU")).size(), 1);

        // The last argument is firm 2, whose goods are 37 and 38; goods 1 of another firm is left
        // out.
        const auto lines = OrderGateway::readConsumerLines(ids, quantities, 2);
        QVERIFY(lines);
        QStringList gotKeys, gotQuantities;
        for (const OrderGateway::ConsumerLine &l : lines.value()) {
            gotKeys << l.key;
            gotQuantities << l.quantity;
        }
        QCOMPARE(gotKeys, keys);
        QCOMPARE(gotQuantities, taken);
        // One goods read per call when the list is usable, none when it is rejected before
        // sending.
        QCOMPARE(reads(QStringLiteral("XIMU")).size(), sent ? 1 : 0);
        if (!lines->isEmpty()) {
            const OrderGateway::ConsumerLine &first = lines->first();
            QCOMPARE(first.goods, QStringLiteral("月亮代表我的心"));
            // The amount is quantity times price, and the receivable equals it.
            QCOMPARE(first.amount.toDouble(), first.quantity.toDouble() * first.price.toDouble());
            QCOMPARE(first.receivable, first.amount);
        }
    }

    // A new order: the header gets its id, the line its own; the local copy
    // keeps one header and one row per goods however often it is written.
    void saveAndLocalCopy() {
        OrderRecords::HeaderValues h = newPurchase();
        const auto id = OrderGateway::saveHeader(OrderSide::Buyer, h);
        QVERIFY(id);
        QVERIFY(id.value() > 0);
        // The stored header carries the demo firm as customer, as newPurchase set it.
        QCOMPARE(portal_->scalar("SELECT kehu_id FROM gohu WHERE id=?", {id.value()}).toInt(),
                 EmulatorFixture::DemoId);
        // The lines are saved under the new header's id.
        h.orderId = QString::number(id.value());
        const auto line = OrderGateway::saveLine(h.orderId, moonLine());
        QVERIFY(line);
        QVERIFY(line.value() > 0);
        QCOMPARE(
            portal_->countRows(QStringLiteral("goku"), QStringLiteral("gohu_id=?"), {id.value()}),
            1);
        // Saving the stored line again names it: no second line.
        QVERIFY(OrderGateway::saveLine(h.orderId, moonLine(OrderRecords::lineKey(line.value()))));
        QCOMPARE(
            portal_->countRows(QStringLiteral("goku"), QStringLiteral("gohu_id=?"), {id.value()}),
            1);
        const auto adds = portal_->requestsTo(AddPage);
        // The update's condition names both the line and its order, for example "id=12 and
        // gohu_id=7".
        QCOMPARE(adds.last().value(u"stother"),
                 std::optional<QString>(
                     QStringLiteral("id=%1 and gohu_id=%2").arg(line.value()).arg(id.value())));

        // Writing the copy twice must leave one header row and one GOKU row for goods 37, the id
        // in moonLine's cell 9.
        for (int round = 0; round < 2; ++round) {
            const auto local = OrderGateway::writeLocalCopy(id.value(), h, {moonLine()});
            QVERIFY(local);
            QVERIFY(local.value() > 0);
        }
        QCOMPARE(localCount(QStringLiteral("SELECT count(*) FROM GOHU WHERE R_ID=?"), {id.value()}),
                 1);
        QCOMPARE(localCount(QStringLiteral("SELECT count(*) FROM GOKU WHERE R_ID=? AND XIMU_ID=37"),
                            {id.value()}),
                 1);
        QCOMPARE(localCount(QStringLiteral("SELECT JINE FROM GOHU WHERE R_ID=?"), {id.value()}),
                 250);

        // The order form: both firms' details as fields, the lines below.
        const QStringList supplier = OrderGateway::firmDetails(QStringLiteral("2"));
        QCOMPARE(supplier.size(), 8);
        QCOMPARE(supplier.first(), QStringLiteral("BookWorld 音像城"));
        // The apostrophe in the customer's name must reach the khmc field intact.
        const QStringList customer{"客户'名", "", "", "", "", "", "", ""};
        const auto data = OrderGateway::printData(id.value(), supplier, customer);
        QVERIFY(data);
        const Report::DataPtr top = data.value();
        QCOMPARE(top->rowCount(), 1);
        QCOMPARE(top->value(0, top->fieldIndex(QStringLiteral("GSMC"))).toString(),
                 supplier.first());
        QCOMPARE(top->value(0, top->fieldIndex(QStringLiteral("khmc"))).toString(),
                 QStringLiteral("客户'名"));
        // The order's lines are a child chapter of the single top row.
        const auto lines = top->chapter(0, QStringLiteral("Cmd_goku"));
        QVERIFY(lines);
        QCOMPARE(lines->rowCount(), 1);
        QCOMPARE(lines->value(0, lines->fieldIndex(QStringLiteral("XIMU"))).toString(),
                 QStringLiteral("月亮代表我的心"));
    }

    // The portal refuses an order of another firm and a line of an order
    // that is not the member's; neither is stored.
    void refusalsAreValues() {
        OrderRecords::HeaderValues h = newPurchase();
        h.customerId = QStringLiteral("3");
        // Customer 3 is not the logged-in firm: the portal refuses, and no header with this number
        // is stored.
        QCOMPARE(OrderGateway::saveHeader(OrderSide::Buyer, h).failure(), Failure::Refused);
        QCOMPARE(
            portal_->countRows(QStringLiteral("gohu"), QStringLiteral("gohu_no=?"), {h.number}), 0);
        // Order 9002 is not the member's, so the line is refused and none is stored under it.
        QCOMPARE(OrderGateway::saveLine(QStringLiteral("9002"), moonLine()).failure(),
                 Failure::Refused);
        QCOMPARE(portal_->countRows(QStringLiteral("goku"), QStringLiteral("gohu_id=9002")), 0);
    }

    // A database that refuses the write keeps nothing and says why.
    void localCopyRefusedKeepsNothing() {
        // Every file refuses writes, so the local copy fails.
        DiskFull::set(DiskFull::Files::All);
        const auto local = OrderGateway::writeLocalCopy(77, newPurchase(), {moonLine()});
        QVERIFY(!local);
        QCOMPARE(local.failure(), Failure::LocalDb);
        // The detail must be a number, a colon and a message.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+: .+"))
                     .match(local.status().detail())
                     .hasMatch(),
                 qPrintable(local.status().detail()));
        // Writes are allowed again so the count can be read. Zero rows means nothing of the failed
        // write was kept.
        DiskFull::set(DiskFull::Files::None);
        QCOMPARE(localCount(QStringLiteral("SELECT count(*) FROM GOHU WHERE R_ID=77"), {}), 0);
    }

    // The supplier's record becomes a new record of the member's own firm.
    void goodsImport() {
        // Record 37 is firm 2's goods: 13 fields, field 0 the goods number and field 1 the name.
        const auto record = GoodsImportGateway::fetchRecord(37);
        QVERIFY(record);
        QCOMPARE(record->size(), 13);
        QCOMPARE(record->at(1), QStringLiteral("月亮代表我的心"));
        QVERIFY(GoodsImportGateway::importRecord(record.value(), EmulatorFixture::DemoId,
                                                 DemoMember::firmName()));
        QCOMPARE(portal_->countRows(QStringLiteral("ximu"), QStringLiteral("qiye_id=? AND ximu=?"),
                                    {EmulatorFixture::DemoId, record->at(1)}),
                 1);
        // The import adds a copy under firm 1 and leaves the supplier's record with firm 2.
        QCOMPARE(portal_->scalar("SELECT qiye_id FROM ximu WHERE id=37").toInt(), 2);
        // id=0 in the condition goes with a save that adds a new record for firm 1.
        QCOMPARE(portal_->requestsTo(AddPage).last().value(u"stother").value_or(QString()),
                 QStringLiteral("id=0 and qiye_id=1"));

        // The copy is found by name and goods number, for its own firm only.
        const auto held = GoodsImportGateway::heldCopy(record.value(), EmulatorFixture::DemoId);
        QVERIFY(held);
        QCOMPARE(held.value(),
                 portal_->scalar("SELECT id FROM ximu WHERE qiye_id=1 AND ximu=?", {record->at(1)})
                     .toLongLong());
        QCOMPARE(GoodsImportGateway::heldCopy(record.value(), 3).value(), qint64(0));
        QStringList otherNumber = record.value();
        otherNumber[0] = QStringLiteral("CD-9999");
        QCOMPARE(GoodsImportGateway::heldCopy(otherNumber, EmulatorFixture::DemoId).value(),
                 qint64(0));
        // A quote in the name is part of the name, not of the condition.
        QStringList quoted = record.value();
        // A quote-laden name is matched as text and finds nothing. A name with an apostrophe can
        // be imported and then found again.
        quoted[1] = QStringLiteral("x' or ximu<>'");
        QCOMPARE(GoodsImportGateway::heldCopy(quoted, EmulatorFixture::DemoId).value(), qint64(0));
        quoted[1] = QStringLiteral("O'Neil 精选");
        QVERIFY(GoodsImportGateway::importRecord(quoted, EmulatorFixture::DemoId,
                                                 DemoMember::firmName()));
        QCOMPARE(GoodsImportGateway::heldCopy(quoted, EmulatorFixture::DemoId).value(),
                 portal_->scalar("SELECT id FROM ximu WHERE ximu=?", {quoted[1]}).toLongLong());
        // Without the portal the copy cannot be looked for.
        const QString portal = Config::WebRoot;
        // Port 9 on the loopback address gives an unreachable portal. WebRoot is restored before
        // the check, so a failing compare cannot leave later tests pointed at it.
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:9/");
        const auto unreachable = GoodsImportGateway::heldCopy(record.value(), 1);
        Config::WebRoot = portal;
        QCOMPARE(unreachable.failure(), Failure::Transfer);

        // An unknown record id is refused rather than read as empty.
        QCOMPARE(GoodsImportGateway::fetchRecord(987654).failure(), Failure::Refused);
        // The session's firm is 1: a record for firm 3 is refused.
        QVERIFY(!GoodsImportGateway::importRecord(record.value(), 3, QStringLiteral("别家")));
        // The refused import stored nothing for firm 3.
        QCOMPARE(portal_->countRows(QStringLiteral("ximu"), QStringLiteral("qiye_id=3 AND ximu=?"),
                                    {record->at(1)}),
                 0);
    }
};

QTEST_GUILESS_MAIN(TstOrderGateway)
#include "tst_ordergateway.moc"
