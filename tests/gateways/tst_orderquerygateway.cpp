// The order queries through their gateway against the emulator: which orders
// and partners each kind lists for the member, the conditions it sends, the
// typed rows, the end at a repeated order and a failed read as a value.
#include "base/session.h"
#include "emulatorfixture.h"
#include "gateways/orderquerygateway.h"
#include "gateways/portalid.h"
#include "portalsetup.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

using Gateway::Failure;
using Kind = OrderQueryGateway::Kind;

Q_DECLARE_METATYPE(OrderQueryGateway::Kind)

namespace {
const QString FieldPage = QStringLiteral("_vti_product/_vti_detail_field_s.asp");
constexpr qint64 BookWorld = 2; // the second seeded member's firm

QStringList keysOf(const QList<OrderQueryGateway::OrderRow> &rows) {
    QStringList out;
    for (const OrderQueryGateway::OrderRow &r : rows)
        out << r.key;
    return out;
}
} // namespace

class TstOrderQueryGateway : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;

    // The condition of the last read, "<" and ">" as written (the request
    // carries them as "&lt;" and "&gt;", as every value).
    QString lastCondition() const {
        const auto reads = portal_->requestsTo(FieldPage);
        if (reads.isEmpty()) return QStringLiteral("(no read)");
        return reads.last()
            .value(u"STOTHER")
            .value_or(QString())
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    }

private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("portal-client"));
        QCoreApplication::setOrganizationName(QStringLiteral("portal-client"));
    }
    void init() {
        QVERIFY2(PortalSetUp::start(portal_), qPrintable(portal_->error()));
        // The seeded orders are those of the second member's firm.
        QVERIFY(portal_->logInClient(QStringLiteral("10002"), QStringLiteral("test456")));
        testSession().OwnFirmId = BookWorld;
        portal_->clearRequests();
    }
    void cleanup() { portal_.reset(); }

    // Newest first, the member's own side only, the date range inclusive.
    void searchByKind_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("sales") << Kind::Sales << QDate(2003, 1, 1) << QDate(2003, 12, 31)
                               << "gosh_id=2 and ghrq>=#1/1/2003# and ghrq<=#12/31/2003#"
                               << QStringList{"9005 ID", "9003 ID", "9001 ID"};
        QTest::newRow("sales, bounds inclusive")
            << Kind::Sales << QDate(2003, 1, 8) << QDate(2003, 3, 3)
            << "gosh_id=2 and ghrq>=#1/8/2003# and ghrq<=#3/3/2003#"
            << QStringList{"9003 ID", "9001 ID"};
        QTest::newRow("purchase: none")
            << Kind::Purchase << QDate(2003, 1, 1) << QDate(2003, 12, 31)
            << "kehu_id=2 and ghrq>=#1/1/2003# and ghrq<=#12/31/2003#" << QStringList{};
        QTest::newRow("consumer") << Kind::Consumer << QDate(2003, 1, 1) << QDate(2003, 12, 31)
                                  << "qyxx_id=2 and dhrq>=#1/1/2003# and dhrq<=#12/31/2003#"
                                  << QStringList{"9103 ID", "9102 ID", "9101 ID"};
    }
    void searchByKind() {
        QFETCH(Kind, kind);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, condition);
        QFETCH(QStringList, keys);
        const auto orders =
            OrderQueryGateway::search(kind, BookWorld, from, to, QStringLiteral("0"), QString());
        QVERIFY(orders);
        QVERIFY(orders->complete);
        QCOMPARE(keysOf(orders->rows), keys);
        QCOMPARE(lastCondition(), condition);
    }

    // The typed cells of a row: number, date, partner and its id, the flag.
    void rowValues() {
        const auto orders = OrderQueryGateway::search(Kind::Consumer, BookWorld, QDate(2003, 3, 1),
                                                      QDate(2003, 3, 31), QStringLiteral("0"), {});
        QVERIFY(orders);
        QCOMPARE(orders->rows.size(), 1);
        const OrderQueryGateway::OrderRow &r = orders->rows.first();
        QCOMPARE(r.number, QStringLiteral("D2003319-2"));
        QVERIFY(r.date.startsWith(QStringLiteral("2003-03-19")));
        QCOMPARE(r.partner, QStringLiteral("李华"));
        QCOMPARE(r.partnerId, QStringLiteral("802"));
        QVERIFY(!r.flag); // not shipped
        QCOMPARE(PortalId::leading(r.key), 9102);
    }

    // A picked partner narrows by id, a typed one by name; quotes in the
    // typed name stay inside its term.
    void partnerNarrowing_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("picked") << "4 ID"
                                << "新华书店杭州分店"
                                << " and kehu_id=4 and kehu like '%新华书店杭州分店%'"
                                << QStringList{"9003 ID", "9001 ID"};
        QTest::newRow("typed") << "0"
                               << "南方"
                               << " and kehu like '%南方%'" << QStringList{"9005 ID"};
        QTest::newRow("quote") << "0"
                               << "x' or '1'='1"
                               << " and kehu like '%x'' or ''1''=''1%'" << QStringList{};
    }
    void partnerNarrowing() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, tail);
        QFETCH(QStringList, keys);
        const auto orders = OrderQueryGateway::search(Kind::Sales, BookWorld, QDate(2003, 1, 1),
                                                      QDate(2003, 12, 31), key, text);
        QVERIFY(orders);
        QCOMPARE(keysOf(orders->rows), keys);
        QCOMPARE(lastCondition(),
                 QStringLiteral("gosh_id=2 and ghrq>=#1/1/2003# and ghrq<=#12/31/2003#") + tail);
    }

    void partnersAndTheirOrders() {
        const auto partners = OrderQueryGateway::partners(Kind::Sales, BookWorld);
        QVERIFY(partners);
        QStringList names;
        for (const OrderQueryGateway::PartnerRow &p : partners->rows)
            names << p.key + u'=' + p.name;
        QVERIFY2(names.contains(QStringLiteral("4 ID=新华书店杭州分店")),
                 qPrintable(names.join(u',')));
        QVERIFY(names.contains(QStringLiteral("6 ID=南方图书发行公司")));
        QCOMPARE(lastCondition(), QStringLiteral("GOSH_ID=2"));

        const auto orders = OrderQueryGateway::withPartner(Kind::Sales, BookWorld, 6);
        QVERIFY(orders);
        QCOMPARE(keysOf(orders->rows), QStringList{"9005 ID"});
        QCOMPARE(lastCondition(), QStringLiteral("gosh_id=2 and kehu_id=6"));

        const auto consumers = OrderQueryGateway::partners(Kind::Consumer, BookWorld);
        QVERIFY(consumers);
        QCOMPARE(consumers->rows.size(), 2); // 王小明 ordered twice: one row
        QCOMPARE(lastCondition(), QStringLiteral("QYXX_ID=2"));
    }

    // The lists hold an order once: an answer that repeats one ends there.
    void repeatedOrderEndsTheList() {
        const auto before = OrderQueryGateway::partners(Kind::Consumer, BookWorld);
        QVERIFY(before);
        QVERIFY(before->complete);
        // A second firm named like a partner gives the view two rows with one id.
        QVERIFY(portal_->exec(
            "INSERT INTO dihu (id, dihu_no, dhrq, qyxx_id, qyxx, yhxx_id, yhxx, feyo, fhrq, hs, "
            "fh, fhfs, ximus, shlis) VALUES (9190, 'D-x', '2003-06-01', 2, 'BookWorld 音像城', "
            "801, '王小明（新）', 0, '2003-06-01', 0, 0, '', '', '')"));
        const auto after = OrderQueryGateway::partners(Kind::Consumer, BookWorld);
        QVERIFY(after);
        QStringList keys;
        for (const auto &p : after->rows)
            keys << p.key;
        QCOMPARE(keys.removeDuplicates(), 0);
        QVERIFY(!after->complete);
    }

    void unreachablePortal() {
        portal_.reset();
        QCOMPARE(OrderQueryGateway::partners(Kind::Purchase, BookWorld).failure(),
                 Failure::Transfer);
        QCOMPARE(OrderQueryGateway::withPartner(Kind::Sales, BookWorld, 4).failure(),
                 Failure::Transfer);
    }
};

QTEST_GUILESS_MAIN(TstOrderQueryGateway)
#include "tst_orderquerygateway.moc"
