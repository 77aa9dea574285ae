// The emulator's side of member messaging: login keeps the member's address
// and online flag, logout clears it, and the insert page stores a message
// only for a logged-in member, as that member, whatever the request says.
#include "emulatorfixture.h"

#include <QTest>

namespace {
using Params = QList<QPair<QString, QString>>;

// Builds the insert parameters in a fixed order: the test overwrites index 0 (table) and index 1
// (structure) by position, so reordering this list breaks those writes. USER_ID "1" and USERNAME
// "冒名" are sender fields set in the request, and the checks below expect the stored row to ignore
// them.
Params message(const QString &receiverId, const QString &text) {
    return {{"stable", "xixi"}, {"structn", "7"},     {"QYXX_ID", receiverId}, {"QYXX", "乙"},
            {"USER_ID", "1"},   {"USERNAME", "冒名"}, {"CONTENT", text}};
}

// Sends number and password to the login page and parses the answer table. The login counts only
// when a table came back, it has a row, and that row's first cell is not "0". For example, a wrong
// password answers "0" in cell 1, so this returns false.
bool login(const EmulatorFixture &portal, const QString &number, const QString &password) {
    const auto rows = EmulatorFixture::table(
        portal
            .get("_vti_login/_vti_login2.asp?" +
                 EmulatorFixture::query({{"USER_NO", number}, {"USER_PASS", password}}))
            .text());
    return rows && !rows->isEmpty() && rows->first().value(0) != u"0";
}
} // namespace

// Each test builds its own EmulatorFixture as a local object, so the xixi row counts it checks are
// taken against that fixture's starting state.
class TestPortalMessages : public QObject {
    Q_OBJECT
private slots:
    // Only the first two rows expect a stored message. Each other row changes a single input from
    // the logged-in baseline (session, table, structure or receiver), so a failure points at that
    // one condition. The "XIXI" row shows the table name is matched without regard to case.
    void insertNeedsASessionAndStoresAsIt_data() {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("structn");
        QTest::addColumn<bool>("knownReceiver");
        QTest::addColumn<bool>("stored");
        QTest::newRow("logged in") << true << "xixi"
                                   << "7" << true << true;
        QTest::newRow("table in any case") << true << "XIXI"
                                           << "7" << true << true;
        QTest::newRow("no session") << false << "xixi"
                                    << "7" << true << false;
        QTest::newRow("another table") << true << "ximu"
                                       << "7" << true << false;
        QTest::newRow("another structure") << true << "xixi"
                                           << "18" << true << false;
        QTest::newRow("unknown receiver") << true << "xixi"
                                          << "7" << false << false;
    }
    void insertNeedsASessionAndStoresAsIt() {
        QFETCH(bool, loggedIn);
        QFETCH(QString, table);
        QFETCH(QString, structn);
        QFETCH(bool, knownReceiver);
        QFETCH(bool, stored);
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        // The ids that addMember returns are the values the stored row is compared against below.
        const qint64 sender = portal.addMember("40001", "pa", "甲方");
        const qint64 receiver = portal.addMember("40002", "pb", "乙");
        // Rows without a session skip the login, so the insert runs with no member logged in.
        if (loggedIn) QVERIFY(login(portal, "40001", "pa"));
        Params p = message(knownReceiver ? QString::number(receiver) : QStringLiteral("9999"),
                           QStringLiteral("价格&lt;5&gt;<br>请回复"));
        // These assignments rely on message() putting stable first and structn second.
        p[0].second = table;
        p[1].second = structn;
        const auto answer =
            portal.get("_vti_product/_vti_insert_xixi.asp?" + EmulatorFixture::query(p));
        // Even refused inserts answer status 200. The refusal shows only as a missing table in the
        // body, which the next line checks.
        QCOMPARE(answer.status, 200);
        QCOMPARE(EmulatorFixture::table(answer.text()).has_value(), stored);
        // Counts rows in the database as well, so an answer without a table cannot hide a write.
        QCOMPARE(portal.countRows("xixi"), stored ? 1 : 0);
        if (!stored) return;
        // The column order in this SELECT fixes the indexes rows[0][0] to rows[0][5] used below.
        const auto rows = portal.rows("SELECT qyxx_id, qyxx, user_id, username, dtime, content "
                                      "FROM xixi");
        QCOMPARE(rows[0][0].toLongLong(), receiver);
        QCOMPARE(rows[0][1].toString(), QStringLiteral("乙"));
        QCOMPARE(rows[0][2].toLongLong(), sender); // the session's firm, not USER_ID
        QCOMPARE(rows[0][3].toString(), QStringLiteral("甲方"));
        // The emulator fills dtime itself. Parsing fails if the text is not in the "yyyy-MM-dd
        // HH:mm:ss" form.
        QVERIFY(QDateTime::fromString(rows[0][4].toString(), "yyyy-MM-dd HH:mm:ss").isValid());
        QCOMPARE(rows[0][5].toString(), QStringLiteral("价格&lt;5&gt;<br>请回复"));

        // The receiver reads it with the field query, without a session.
        const auto read = EmulatorFixture::table(
            portal
                .get("_vti_product/_vti_detail_field_s.asp?" +
                     EmulatorFixture::query(
                         {{"STABLE", "xixi"},
                          {"STRDATA", "user_id,username,dTime,content,"},
                          {"STOTHER", QStringLiteral("qyxx_id=%1").arg(receiver)}}))
                .text());
        // STRDATA lists user_id, username, dTime, so cells 0 to 2 hold those fields. Cell 2 must
        // equal the stored text unchanged.
        QVERIFY(read);
        QCOMPARE(read->size(), 1);
        QCOMPARE(read->first().value(0), QString::number(sender));
        QCOMPARE(read->first().value(1), QStringLiteral("甲方"));
        QCOMPARE(read->first().value(2), rows[0][4].toString());
    }

    // The same parameters sent as a POST body, with a valid session, are answered 405 and store
    // nothing.
    void onlyAGetInserts() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        const qint64 receiver = portal.addMember("41002", "pb", "乙");
        portal.addMember("41001", "pa", "甲方");
        QVERIFY(login(portal, "41001", "pa"));
        const auto answer =
            portal.post("_vti_product/_vti_insert_xixi.asp",
                        EmulatorFixture::query(message(QString::number(receiver), "x")).toLatin1());
        QCOMPARE(answer.status, 405);
        QCOMPARE(portal.countRows("xixi"), 0);
    }

    void loginKeepsTheAddressLogoutEndsTheSession() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        const qint64 me = portal.addMember("42001", "pa", "甲方");
        const qint64 receiver = portal.addMember("42002", "pb", "乙");
        // A freshly added member starts with online set to 0.
        QVERIFY(portal.scalar("SELECT online FROM qyxx WHERE id = ?", {me}).toInt() == 0);
        QVERIFY(!login(portal, "42001", "wrong"));
        // A refused login must leave the flag untouched.
        QCOMPARE(portal.scalar("SELECT online FROM qyxx WHERE id = ?", {me}).toInt(), 0);
        QVERIFY(login(portal, "42001", "pa"));
        QCOMPARE(portal.scalar("SELECT ipurl FROM qyxx WHERE id = ?", {me}).toString(),
                 QStringLiteral("127.0.0.1"));
        QCOMPARE(portal.scalar("SELECT online FROM qyxx WHERE id = ?", {me}).toInt(), 1);
        // Other members read the address and the flag as the message window asks.
        const auto read = EmulatorFixture::table(
            portal
                .get("_vti_login/_vti_detail_field_s.asp?" +
                     EmulatorFixture::query({{"STABLE", "QYXX"},
                                             {"STRDATA", "qiye,ipurl,online,"},
                                             {"STOTHER", QStringLiteral("ID=%1").arg(me)}}))
                .text());
        QVERIFY(read);
        // The stored 1 in online is answered as "True" in the field query.
        QCOMPARE(read->first(), QStringList({"甲方", "127.0.0.1", "True"}));

        // Logout names the member only by USER_NO. Its answer is not checked, only the flag that
        // follows.
        portal.get("_vti_login/_vti_logout2.asp?" + EmulatorFixture::query({{"USER_NO", "42001"}}));
        QCOMPARE(portal.scalar("SELECT online FROM qyxx WHERE id = ?", {me}).toInt(), 0);
        const auto answer =
            portal.get("_vti_product/_vti_insert_xixi.asp?" +
                       EmulatorFixture::query(message(QString::number(receiver), "x")));
        // Once logged out, the same member's insert gets no table and writes no row.
        QVERIFY(!EmulatorFixture::table(answer.text()));
        QCOMPARE(portal.countRows("xixi"), 0);
    }
};

QTEST_MAIN(TestPortalMessages)
#include "tst_portal_messages.moc"
