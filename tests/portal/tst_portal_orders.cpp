// The order tables of the emulator: a business order belongs to its buyer and
// its seller, its lines to the firms of their order, and the partner views
// list each partner once.
#include "emulatorfixture.h"
#include "testenv.h"

#include <QtTest>

namespace {
using Params = QList<QPair<QString, QString>>;

// Saves a gohu record through the add page with structure 36. The condition "id=0" inserts, and
// "id=N" updates order N. Returns the answer's first cell, which is the record id on success or
// "0" on refusal, or an empty string when no table came back. GHRQ "1/5/2003" is read back as
// 2003-01-05, and JHHS "1" and SH "0" as True and False.
QString saveOrder(EmulatorFixture &portal, const QString &condition, qint64 buyer, qint64 seller) {
    const Params params{{"stable", "gohu"},
                        {"structn", "36"},
                        {"stother", condition},
                        {"GOSH_ID", QString::number(seller)},
                        {"GOSH", "供商"},
                        {"KEHU_ID", QString::number(buyer)},
                        {"KEHU", "客户"},
                        {"GOHU_NO", "G2003105-1"},
                        {"GHRQ", "1/5/2003"},
                        {"JHHS", "1"},
                        {"SH", "0"}};
    const auto rows = EmulatorFixture::table(
        portal.get("_vti_product/_vti_add.asp?" + EmulatorFixture::query(params)).text());
    return rows && !rows->isEmpty() ? rows->first().value(0) : QString();
}

// Saves one goku line of an order under the condition "id=<lineId> and gohu_id=<orderId>". A
// lineId of 0 inserts, and an existing id updates that line. The answer is read the same way as in
// saveOrder.
QString saveLine(EmulatorFixture &portal, qint64 lineId, const QString &orderId) {
    const Params params{
        {"stable", "goku"},
        {"structn", "17"},
        {"stother", QStringLiteral("id=%1 and gohu_id=%2").arg(lineId).arg(orderId)},
        {"GOHU_ID", orderId},
        {"XIMU", "商品"},
        {"SHLI", "3"},
        {"XIMU_ID", "7"}};
    const auto rows = EmulatorFixture::table(
        portal.get("_vti_product/_vti_add.asp?" + EmulatorFixture::query(params)).text());
    return rows && !rows->isEmpty() ? rows->first().value(0) : QString();
}
} // namespace

class TestPortalOrders : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before any test builds its EmulatorFixture.
    void initTestCase() { TestEnv::init(); }

    void buyerAndSellerWriteTheOrder() {
        EmulatorFixture portal;
        QVERIFY(portal.isRunning());
        const qint64 seller = portal.addMember("20001", "pw20001", "卖方");
        const qint64 other = portal.addMember("20002", "pw20002", "他方");
        // Logs in as the demo member, who is then the buyer of the order saved next.
        QCOMPARE(portal.login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword),
                 qint64(EmulatorFixture::DemoId));
        const QString orderId = saveOrder(portal, "id=0", EmulatorFixture::DemoId, seller);
        QVERIFY(orderId.toLongLong() > 0);
        // The date arrives in the pinned wire form and is answered as a date.
        const auto read =
            EmulatorFixture::table(portal
                                       .get("_vti_product/_vti_detail_field_s.asp?" +
                                            EmulatorFixture::query({{"STABLE", "GOHU"},
                                                                    {"STRDATA", "ghrq,jhhs,sh,"},
                                                                    {"STOTHER", "id=" + orderId}}))
                                       .text());
        QVERIFY(read.has_value());
        QCOMPARE(read->value(0), (QStringList{"2003-01-05", "True", "False"}));

        // An order naming neither firm of the session is refused.
        QCOMPARE(saveOrder(portal, "id=0", other, seller), QStringLiteral("0"));

        const QString lineId = saveLine(portal, 0, orderId);
        QVERIFY(lineId.toLongLong() > 0);
        QCOMPARE(saveLine(portal, lineId.toLongLong(), orderId), lineId);

        // As the seller, the same order and line can still be updated, and each update answers its
        // existing id.
        portal.login("20001", "pw20001"); // the seller updates the same order and line
        QCOMPARE(saveOrder(portal, "id=" + orderId, EmulatorFixture::DemoId, seller), orderId);
        QCOMPARE(saveLine(portal, lineId.toLongLong(), orderId), lineId);

        // The third firm is neither buyer nor seller. The order update, a new line and the line
        // update are all refused with "0".
        portal.login("20002", "pw20002"); // a third firm touches neither
        QCOMPARE(saveOrder(portal, "id=" + orderId, EmulatorFixture::DemoId, seller),
                 QStringLiteral("0"));
        QCOMPARE(saveLine(portal, 0, orderId), QStringLiteral("0"));
        QCOMPARE(saveLine(portal, lineId.toLongLong(), orderId), QStringLiteral("0"));
        QCOMPARE(portal.countRows("goku"), qint64(1));
        // SHLI "3" from saveLine is stored as the number 3.
        QCOMPARE(portal.scalar("SELECT shli FROM goku").toDouble(), 3.0);
    }

    // A party of an order writes it but never names a different other party
    // (nor itself in the other's place).
    void partyCannotReplaceTheOther_data() {
        // Each refused row changes exactly one id of the seeded pair (buyer 4, seller 2) while the
        // seller is logged in: a new buyer 7, itself (2) as buyer, or a new seller 7.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("password");
        QTest::addColumn<qint64>("buyer");
        QTest::addColumn<qint64>("seller");
        QTest::addColumn<bool>("saved");
        // Seed order 9001: seller 2 (10002), buyer 4.
        QTest::newRow("seller keeps both") << "10002"
                                           << "test456" << qint64(4) << qint64(2) << true;
        QTest::newRow("seller moves to another buyer")
            << "10002"
            << "test456" << qint64(7) << qint64(2) << false;
        QTest::newRow("seller makes itself the buyer")
            << "10002"
            << "test456" << qint64(2) << qint64(2) << false;
        QTest::newRow("seller hands the sale to another seller")
            << "10002"
            << "test456" << qint64(4) << qint64(7) << false;
    }
    // Each row gets a fresh fixture, so order 9001 starts from the seed every time, as the first
    // check below confirms.
    void partyCannotReplaceTheOther() {
        QFETCH(QString, number);
        QFETCH(QString, password);
        QFETCH(qint64, buyer);
        QFETCH(qint64, seller);
        QFETCH(bool, saved);
        EmulatorFixture portal;
        QVERIFY(portal.isRunning());
        // kehu_id || '/' || gosh_id joins buyer and seller into one text, so "4/2" checks both ids
        // at once.
        QCOMPARE(
            portal.scalar("SELECT kehu_id || '/' || gosh_id FROM gohu WHERE id = 9001").toString(),
            QStringLiteral("4/2"));
        // The login must succeed, so that a refusal comes from the ids sent and not from a missing
        // session.
        QVERIFY(portal.login(number, password) > 0);
        QCOMPARE(saveOrder(portal, "id=9001", buyer, seller),
                 saved ? QStringLiteral("9001") : QStringLiteral("0"));
        // The pair is still 4/2 even in the saved row, because that row sends the same ids back.
        QCOMPARE(
            portal.scalar("SELECT kehu_id || '/' || gosh_id FROM gohu WHERE id = 9001").toString(),
            QStringLiteral("4/2"));
        // gohu_no shows whether the write happened. A saved row takes saveOrder's "G2003105-1",
        // and a refused one keeps the seed's "G200318-1", so a refusal leaves the whole record
        // unchanged.
        QCOMPARE(portal.scalar("SELECT gohu_no FROM gohu WHERE id = 9001").toString(),
                 saved ? QStringLiteral("G2003105-1") : QStringLiteral("G200318-1"));
    }

    // Two orders between the same buyer and seller must give a single partner row in each view.
    void partnerViewsListEachPartnerOnce() {
        EmulatorFixture portal;
        QVERIFY(portal.isRunning());
        const qint64 seller = portal.addMember("20001", "pw20001", "卖方");
        portal.login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword);
        QVERIFY(saveOrder(portal, "id=0", EmulatorFixture::DemoId, seller).toLongLong() > 0);
        QVERIFY(saveOrder(portal, "id=0", EmulatorFixture::DemoId, seller).toLongLong() > 0);
        // KEHU_ID=1 filters vGSKH on buyer id 1. The seller name answered is "供商", the GOSH text
        // that saveOrder sent.
        const auto suppliers =
            EmulatorFixture::table(portal
                                       .get("_vti_product/_vti_detail_field_s.asp?" +
                                            EmulatorFixture::query({{"STABLE", "vGSKH"},
                                                                    {"STRDATA", "gosh_id,gosh,"},
                                                                    {"STOTHER", "KEHU_ID=1"}}))
                                       .text());
        QVERIFY(suppliers.has_value());
        QCOMPARE(*suppliers, (QList<QStringList>{{QString::number(seller), "供商"}}));

        // Adds two dihu rows for qyxx_id 1 with the same yhxx_id 501, and one row for qyxx_id 9.
        // The view below must collapse the pair and leave out the other firm's row.
        QVERIFY(
            portal.exec("INSERT INTO dihu (dihu_no, qyxx_id, yhxx_id, yhxx) VALUES "
                        "('D1', 1, 501, '顾客'), ('D2', 1, 501, '顾客'), ('D3', 9, 502, '别人')"));
        const auto consumers =
            EmulatorFixture::table(portal
                                       .get("_vti_product/_vti_detail_field_s.asp?" +
                                            EmulatorFixture::query({{"STABLE", "vQYYH"},
                                                                    {"STRDATA", "yhxx_id,yhxx,"},
                                                                    {"STOTHER", "QYXX_ID=1"}}))
                                       .text());
        QVERIFY(consumers.has_value());
        QCOMPARE(*consumers, (QList<QStringList>{{"501", "顾客"}}));
    }
};

// The test needs no GUI application object.
QTEST_GUILESS_MAIN(TestPortalOrders)
#include "tst_portal_orders.moc"
