// Messages through the gateway, without windows: the partner's look-up, the
// relay and the fetch of relayed messages against the emulator, answers the
// portal should never give, and the local history table in a temporary
// DATA.MDB.
#include "base/config.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "gateways/membergateway.h"
#include "gateways/messagegateway.h"
#include "gateways/messagehistory.h"
#include "httptestserver.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "xixirows.h"

#include <QTest>

#include <memory>

namespace {
// The relay's single request is recorded under this path.
const QString InsertPage = QStringLiteral("_vti_product/_vti_insert_xixi.asp");

// Each contact becomes "id name", and the list is sorted so the check does not depend on the order
// the gateway returns.
QStringList contactNames(const QList<MessageGateway::Contact> &contacts) {
    QStringList out;
    for (const auto &c : contacts)
        out << QString::number(c.id) + u' ' + c.name;
    out.sort();
    return out;
}

// A relay page answer with the given rows of four cells.
HttpTestResponse relayedAnswer(const QByteArray &rows) {
    // The given rows are wrapped in the same start_pos prefix and table that the gateway parses
    // from the portal.
    HttpTestResponse r;
    r.body = "start_pos<table>" + rows + "</table>";
    return r;
}
} // namespace

// Each test gets only a program folder. A test that talks to a portal starts its own emulator or
// HttpTestServer.
class TestMessageGateway : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;

private slots:
    void init() {
        session().reset();
        testSession().OwnFirmName.clear();
        testSession().FetchMode = 2;
        program_ = std::make_unique<TempProgramDir>();
    }
    void cleanup() { program_.reset(); }

    // A relays to B, who is not online; B fetches it after its own login.
    void relayThenFetch() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        // a sends and b receives. Their ids are the portal ids the relay and the fetch must carry.
        const int a = int(portal.addMember("41001", "pa", "甲方"));
        const int b = int(portal.addMember("41002", "pb", "乙方"));
        // Logged in as 41001, so the relay goes out with a as sender.
        QCOMPARE(MemberGateway::portalLogin("41001", "pa"), MemberAnswer::Outcome::Accepted);

        // The port given here comes back in the entry, and b has not logged in, so online is
        // false.
        const auto target = MessageGateway::targetFirm(b, 8123);
        QVERIFY(target.ok() && target.value());
        const PeerEntry partner = *target.value();
        QCOMPARE(partner.id, b);
        QCOMPARE(partner.qiye, QStringLiteral("乙方"));
        QCOMPARE(partner.port, 8123);
        QVERIFY(!partner.online);
        // A firm the portal does not know: read, but nothing found.
        const auto nobody = MessageGateway::targetFirm(987654, 8123);
        QVERIFY(nobody.ok());
        QVERIFY(!nobody.value());

        // The content has angle brackets and a CRLF, which travel escaped.
        QVERIFY(MessageGateway::relay(partner, QStringLiteral("价格<5>元\r\n请回复")).ok());
        const auto inserts = portal.requestsTo(InsertPage);
        QCOMPARE(inserts.size(), 1);
        // The exact parameter list in order: recipient first, then sender, then the content with <
        // and > as entities and the line break as <br>.
        const ParamList expected{{"stable", "xixi"},
                                 {"structn", "7"},
                                 {"QYXX_ID", QString::number(b)},
                                 {"QYXX", "乙方"},
                                 {"USER_ID", QString::number(a)},
                                 {"USERNAME", "甲方"},
                                 {"CONTENT", "价格&lt;5&gt;元<br>请回复"}};
        QCOMPARE(inserts.first().params, expected);
        // The emulator stored exactly one row with b as recipient and a as sender.
        QCOMPARE(portal.countRows("xixi", "qyxx_id = ? AND user_id = ?", {b, a}), 1);

        // Logging in as 41002 switches the session to b, so the fetch reads b's relayed messages.
        QCOMPARE(MemberGateway::portalLogin("41002", "pb"), MemberAnswer::Outcome::Accepted);
        QList<MessageGateway::Relayed> fetched;
        QVERIFY(MessageGateway::fetchRelayed([&](const MessageGateway::Relayed &m) {
                    fetched << m;
                    return true;
                }).ok());
        QCOMPARE(fetched.size(), 1);
        QCOMPARE(fetched.first().senderId, a);
        QCOMPARE(fetched.first().senderName, QStringLiteral("甲方"));
        QVERIFY(fetched.first().time.isValid());
        // The fetched content is turned back into the text that was sent, CRLF included.
        QCOMPARE(fetched.first().content, QStringLiteral("价格<5>元\r\n请回复"));
        // A handler that stops the fetch makes it a failure.
        QVERIFY(!MessageGateway::fetchRelayed([](const MessageGateway::Relayed &) {
                     return false;
                 }).ok());

        // A partner who left the portal: the relay is refused and says so.
        QVERIFY(portal.exec("DELETE FROM qyxx WHERE id = ?", {a}));
        PeerEntry gone = partner;
        gone.id = a;
        gone.qiye = QStringLiteral("甲方");
        QVERIFY(!MessageGateway::relay(gone, QStringLiteral("还在吗")).ok());
        // The refused relay added no row; only the first message is there.
        QCOMPARE(portal.countRows("xixi"), 1);
    }

    void portalOutOfReach() {
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:9/");
        testSession().OwnFirmId = 5;
        // All three calls report Transfer when the portal cannot be reached, not another failure.
        QCOMPARE(MessageGateway::targetFirm(7, 8088).failure(), Gateway::Failure::Transfer);
        QCOMPARE(MessageGateway::relay(PeerEntry{7, "某", "", 0, false}, "x").failure(),
                 Gateway::Failure::Transfer);
        QCOMPARE(MessageGateway::fetchRelayed([](const MessageGateway::Relayed &) {
                     return true;
                 }).failure(),
                 Gateway::Failure::Transfer);
    }

    // The fetch stops at the first row it cannot read; rows before it were
    // handed over.
    void badRelayedRows_data() {
        QTest::addColumn<QByteArray>("bad");
        // Each case breaks one thing: a sender that is not a number, 4294967296 (2^32), a time
        // that is not a date, or a row of only two cells.
        QTest::newRow("sender not a number")
            << QByteArray("<tr><td>x</td><td>n</td><td>2026-01-02 10:00:00</td><td>c</td></tr>");
        QTest::newRow("sender beyond 32 bits")
            << QByteArray("<tr><td>4294967296</td><td>n</td><td>2026-01-02</td><td>c</td></tr>");
        QTest::newRow("time not a date")
            << QByteArray("<tr><td>3</td><td>n</td><td>yesterday</td><td>c</td></tr>");
        QTest::newRow("short row") << QByteArray("<tr><td>3</td><td>n</td></tr>");
    }
    void badRelayedRows() {
        QFETCH(QByteArray, bad);
        // The 09:05:00 time must come back as 9:05 on 2026-01-01.
        const QByteArray good = "<tr><td>3</td><td>丙</td><td>2026-01-01 09:05:00</td>"
                                "<td>好</td></tr>";
        HttpTestServer server(
            [good, bad](const HttpTestRequest &) { return relayedAnswer(good + bad + good); });
        Config::WebRoot = server.baseUrl();
        testSession().OwnFirmId = 12;
        QList<MessageGateway::Relayed> fetched;
        const Gateway::Status status = MessageGateway::fetchRelayed([&](const auto &m) {
            fetched << m;
            return true;
        });
        QVERIFY(!status.ok());
        // Only the first good row was handed over before the bad row stopped the fetch.
        QCOMPARE(fetched.size(), 1);
        QCOMPARE(fetched.first().senderId, 3);
        QCOMPARE(fetched.first().time, QDateTime(QDate(2026, 1, 1), QTime(9, 5)));
    }

    void portalTimes_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QDateTime>("time");
        // Dashes and slashes, unpadded fields, missing seconds and surrounding spaces are all
        // accepted. A date alone gives midnight.
        QTest::newRow("full") << "2026-03-04 05:06:07"
                              << QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
        QTest::newRow("slashes, no zeros")
            << "2026/3/4 5:06" << QDateTime(QDate(2026, 3, 4), QTime(5, 6));
        QTest::newRow("date alone")
            << " 2026-12-31 " << QDateTime(QDate(2026, 12, 31), QTime(0, 0));
        // A day or hour that cannot exist, words or an empty cell give an invalid QDateTime.
        QTest::newRow("no such day") << "2026-02-30 10:00:00" << QDateTime();
        QTest::newRow("no such hour") << "2026-02-03 25:00:00" << QDateTime();
        QTest::newRow("words") << "today" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void portalTimes() {
        QFETCH(QString, cell);
        QFETCH(QDateTime, time);
        QCOMPARE(MessageGateway::portalTime(cell), time);
    }

    // The history of the local table: the other parties of the member's own
    // messages, and one partner's messages newest first.
    void localHistory() {
        const QString db = program_->databasePath();
        // The first pair is the recipient and the second the sender, as the sent flags below bear
        // out. Member 12 sent both rows to 57 and received both from 58; the 99/98 row involves
        // neither.
        MessagingTest::addXixiRow(db, 57, "A方", 12, "M", "2026-01-01 10:00:00", "第一条");
        MessagingTest::addXixiRow(db, 57, "A方", 12, "M", "2026-01-02 09:00:00",
                                  "  第二条\r\n两行  ");
        MessagingTest::addXixiRow(db, 12, "M", 58, "B方", "2026-01-03 08:00:00", "来自B");
        MessagingTest::addXixiRow(db, 12, "M", 58, "B方", "2026-01-03 08:00:00", "同一时刻");
        MessagingTest::addXixiRow(db, 99, "X", 98, "Y", "2026-01-05 07:00:00", "别人的");

        const auto contacts = MessageGateway::contacts(12);
        QVERIFY(contacts.ok());
        // The contacts are 57 and 58; the unrelated pair is left out, and a member with no rows
        // gets an empty list.
        QCOMPARE(contactNames(contacts.value()), (QStringList{"57 A方", "58 B方"}));
        QVERIFY(MessageGateway::contacts(77).value().isEmpty());

        const auto withA = MessageGateway::conversation(57);
        QVERIFY(withA.ok());
        QCOMPARE(withA->size(), 2);
        // The conversation is newest first: the 2026-01-02 row comes before the 2026-01-01 row.
        QCOMPARE(withA->at(0).time, QStringLiteral("2026-01-02 09:00:00"));
        QVERIFY(withA->at(0).sent);
        // The spaces and CRLF are kept as stored, not trimmed.
        QCOMPARE(withA->at(0).content, QStringLiteral("  第二条\r\n两行  ")); // as stored
        const auto withB = MessageGateway::conversation(58);
        QCOMPARE(withB->size(), 2);
        // Equal times: the later row first.
        QCOMPARE(withB->at(0).content, QStringLiteral("同一时刻"));
        QVERIFY(!withB->at(0).sent);
        QVERIFY(withB->at(0).id > withB->at(1).id);
    }

    // What the message window records, and how a fetched message is found
    // again; a content beyond the bound is cut.
    void historyAppendAndCount() {
        MessageHistory history;
        QVERIFY(!history.isOpen());
        // Before open, append fails and writes nothing.
        QVERIFY(!history.append({1, "R", 2, "S", QDateTime(), "x"}));
        QVERIFY(history.open());
        const QDateTime at(QDate(2026, 2, 3), QTime(4, 5, 6));
        const MessageHistory::Row row{12, "M", 58, "B方", at, "你好"};
        QCOMPARE(history.count(row), 0);
        QVERIFY(history.append(row));
        // The same row appended twice is stored twice, since nothing removes duplicates, and count
        // gives 2.
        QVERIFY(history.append(row));
        QCOMPARE(history.count(row), 2);
        MessageHistory::Row other = row;
        other.content = "别的";
        // count also compares content, so a different text finds none.
        QCOMPARE(history.count(other), 0);

        MessageHistory::Row giant = row;
        giant.content = QString(MessageHistory::MaxContent + 10, u'y');
        // A content 10 characters over MaxContent is still appended, cut to the bound.
        QVERIFY(history.append(giant));
        // count still finds the one stored row even though its content was cut.
        QCOMPARE(history.count(giant), 1);
        const auto stored = MessageGateway::conversation(58);
        QVERIFY(stored.ok());
        // The giant row has the same time as the earlier rows and the highest id, so it comes
        // first. Its content is exactly MaxContent long.
        QCOMPARE(stored->first().content.size(), MessageHistory::MaxContent);
    }
};

QTEST_GUILESS_MAIN(TestMessageGateway)
#include "tst_messagegateway.moc"
