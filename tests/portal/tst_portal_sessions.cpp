// Member sessions and record owners: every write page needs a member's
// session and touches only that firm's records; reads stay open.
#include "emulatorfixture.h"
#include "recordowner.h"
#include "sessionstore.h"
#include "tabledef.h"
#include "testenv.h"

#include <QtTest>

using Params = QList<QPair<QString, QString>>;

namespace {
// Add serves saves and, by POST, text posts; Delete deletes. MemberSave and MemberText write
// member records and name the record with stid and sid instead of stother.
const QString Add = QStringLiteral("_vti_product/_vti_add.asp");
const QString Delete = QStringLiteral("_vti_product/_vti_delete.asp");
const QString MemberSave = QStringLiteral("_vti_login/_vti_add_login.asp");
const QString MemberText = QStringLiteral("_vti_login/_vti_update_login.asp");

// A request the way the tests send it: method, page, parameters.
struct Request {
    QByteArray method;
    QString page;
    Params params;
};
} // namespace
// Lets Request be a QTest data column, as writesOfEveryPage and tableMembersCannotWrite use it.
Q_DECLARE_METATYPE(Request)

class TestPortalSessions : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EmulatorFixture> emu_;
    // The firm of brand 1, set in initTestCase, where it is checked to be 2.
    qint64 otherFirm_ = 0;

    // Any method other than "POST" goes as GET, with the encoded parameters in the query string; a
    // POST sends the same encoded text as a Latin-1 body.
    EmulatorFixture::Reply send(const Request &r) const {
        const QString q = EmulatorFixture::query(r.params);
        if (r.method == "POST") return emu_->post(r.page, q.toLatin1());
        return emu_->get(r.page + u'?' + q);
    }
    // Keeps three outcomes apart: "<no table>" when the answer holds no table, "<no row>" when the
    // table is empty or its first row has no cell, and otherwise the first cell. A refused delete
    // answers "<no row>", while a refused save answers "0".
    static QString firstCell(const EmulatorFixture::Reply &reply) {
        const auto rows = EmulatorFixture::table(reply.text());
        if (!rows) return QStringLiteral("<no table>");
        if (rows->isEmpty() || rows->first().isEmpty()) return QStringLiteral("<no row>");
        return rows->first().first();
    }
    // Everything a write could touch, as text.
    QString snapshot() const {
        // Takes every column of qyxx, ximu and mumu, rows ordered by id, one line per row, so any
        // write to those tables changes the text and a before/after comparison catches it.
        QString out;
        for (const char *table : {"qyxx", "ximu", "mumu"}) {
            for (const auto &r : emu_->rows(QStringLiteral("SELECT * FROM \"%1\" ORDER BY id")
                                                .arg(QLatin1String(table)))) {
                for (const auto &v : r)
                    out += v.toString() + u'|';
                out += u'\n';
            }
        }
        return out;
    }
    // Goes by GET to the add page and returns the first cell, which the tests read as the saved
    // record's id, or "0" when the save is refused.
    QString save(const QString &table, const QString &condition, const Params &fields) const {
        return firstCell(
            send({"GET", Add,
                  Params{{"stable", table}, {"structn", "18"}, {"stother", condition}} + fields}));
    }

    // Each write page, aimed at a record of the other firm (member 2), or at
    // a new record where the page makes one.
    void writesOfEveryPage() {
        // Private, so QTest does not run it as a test; writeWithoutSession_data and
        // writeWithAnotherFirmsSession_data both call it to share these rows.
        QTest::addColumn<Request>("request");
        QTest::addColumn<QString>("refusal"); // cell 1 of the refused answer
        // Under the demo member's session this row is the member's own new record and is accepted;
        // writeWithAnotherFirmsSession handles that case on its own.
        QTest::newRow("save of a new record")
            << Request{"GET",
                       Add,
                       {{"stable", "ximu"}, {"stother", "id=0 and qiye_id=1"}, {"XIMU", "x"}}}
            << "0";
        // Brand 1 belongs to firm 2, as initTestCase checks, so each mumu request naming id=1 aims
        // at the other firm's record.
        QTest::newRow("save naming the record by id alone")
            << Request{"GET", Add, {{"stable", "mumu"}, {"stother", "id=1"}, {"XIMU", "taken"}}}
            << "0";
        // Tries to hand brand 1 to firm 1 by setting its qiye_id.
        QTest::newRow("save moving a record to another firm")
            << Request{"GET", Add, {{"stable", "mumu"}, {"stother", "id=1"}, {"qiye_id", "1"}}}
            << "0";
        QTest::newRow("text post")
            << Request{"POST", Add, {{"stable", "mumu"}, {"stother", "id=1"}, {"JISH", "x"}}}
            << "0";
        QTest::newRow("delete") << Request{"GET", Delete, {{"stable", "mumu"}, {"stother", "id=1"}}}
                                << "<no row>";
        // stid id=2 names member 2's record; the request tries to set its password and QIYE.
        QTest::newRow("member save setting a password")
            << Request{"GET",
                       MemberSave,
                       {{"stable", "qyxx"}, {"stid", "id=2"}, {"USER_PASS", "x"}, {"QIYE", "y"}}}
            << "0";
        QTest::newRow("member text")
            << Request{"POST", MemberText, {{"stable", "qyxx"}, {"sid", "id=2"}, {"JISH", "x"}}}
            << "0";
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        emu_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(emu_->isRunning(), qPrintable(emu_->error()));
        // Brand 1 belongs to member 2.
        otherFirm_ = emu_->scalar("SELECT qiye_id FROM mumu WHERE id = 1").toLongLong();
        QCOMPARE(otherFirm_, qint64(2));
        emu_->exec("UPDATE qyxx SET user_pass = (SELECT user_pass FROM qyxx WHERE id = 1) "
                   "WHERE id = 2");
    }
    void cleanupTestCase() { emu_.reset(); }

    void writeWithoutSession_data() { writesOfEveryPage(); }
    void writeWithoutSession() {
        QFETCH(Request, request);
        QFETCH(QString, refusal);
        // Clears the fixture's session, so the request carries none.
        emu_->setSession(QByteArray());
        const QString before = snapshot();
        const auto reply = send(request);
        // A refusal is an ordinary 200 page in gb2312 carrying the refusal cell, not an HTTP
        // error. The tables must be unchanged, and the fixture's last logged request must carry
        // the note "no member session".
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.contentType, QByteArray("text/html; charset=gb2312"));
        QCOMPARE(firstCell(reply), refusal);
        QCOMPARE(snapshot(), before);
        const auto log = emu_->requests();
        QVERIFY(log.last().note.contains(QStringLiteral("no member session")));
        QCOMPARE(log.last().status, 200);
    }

    void writeWithAnotherFirmsSession_data() { writesOfEveryPage(); }
    void writeWithAnotherFirmsSession() {
        QFETCH(Request, request);
        QFETCH(QString, refusal);
        // Logs in as the demo member; every request aimed at firm 2's records must then be refused
        // and leave the tables unchanged.
        QCOMPARE(emu_->login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword),
                 qint64(EmulatorFixture::DemoId));
        const QString before = snapshot();
        const qint64 goods = emu_->countRows("ximu");
        const auto reply = send(request);
        // The new-record row is accepted here: the answer is a positive id and ximu gains exactly
        // one row.
        if (QTest::currentDataTag() == QByteArrayLiteral("save of a new record")) {
            // The demo member's own new record: stored, and its own.
            QVERIFY(firstCell(reply).toLongLong() > 0);
            QCOMPARE(emu_->countRows("ximu"), goods + 1);
            return;
        }
        QCOMPARE(firstCell(reply), refusal);
        QCOMPARE(snapshot(), before);
    }

    // The owner column of a new record or an update is the session's firm,
    // whatever the request says.
    void ownerComesFromSession_data() {
        // Each row names firm 2 in the condition, in the fields or in both; whatever it names, the
        // saved record's qiye_id must equal the session's firm, DemoId.
        QTest::addColumn<QString>("condition");
        QTest::addColumn<Params>("fields");
        QTest::newRow("new record, other firm in the condition")
            << "id=0 and qiye_id=2" << Params{{"XIMU", "mine"}};
        QTest::newRow("new record, other firm in condition and field")
            << "id=0 and qiye_id=2" << Params{{"XIMU", "mine"}, {"QIYE_ID", "2"}};
        // "id=1" is goods record 1, the demo firm's own record; the save must keep its owner even
        // when qiye_id=2 is sent as a field.
        QTest::newRow("own record, other firm as a field")
            << "id=1" << Params{{"XIMU", "红楼梦"}, {"qiye_id", "2"}};
    }
    void ownerComesFromSession() {
        QFETCH(QString, condition);
        QFETCH(Params, fields);
        QCOMPARE(emu_->login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword),
                 qint64(EmulatorFixture::DemoId));
        // toLongLong gives 0 for "0" and for text that is not a number, so a refusal or a broken
        // answer fails id > 0.
        const qint64 id = save("ximu", condition, fields).toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(emu_->scalar("SELECT qiye_id FROM ximu WHERE id = ?", {id}).toLongLong(),
                 qint64(EmulatorFixture::DemoId));
    }

    // A table no member writes through a page refuses as every other refused
    // write does: a save or text post answers 0, a delete answers no row.
    void tableMembersCannotWrite_data() {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("unchanged"); // SQL whose value must not move
        // Each row's unchanged query reads a value that any accepted write would move: a row count
        // for saves and deletes, the joined content column for the text post that edits message 1,
        // and member 1's qiye for the qyxx save.
        QTest::newRow("forum post save")
            << Request{"GET", Add, {{"stable", "publish"}, {"stother", "id=0"}, {"CONTENT", "x"}}}
            << "0"
            << "SELECT COUNT(*) FROM publish";
        QTest::newRow("order delete")
            << Request{"GET", Delete, {{"stable", "gohu"}, {"stother", "id=9001"}}} << "<no row>"
            << "SELECT COUNT(*) FROM gohu";
        QTest::newRow("message save")
            << Request{"GET", Add, {{"stable", "xixi"}, {"stother", "id=0"}, {"CONTENT", "x"}}}
            << "0"
            << "SELECT COUNT(*) FROM xixi";
        QTest::newRow("message text post")
            << Request{"POST", Add, {{"stable", "xixi"}, {"stother", "id=1"}, {"CONTENT", "x"}}}
            << "0"
            << "SELECT group_concat(content) FROM xixi";
        QTest::newRow("message delete")
            << Request{"GET", Delete, {{"stable", "xixi"}, {"stother", "id=1"}}} << "<no row>"
            << "SELECT COUNT(*) FROM xixi";
        QTest::newRow("member record through the add page")
            << Request{"GET", Add, {{"stable", "qyxx"}, {"stother", "id=1"}, {"QIYE", "x"}}} << "0"
            << "SELECT qiye FROM qyxx WHERE id = 1";
    }
    void tableMembersCannotWrite() {
        QFETCH(Request, request);
        QFETCH(QString, refusal);
        QFETCH(QString, unchanged);
        QCOMPARE(emu_->login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword),
                 qint64(EmulatorFixture::DemoId));
        const QVariant before = emu_->scalar(unchanged);
        const auto reply = send(request);
        QCOMPARE(reply.status, 200);
        QCOMPARE(firstCell(reply), refusal);
        QCOMPARE(emu_->scalar(unchanged), before);
        // The refusal must also leave a note in the fixture's request log.
        QVERIFY(!emu_->requests().last().note.isEmpty());
    }

    // Sends HEAD requests with the member's session cookie, once straight to the add page and once
    // through the relay page. The direct one must answer 405, the relayed one's status is not
    // checked, and in neither case may the tables change.
    void headNeverWrites() {
        QCOMPARE(emu_->login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword),
                 qint64(EmulatorFixture::DemoId));
        const QString before = snapshot();
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl::fromEncoded(
            (emu_->webRoot() + Add + u'?' +
             EmulatorFixture::query(
                 {{"stable", "ximu"}, {"stother", "id=1 and qiye_id=1"}, {"XIMU", "head"}}))
                .toLatin1()));
        request.setRawHeader("Cookie", emu_->session());
        QNetworkReply *reply = nam.head(request);
        QSignalSpy done(reply, &QNetworkReply::finished);
        // Waits up to 10 seconds for the reply to finish; the reply is the caller's to free, hence
        // deleteLater.
        QVERIFY(done.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 405);
        reply->deleteLater();
        // Nor through the relay page.
        const QString inner =
            emu_->webRoot() + Add + u'?' +
            EmulatorFixture::query(
                {{"stable", "ximu"}, {"stother", "id=1 and qiye_id=1"}, {"XIMU", "head"}});
        // The relay page takes the whole inner address, encoded, in its review parameter.
        QNetworkRequest relayed(QUrl::fromEncoded(
            (emu_->webRoot() + "_vti_comm/review.asp?review=" + EmulatorFixture::encode(inner))
                .toLatin1()));
        relayed.setRawHeader("Cookie", emu_->session());
        reply = nam.head(relayed);
        QSignalSpy relayedDone(reply, &QNetworkReply::finished);
        QVERIFY(relayedDone.wait(10000));
        reply->deleteLater();
        QCOMPARE(snapshot(), before);
    }

    // The login answer must set a PortalSession cookie marked HttpOnly and SameSite=Strict.
    void sessionCookie() {
        emu_->setSession(QByteArray());
        const auto reply =
            emu_->get("_vti_login/_vti_login2.asp?" +
                      EmulatorFixture::query({{"USER_NO", EmulatorFixture::DemoNumber},
                                              {"USER_PASS", EmulatorFixture::DemoPassword},
                                              {"SOFT_VER", "3.0"}}));
        QVERIFY(reply.setCookie.startsWith("PortalSession="));
        QVERIFY(reply.setCookie.contains("HttpOnly"));
        QVERIFY(reply.setCookie.contains("SameSite=Strict"));
        const QByteArray first = emu_->session();
        QCOMPARE(emu_->login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword),
                 qint64(EmulatorFixture::DemoId));
        // A second login opens a new session instead of handing back the first.
        QVERIFY(emu_->session() != first);
        QVERIFY(emu_->session().size() > 30);
        // A refused login opens none.
        const auto refused =
            emu_->get("_vti_login/_vti_login2.asp?" +
                      EmulatorFixture::query({{"USER_NO", EmulatorFixture::DemoNumber},
                                              {"USER_PASS", "wrong"},
                                              {"SOFT_VER", "3.0"}}));
        QVERIFY(refused.setCookie.isEmpty());
        // The session of the first login still writes; a logout ends it.
        emu_->setSession(first);
        // A later login leaves the first session working. logout ends the session in use, here the
        // first, and the same cookie is then refused with "0".
        QVERIFY(save("ximu", "id=0 and qiye_id=1", {{"XIMU", "a"}}).toLongLong() > 0);
        emu_->logout();
        emu_->setSession(first);
        QCOMPARE(save("ximu", "id=0 and qiye_id=1", {{"XIMU", "b"}}), QStringLiteral("0"));
        // A made-up session is none.
        emu_->setSession("PortalSession=made-up");
        // A cookie the store never issued counts as no session, so the save is refused.
        QCOMPARE(save("ximu", "id=0 and qiye_id=1", {{"XIMU", "c"}}), QStringLiteral("0"));
    }

    // Runs its own fixture with a one-second idle limit, leaving the shared fixture's sessions
    // untouched. The 2.2 s wait passes that limit with margin, after which the same save is
    // refused with "0".
    void sessionEndsWhenIdle() {
        PortalEmulator::Options options;
        options.seed = true;
        options.sessionIdleSeconds = 1;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        QCOMPARE(emu.login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword),
                 qint64(EmulatorFixture::DemoId));
        const QString save =
            Add + u'?' +
            EmulatorFixture::query(
                {{"stable", "ximu"}, {"stother", "id=0 and qiye_id=1"}, {"XIMU", "x"}});
        QVERIFY(firstCell(emu.get(save)).toLongLong() > 0);
        QTest::qWait(2200);
        QCOMPARE(firstCell(emu.get(save)), QStringLiteral("0"));
    }

    // A new member registers without a session and comes back signed in.
    void registrationOpensSession() {
        // The member save with stid id=0 and no session creates a member, answers with the new id
        // and leaves a session in the fixture. That session then writes the new member's text, and
        // MemberText answers with the same id.
        emu_->setSession(QByteArray());
        const auto reply = send({"GET",
                                 MemberSave,
                                 {{"stable", "qyxx"},
                                  {"stid", "id=0"},
                                  {"USER_NAME", "139"},
                                  {"USER_PASS", "pw1"},
                                  {"QIYE", "新注册公司"}}});
        const qint64 id = firstCell(reply).toLongLong();
        QVERIFY(id > 0);
        QVERIFY(!emu_->session().isEmpty());
        QCOMPARE(
            firstCell(send(
                {"POST",
                 MemberText,
                 {{"stable", "qyxx"}, {"sid", "id=" + QString::number(id)}, {"YHLY", "留言"}}})),
            QString::number(id));
        QCOMPARE(emu_->scalar("SELECT yhly FROM qyxx WHERE id = ?", {id}).toString(),
                 QStringLiteral("留言"));
    }

    // The relay page hands the caller's session to the page it serves, and a
    // relayed login's cookie to the caller.
    void relayCarriesSession() {
        // The login goes through the review relay page, and its cookie must reach the fixture. The
        // relayed save then works with that session, and the same relayed save with no session is
        // refused with "0".
        emu_->setSession(QByteArray());
        const QString login = emu_->webRoot() + "_vti_login/_vti_login2.asp?" +
                              EmulatorFixture::query({{"USER_NO", EmulatorFixture::DemoNumber},
                                                      {"USER_PASS", EmulatorFixture::DemoPassword},
                                                      {"SOFT_VER", "3.0"}});
        emu_->get("_vti_comm/review.asp?review=" + EmulatorFixture::encode(login));
        QVERIFY(!emu_->session().isEmpty());
        const QString saveAddress =
            emu_->webRoot() + Add + u'?' +
            EmulatorFixture::query(
                {{"stable", "ximu"}, {"stother", "id=0 and qiye_id=1"}, {"XIMU", "relayed"}});
        const QString relayed =
            "_vti_comm/review.asp?review=" + EmulatorFixture::encode(saveAddress);
        const qint64 id = firstCell(emu_->get(relayed)).toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(emu_->scalar("SELECT ximu FROM ximu WHERE id = ?", {id}).toString(),
                 QStringLiteral("relayed"));
        emu_->setSession(QByteArray());
        QCOMPARE(firstCell(emu_->get(relayed)), QStringLiteral("0"));
    }

    // Each caller's registered relay address is its own.
    void closeRelayPerCaller() {
        // A POST to close.asp registers the review address under url_no for the caller's session,
        // opening a session when there is none; a GET with the same url_no serves the registered
        // address. The address here is a detail query that answers the given province's id, so the
        // first cell shows whose address was served.
        auto inner = [&](int province) {
            return emu_->webRoot() + "_vti_login/_vti_detail_field_s.asp?" +
                   EmulatorFixture::query({{"STABLE", "SHEN"},
                                           {"STRDATA", "id,"},
                                           {"STOTHER", "id=" + QString::number(province)}});
        };
        auto registerAddress = [&](int province) {
            emu_->post(
                "_vti_comm/close.asp",
                ("url_no=login_qy&review=" + EmulatorFixture::encode(inner(province))).toLatin1());
        };
        auto readBack = [&] { return firstCell(emu_->get("_vti_comm/close.asp?url_no=login_qy")); };
        emu_->setSession(QByteArray());
        registerAddress(5);
        const QByteArray a = emu_->session();
        QVERIFY(!a.isEmpty());
        QCOMPARE(readBack(), QStringLiteral("5"));
        QCOMPARE(emu_->login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword),
                 qint64(EmulatorFixture::DemoId));
        // The login gives a new session with nothing yet under login_qy, so the page answers
        // without a table.
        QCOMPARE(readBack(), QStringLiteral("<no table>")); // not A's
        registerAddress(7);
        QCOMPARE(readBack(), QStringLiteral("7"));
        // Back in session a, its 5 is still there, untouched by the 7 registered under the
        // member's session.
        emu_->setSession(a);
        QCOMPARE(readBack(), QStringLiteral("5"));
    }

    // However many visitor sessions callers open, a member's session stays;
    // visitors make room among themselves.
    void visitorsNeverEndMemberSessions() {
        // Uses the store directly; open takes the firm id, with 0 for a visitor. One more visitor
        // than MaxSessions is opened, yet the member is still found with its firm, exactly one
        // member remains, and visitors are held at MaxVisitors.
        SessionStore store(std::chrono::seconds(1800));
        const QByteArray member = store.open(EmulatorFixture::DemoId);
        const QByteArray cookie = QByteArray(SessionStore::CookieName) + '=' + member;
        QByteArray firstVisitor;
        for (qsizetype i = 0; i <= SessionStore::MaxSessions; ++i) {
            const QByteArray v = store.open(0);
            if (i == 0) firstVisitor = v;
        }
        QVERIFY(store.find(cookie));
        QCOMPARE(store.find(cookie)->firm, qint64(EmulatorFixture::DemoId));
        QCOMPARE(store.memberCount(), qsizetype(1));
        QCOMPARE(store.visitorCount(), SessionStore::MaxVisitors);
        // The visitor unused longest gave way.
        QVERIFY(!store.find(QByteArray(SessionStore::CookieName) + '=' + firstVisitor));
        // Members make room among members only.
        for (qsizetype i = 0; i < SessionStore::MaxSessions; ++i)
            store.open(100 + i);
        // Opening MaxSessions more members on top of the first leaves MaxSessions of them, so one
        // member gave way, while the visitor count stays at MaxVisitors.
        QCOMPARE(store.memberCount(), SessionStore::MaxSessions);
        QCOMPARE(store.visitorCount(), SessionStore::MaxVisitors);
    }

    // Registered addresses are bounded in length, per session and in total;
    // visitors give way for room, a member's address stays.
    void registeredAddressesBounded() {
        SessionStore store(std::chrono::seconds(1800));
        const QByteArray member = store.open(EmulatorFixture::DemoId);
        QCOMPARE(store.registerAddress(member, "login_qy", "http://member"),
                 SessionStore::Registered::Kept);
        const QString longest(SessionStore::MaxAddressChars, u'a');
        const QByteArray visitor = store.open(0);
        QCOMPARE(store.registerAddress(visitor, "k", longest + u'a'),
                 SessionStore::Registered::TooLong);
        QCOMPARE(store.registeredChars(), qsizetype(8 + 13));
        // One session: the same key replaces, a full session starts over.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(store.registerAddress(visitor, "k", longest), SessionStore::Registered::Kept);
        // Ten registrations under the same key leave one entry, adding 1 for "k" plus the address
        // length once.
        QCOMPARE(store.registeredChars(), qsizetype(8 + 13 + 1 + longest.size()));
        // One key more than MaxRegistered makes the session start over, dropping the long "k"
        // entry and the earlier keys, so the total must fall below 21 plus 10 chars for each
        // allowed entry.
        for (int i = 0; i <= SessionStore::MaxRegistered; ++i)
            store.registerAddress(visitor, QString::number(i), "http://x");
        QVERIFY(store.registeredChars() < 8 + 13 + SessionStore::MaxRegistered * 10);
        // Many visitors: the total stays within its bound.
        for (int i = 0; i < 200; ++i) {
            // Each new visitor adds 8 + MaxAddressChars. The total must never pass MaxTotalChars,
            // so visitors give way, their count ends below 200, and the member's entry is kept.
            const QByteArray v = store.open(0);
            QCOMPARE(store.registerAddress(v, "login_qy", longest), SessionStore::Registered::Kept);
            QVERIFY(store.registeredChars() <= SessionStore::MaxTotalChars);
        }
        QVERIFY(store.visitorCount() < 200);
        QCOMPARE(store.registered(member, "login_qy"), std::optional<QString>("http://member"));
        // Ending sessions gives their room back.
        store.end(member);
        QVERIFY(!store.registered(member, "login_qy"));
        // Once the member's session ends, what remains is exactly one login_qy entry per visitor,
        // so the first visitor's entries were given back when it gave way.
        QCOMPARE(store.registeredChars(), store.visitorCount() * (8 + longest.size()));
    }

    // A registration too long for the relay is refused without a session
    // being opened for it.
    void closeRelayRefusesLongAddress() {
        // The address is MaxAddressChars of "a" plus the web root and page, so it passes the
        // limit. The refusal sets no cookie and answers without a table, and the read that
        // follows, still without a session, finds nothing registered.
        emu_->setSession(QByteArray());
        const QString address =
            emu_->webRoot() + "link/help.asp?x=" + QString(SessionStore::MaxAddressChars, u'a');
        const auto reply =
            emu_->post("_vti_comm/close.asp",
                       ("url_no=login_qy&review=" + EmulatorFixture::encode(address)).toLatin1());
        QCOMPARE(reply.status, 200);
        QCOMPARE(firstCell(reply), QStringLiteral("<no table>"));
        QVERIFY(reply.setCookie.isEmpty());
        QCOMPARE(firstCell(emu_->get("_vti_comm/close.asp?url_no=login_qy")),
                 QStringLiteral("<no table>"));
    }

    void deletedIdNotReused() {
        QCOMPARE(emu_->login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword),
                 qint64(EmulatorFixture::DemoId));
        // A delete that goes through answers "0" as its first cell, unlike the "<no row>" of a
        // refused one. The next new record must get an id above the deleted one.
        const qint64 first = save("ximu", "id=0 and qiye_id=1", {{"XIMU", "first"}}).toLongLong();
        QVERIFY(first > 0);
        QCOMPARE(
            firstCell(send({"GET",
                            Delete,
                            {{"stable", "ximu"}, {"stother", "id=" + QString::number(first)}}})),
            QStringLiteral("0"));
        const qint64 second = save("ximu", "id=0 and qiye_id=1", {{"XIMU", "second"}}).toLongLong();
        QVERIFY(second > first);
    }

    void readsStayOpen() {
        // With no session, the detail page still returns brand 1 with its owner 2, a record of
        // another firm.
        emu_->setSession(QByteArray());
        const auto rows = EmulatorFixture::table(
            emu_->get("_vti_product/_vti_detail_field_s.asp?" +
                      EmulatorFixture::query(
                          {{"STABLE", "MUMU"}, {"STRDATA", "id,qiye_id,"}, {"STOTHER", "id=1"}}))
                .text());
        QVERIFY(rows.has_value());
        QCOMPARE(rows->value(0), (QStringList{"1", "2"}));
    }

    void everyWritableTableDeclaresItsOwner() {
        // A writable table with a parent table must name an existing parent column, and that
        // parent must declare owners; any other writable table must declare owners, each an
        // existing column of its own.
        for (const TableDef &t : PortalTables::all()) {
            if (!t.writable()) continue;
            // Order lines are owned through their order, which declares its owners.
            if (const TableDef *parent = RecordOwner::parentOf(t)) {
                QVERIFY2(t.column(t.parentColumn), qPrintable(t.name + u'.' + t.parentColumn));
                QVERIFY2(!parent->owners.isEmpty(), qPrintable(parent->name));
                continue;
            }
            QVERIFY2(!t.owners.isEmpty(), qPrintable(t.name));
            for (const QString &owner : t.owners)
                QVERIFY2(t.column(owner), qPrintable(t.name + u'.' + owner));
        }
    }
};

QTEST_MAIN(TestPortalSessions)
#include "tst_portal_sessions.moc"
