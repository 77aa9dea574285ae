// Members and their login through the gateway, without windows: local accounts
// in a temporary DATA.MDB, the portal login and the registration record
// against the emulator, and answers the portal should never give.
#include "base/config.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "gateways/membergateway.h"
#include "gateways/passwordhash.h"
#include "httptestserver.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {
// Requests the emulator records are filtered by this path, so portalLoginReadsTheMember can check
// that one login sends exactly one request and what it carries.
const QString LoginPage = QStringLiteral("_vti_login/_vti_login2.asp");
// saveSendsTheRecord reads the names and values of the single request recorded for this path.
const QString SavePage = QStringLiteral("_vti_login/_vti_add_login.asp");

// The local account table, written and read straight in the file.
class Accounts {
public:
    // Adds a connection under its own name, so the gateway's connections are left alone. The test
    // writes and reads the account table directly in the program folder's file.
    explicit Accounts(const QString &path) {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.open();
    }
    // Each method takes the connection by name as a temporary, so no handle from this object is
    // still alive when the connection is closed and removed here.
    ~Accounts() {
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // Values are bound in column order. A null QVariant stores NULL, which the tests use for an
    // account with no password. portalId is 64-bit so an id beyond the int range can be stored.
    // Returns the new row's id, or -1 when the insert fails.
    int add(qint64 portalId, const QString &no, const QString &name, const QVariant &pass) {
        QSqlQuery q(QSqlDatabase::database(name_));
        q.prepare("INSERT INTO QYXX (R_ID, user_no, user_name, user_pass) VALUES (?,?,?,?)");
        for (const QVariant &v : QVariantList{portalId, no, name, pass})
            q.addBindValue(v);
        return q.exec() ? q.lastInsertId().toInt() : -1;
    }
    // R_ID, user_no, user_name, user_pass of every row, in id order.
    QList<QStringList> rows() {
        // Rows come back in insert order because of ORDER BY id. Each value goes through toString,
        // so a NULL password reads as an empty string, which firstPasswordStored checks with
        // isEmpty.
        QList<QStringList> out;
        QSqlQuery q("SELECT R_ID, user_no, user_name, user_pass FROM QYXX ORDER BY id",
                    QSqlDatabase::database(name_));
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString()};
        return out;
    }

private:
    // The name is fixed, so the tests keep each Accounts inside its own block or expression. It is
    // closed before the gateway reads the file and before another Accounts is made.
    const QString name_ = QStringLiteral("member-gateway-check");
};
} // namespace

// init builds a fresh program folder and a running emulator for each test, and cleanup drops both.
// A test that needs odd answers points Config::WebRoot at its own HttpTestServer instead.
class TestMemberGateway : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    std::unique_ptr<EmulatorFixture> portal_;

    // Only valid between init and cleanup. Each call opens a connection that closes at the end of
    // the calling statement, so nothing stays open when the gateway runs next.
    Accounts accounts() const { return Accounts(program_->databasePath()); }

private slots:
    void init() {
        // The member fields are cleared by hand after reset, so values one test leaves behind
        // cannot satisfy the next test's checks.
        session().reset();
        testSession().OwnUserNo.clear();
        testSession().OwnFirmName.clear();
        testSession().OwnLocalId = 0;
        testSession().OwnTradeId = 0;
        testSession().MemberLevel = 0;
        // FetchMode starts at 2 here. busyPortalIsNoRefusal sets 1 for its relay-page row.
        testSession().FetchMode = 2;
        // A new folder per test means the account table starts empty. localNumbersInTableOrder
        // relies on this when it expects an empty list first.
        program_ = std::make_unique<TempProgramDir>();
        portal_ = std::make_unique<EmulatorFixture>();
        // If the emulator failed to start, the test stops and its error text is shown.
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
        // Every gateway call in the test goes to this emulator unless the test points WebRoot
        // elsewhere.
        Config::WebRoot = portal_->webRoot();
    }
    void cleanup() {
        // The emulator is released before the folder, the reverse of the order they were made.
        portal_.reset();
        program_.reset();
    }

    void localNumbersInTableOrder() {
        // An empty table gives an empty list as a value, not a failure.
        QCOMPARE(MemberGateway::localNumbers().value(), QStringList());
        {
            // The block closes the direct connection before the gateway reads the file.
            Accounts a(program_->databasePath());
            a.add(5, "B2", "乙", "x");
            a.add(6, "A1", "甲", "y");
        }
        // B2 was inserted first, so it comes first. The result follows table order and is not
        // sorted.
        QCOMPARE(MemberGateway::localNumbers().value(), (QStringList{"B2", "A1"}));
    }

    // The first account of the number whose password matches; the number is
    // matched literally, never as SQL or a pattern.
    void localAccountCheck_data() {
        QTest::addColumn<QString>("typedNo");
        QTest::addColumn<QString>("typedPass");
        QTest::addColumn<int>("matchedFirm"); // 0: none
        // Number 7001 has two accounts, 71 and 72, with different passwords; the password decides
        // which one matches.
        QTest::newRow("hashed password") << "7001"
                                         << "pw" << 71;
        QTest::newRow("second account of the number") << "7001"
                                                      << "other" << 72;
        QTest::newRow("wrong password") << "7001"
                                        << "nope" << 0;
        // Account 73 stores NULL, so even an empty typed password finds no match.
        QTest::newRow("empty password never matches") << "7002"
                                                      << "" << 0;
        // Spliced into SQL, the OR '1'='1' would match every row; the expected 0 proves the number
        // is bound as a value.
        QTest::newRow("sql in the number") << "x' OR '1'='1"
                                           << "pw" << 0;
        // Under LIKE, the underscore would match the single character in 7001; here nothing
        // matches.
        QTest::newRow("pattern in the number") << "700_"
                                               << "pw" << 0;
        // The stored number itself contains an apostrophe, so a literal match must find firm 74.
        QTest::newRow("apostrophe") << "O'Neil"
                                    << "pw" << 74;
    }
    void localAccountCheck() {
        QFETCH(QString, typedNo);
        QFETCH(QString, typedPass);
        QFETCH(int, matchedFirm);
        {
            Accounts a(program_->databasePath());
            // Ids 71 to 74 become the firm ids the data rows expect. Each password is stored
            // hashed, except for 7002's NULL.
            a.add(71, "7001", "甲", PasswordHash::hash("pw"));
            a.add(72, "7001", "乙", PasswordHash::hash("other"));
            a.add(73, "7002", "丙", QVariant());
            a.add(74, "O'Neil", "丁", PasswordHash::hash("pw"));
        }
        const auto checked = MemberGateway::checkLocalAccount(typedNo, typedPass);
        // Every row expects ok(), because a non-match comes back as an empty optional and not as a
        // failure.
        QVERIFY(checked.ok());
        QCOMPARE(checked.value().has_value(), matchedFirm != 0);
        if (matchedFirm) {
            QCOMPARE(checked.value()->firmId, matchedFirm);
            // On a match the firm id, the typed number and a positive local row id all come back.
            QCOMPARE(checked.value()->userNo, typedNo);
            QVERIFY(checked.value()->localId > 0);
        }
    }

    void legacyPasswordIsHashedOnMatch() {
        int id = 0;
        {
            Accounts a(program_->databasePath());
            // The password is stored in plain text, not as a hash; id keeps the row's local id for
            // the comparison below.
            id = a.add(9, "8001", "旧公司", "plain");
        }
        const auto checked = MemberGateway::checkLocalAccount("8001", "plain");
        QVERIFY(checked.ok() && checked.value());
        QCOMPARE(checked.value()->localId, id);
        QCOMPARE(checked.value()->firmName, QStringLiteral("旧公司"));
        // The table has a single row, and column 3 is user_pass. After the match it holds a hash
        // that still accepts "plain".
        const QString stored = accounts().rows().first().at(3);
        QVERIFY(PasswordHash::isHashed(stored));
        QVERIFY(PasswordHash::matches(stored, "plain"));
    }

    // A portal id no id can hold is a database failure, returned, not shown.
    void badAccountIdIsAFailure() {
        // 1 << 40 is 1099511627776, beyond any 32-bit integer. The row stores it, but the gateway
        // cannot take it as an id and returns a LocalDb failure.
        accounts().add(qint64(1) << 40, "8002", "某公司", "pw");
        const auto checked = MemberGateway::checkLocalAccount("8002", "pw");
        QVERIFY(!checked.ok());
        QCOMPARE(checked.failure(), Gateway::Failure::LocalDb);
        // Only the presence of the ": " separator in the detail is checked, not its wording.
        QVERIFY(checked.status().detail().contains(": "));
    }

    // Only the number's accounts without a password take the hash.
    void firstPasswordStored() {
        {
            // Rows 1 to 3 share number 8101 with a NULL, an empty and a hashed password. Row 4
            // belongs to another number.
            Accounts a(program_->databasePath());
            a.add(1, "8101", "无口令", QVariant());
            a.add(2, "8101", "空口令", "");
            a.add(3, "8101", "有口令", PasswordHash::hash("old"));
            a.add(4, "8102", "别人", QVariant());
        }
        QVERIFY(MemberGateway::storeFirstPassword("8101", "new").ok());
        const auto rows = accounts().rows();
        // Both the NULL and the empty password count as "no password" and take the new hash.
        QVERIFY(PasswordHash::matches(rows.at(0).at(3), "new"));
        QVERIFY(PasswordHash::matches(rows.at(1).at(3), "new"));
        // An account that already had a password keeps it.
        QVERIFY(PasswordHash::matches(rows.at(2).at(3), "old"));
        // Another number's NULL password is untouched and still reads as empty.
        QVERIFY(rows.at(3).at(3).isEmpty());
    }

    void portalLoginReadsTheMember() {
        // The last three arguments come back, as checked below, as OwnTradeId 4, MemberLevel 2 and
        // FetchMode 1. The password contains an apostrophe so that quoting in the request is
        // exercised.
        const qint64 id = portal_->addMember("9001", "pw'9", "网关公司", 4, 2, 1);
        const auto outcome = MemberGateway::portalLogin("9001", "pw'9");
        QCOMPARE(outcome, MemberAnswer::Outcome::Accepted);
        // Exactly one request goes to the login page, and its USER_NO is the typed number.
        const auto logins = portal_->requestsTo(LoginPage);
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins.first().value(u"USER_NO"), std::optional<QString>("9001"));
        QCOMPARE(session().OwnFirmId, int(id));
        QCOMPARE(session().OwnUserNo, QStringLiteral("9001"));
        QCOMPARE(session().OwnFirmName, QStringLiteral("网关公司"));
        QCOMPARE(session().OwnTradeId, 4);
        QCOMPARE(session().MemberLevel, 2);
        QCOMPARE(session().FetchMode, 1);
        // The gateway writes the member, not the login state.
        QVERIFY(!session().LoggedIn);
        QCOMPARE(session().LoginMode, 0);
    }

    void portalRefusalClearsTheFirm() {
        // Firm 33 is set beforehand so the reset to 0 on refusal can be seen.
        testSession().OwnFirmId = 33;
        QCOMPARE(MemberGateway::portalLogin(EmulatorFixture::DemoNumber, "wrong"),
                 MemberAnswer::Outcome::Refused);
        QCOMPARE(session().OwnFirmId, 0);
    }

    // An answer with a bad cell fails and leaves the member as it was: no
    // half-written member.
    void badAnswerWritesNothing_data() {
        // Each row has seven cells. Only one cell is bad per case: the last cell, the fourth cell,
        // or the first cell, whose 99999999999 is beyond 32 bits.
        QTest::addColumn<QByteArray>("row");
        QTest::newRow("bad level") << QByteArray("<td>5</td><td>N5</td><td>坏</td><td>2</td>"
                                                 "<td>3</td><td>t</td><td>vip</td>");
        QTest::newRow("bad fetch mode") << QByteArray("<td>5</td><td>N5</td><td>坏</td><td>x</td>"
                                                      "<td>3</td><td>t</td><td>0</td>");
        QTest::newRow("id out of range")
            << QByteArray("<td>99999999999</td><td>N5</td><td>坏</td><td>2</td><td>3</td>"
                          "<td>t</td><td>0</td>");
    }
    void badAnswerWritesNothing() {
        QFETCH(QByteArray, row);
        // This local server takes the emulator's place for the test and gives the same one-row
        // answer to every request.
        HttpTestServer server([row](const HttpTestRequest &) {
            HttpTestResponse r;
            r.body = "start_pos<table><tr>" + row + "</tr></table>";
            return r;
        });
        Config::WebRoot = server.baseUrl();
        // The member is preset so a partly written member would show in the checks after the call.
        testSession().OwnFirmId = 40;
        testSession().OwnUserNo = "before";
        testSession().OwnFirmName = "earlier";
        // Any bad cell fails the whole answer, and all three preset fields stay as they were.
        QCOMPARE(MemberGateway::portalLogin("N5", "pw"), MemberAnswer::Outcome::Failed);
        QCOMPARE(session().OwnFirmId, 40);
        QCOMPARE(session().OwnUserNo, QStringLiteral("before"));
        QCOMPARE(session().OwnFirmName, QStringLiteral("earlier"));
    }

    // A login or save the portal refuses for want of room is told apart from
    // a refusal, through the relay page as well, and leaves the member as it
    // was; the same answer without the portal's mark is a refusal.
    void busyPortalIsNoRefusal_data() {
        // save picks saveRecord or portalLogin, fetchMode goes into the session, and marked adds
        // the X-Portal-Login: busy header.
        QTest::addColumn<bool>("save");
        QTest::addColumn<int>("fetchMode");
        QTest::addColumn<bool>("marked");
        QTest::newRow("login") << false << 2 << true;
        QTest::newRow("login through the relay page") << false << 1 << true;
        QTest::newRow("registration") << true << 2 << true;
        QTest::newRow("login, unmarked") << false << 2 << false;
    }
    void busyPortalIsNoRefusal() {
        QFETCH(bool, save);
        QFETCH(int, fetchMode);
        QFETCH(bool, marked);
        HttpTestServer server([marked](const HttpTestRequest &) {
            HttpTestResponse r;
            // The body is the same in every case, one row with id 0 and empty cells; only the
            // header tells busy from refused.
            r.body = "start_pos<table><tr><td>0</td><td></td><td></td><td></td><td></td>"
                     "<td></td><td></td></tr></table>";
            if (marked) r.headers << qMakePair(QByteArray("X-Portal-Login"), QByteArray("busy"));
            return r;
        });
        Config::WebRoot = server.baseUrl();
        testSession().FetchMode = fetchMode;
        testSession().OwnFirmId = 40;
        testSession().OwnUserNo = "before";
        MemberGateway::Save record;
        // Six registration fields are enough for the save case; the login cases ignore the record.
        record.registration = {"02155556666", "pw", "公司", "", "", ""};
        const MemberAnswer::Outcome outcome =
            save ? MemberGateway::saveRecord(record) : MemberGateway::portalLogin("N5", "pw");
        // One request in every case, so a busy answer is not retried.
        QCOMPARE(server.requests().size(), 1);
        if (!marked) {
            QCOMPARE(outcome, MemberAnswer::Outcome::Refused);
            // Without the header the answer counts as a refusal and clears the firm, like
            // portalRefusalClearsTheFirm.
            QCOMPARE(session().OwnFirmId, 0);
            return;
        }
        QCOMPARE(outcome, MemberAnswer::Outcome::Busy);
        // Busy leaves the preset firm and number as they were.
        QCOMPARE(session().OwnFirmId, 40);
        QCOMPARE(session().OwnUserNo, QStringLiteral("before"));
        QCOMPARE(MemberAnswer::busyText(), QStringLiteral("网站繁忙，请稍后再试"));
    }

    void recordOfTheLoggedInMember() {
        QCOMPARE(
            MemberGateway::portalLogin(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword),
            MemberAnswer::Outcome::Accepted);
        // Requests from the login are cleared, so only readRecord's request is counted below.
        portal_->clearRequests();
        const auto record = MemberGateway::readRecord(session().OwnFirmId);
        QVERIFY(record.ok());
        const auto reads = portal_->requestsTo("_vti_login/_vti_detail_field_s.asp");
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads.first().value(u"STABLE"), std::optional<QString>("QYXX"));
        // readRecord was given the logged-in demo firm's id, and the request carries it as id=1.
        QCOMPARE(reads.first().value(u"STOTHER"), std::optional<QString>("id=1"));
        QCOMPARE(record->registration.size(), 7);
        QCOMPARE(record->registration.at(0), QStringLiteral("10001"));
        QCOMPARE(record->registration.at(1), QStringLiteral("01088886666"));
        // Index 2 stays empty even though the member has a password.
        QCOMPARE(record->registration.at(2), QString()); // the portal never hands it back
        QCOMPARE(record->registration.at(3), QStringLiteral("凯瑞达演示书店"));
        // Four picked ids and four picked values, with ten basic fields.
        QCOMPARE(record->pickedIds.size(), 4);
        QCOMPARE(record->pickedIds.at(1), QStringLiteral("1"));
        QCOMPARE(record->picked.size(), 4);
        QCOMPARE(record->basic.size(), 10);

        // A firm the portal has no row for, and a portal out of reach.
        QCOMPARE(MemberGateway::readRecord(999999).failure(), Gateway::Failure::Refused);
        // At this address the transfer itself fails, so the failure is Transfer, not Refused.
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:9/");
        QCOMPARE(MemberGateway::readRecord(1).failure(), Gateway::Failure::Transfer);
    }

    // A save sends the fields in the portal's order, ids from the tags'
    // leading numbers; the accepted answer becomes the member.
    void saveSendsTheRecord() {
        MemberGateway::Save save;
        save.registration = {"02155556666", "n3w'pw", "新网关书店", "地址", "200030", "021-1"};
        // Each id is taken from a tag's leading number: "1" gives 1, "9 SHEN" gives 9, and both ""
        // and "x" give 0, as the shen_id, area_id and haye_id checks show.
        save.pickedTags = {"1", "9 SHEN", "", "x"};
        save.picked = {"中国", "上海市", "徐汇区", "音像制品"};
        // Ten basic values, b0 to b9, the same count readRecord returns.
        for (int i = 0; i < 10; ++i)
            save.basic << QStringLiteral("b%1").arg(i);
        QCOMPARE(MemberGateway::saveRecord(save), MemberAnswer::Outcome::Accepted);
        const auto saves = portal_->requestsTo(SavePage);
        QCOMPARE(saves.size(), 1);
        QStringList names;
        for (const auto &p : saves.first().params)
            names << p.first;
        // Names before USER_NAME are skipped. From USER_NAME on, the order of every parameter is
        // fixed.
        QCOMPARE(names.mid(names.indexOf("USER_NAME")),
                 (QStringList{"USER_NAME", "USER_PASS", "QIYE",    "DIZH", "YOBI",    "DIHU",
                              "guji_id",   "guji",      "shen_id", "shen", "area_id", "area",
                              "haye_id",   "haye",      "CHZH",    "FUZH", "LIXI",    "SHJI",
                              "HUJI",      "ZHYE",      "EMAIL",   "KHYH", "YHZH",    "SHHA"}));
        QCOMPARE(saves.first().value(u"shen_id"), std::optional<QString>("9"));
        QCOMPARE(saves.first().value(u"area_id"), std::optional<QString>("0"));
        QCOMPARE(saves.first().value(u"haye_id"), std::optional<QString>("0"));
        // The accepted answer wrote the new firm name and a nonzero firm id into the session.
        QCOMPARE(session().OwnFirmName, QStringLiteral("新网关书店"));
        QVERIFY(session().OwnFirmId != 0);
        // The portal takes the new member's password.
        const QString number = session().OwnUserNo;
        // Logging in with the session's new number and the saved password, apostrophe included,
        // proves the portal stored that password.
        QCOMPARE(MemberGateway::portalLogin(number, "n3w'pw"), MemberAnswer::Outcome::Accepted);
    }

    void localAccountFollowsTheSave() {
        // A new account needs a password: nothing written without one.
        QCOMPARE(MemberGateway::saveLocalAccount(50, "5050", "新公司", QString()).value(), false);
        QVERIFY(accounts().rows().isEmpty());
        QCOMPARE(MemberGateway::saveLocalAccount(50, "5050", "新公司", "pw1").value(), true);
        // The existing row is kept, its hash too when the password box was empty.
        QCOMPARE(MemberGateway::saveLocalAccount(50, "5050", "改名公司", QString()).value(), true);
        auto rows = accounts().rows();
        // Still one row, so a save for an existing account updates it and does not insert.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().mid(0, 3), (QStringList{"50", "5050", "改名公司"}));
        QVERIFY(PasswordHash::matches(rows.first().at(3), "pw1"));
        // A non-empty password replaces the stored hash.
        QCOMPARE(MemberGateway::saveLocalAccount(50, "5050", "改名公司", "pw2").value(), true);
        rows = accounts().rows();
        QCOMPARE(rows.size(), 1);
        QVERIFY(PasswordHash::matches(rows.first().at(3), "pw2"));
    }
};

QTEST_GUILESS_MAIN(TestMemberGateway)
#include "tst_membergateway.moc"
