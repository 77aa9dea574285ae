// Reads and writes against the portal emulator: the fetch modes, the relay
// pages, and texts with markup characters and line breaks read back as
// they were saved.
#include "base/config.h"
#include "base/session.h"
#include "base/transfercontrol.h"
#include "emulatorfixture.h"
#include "net/portalread.h"
#include "net/portalrequests.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QTest>

#include <memory>

using namespace PortalRequest;
using Rows = QList<QStringList>;

class TestPortalRead : public QObject {
    Q_OBJECT
private:
    // One emulator serves the whole test case; it is created in initTestCase and destroyed in
    // cleanupTestCase.
    std::unique_ptr<EmulatorFixture> portal_;
    // The province list from the login folder is the sample read in fetchModes.
    QString provinces() const { return fieldQuery(Folder::Login, "SHEN", "id,shen,"); }

private slots:
    void initTestCase() {
        TestEnv::init();
        portal_ = std::make_unique<EmulatorFixture>();
        // Every later test needs the emulator, so the case stops here with the emulator's error.
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
    }
    // Each test starts from reset state pointed at the emulator. Its request log is cleared, so
    // the counts below see only that test's requests.
    void init() {
        TestEnv::resetState();
        Config::WebRoot = portal_->webRoot();
        TransferControl::instance().setAccessType(1);
        portal_->clearRequests();
    }
    void cleanupTestCase() { portal_.reset(); }

    // FetchMode 2 reads the page directly and FetchMode 1 through the review relay, with the same
    // rows. FetchMode 0 makes allRows fail without sending any request.
    void fetchModes() {
        Rows direct;
        testSession().FetchMode = 2;
        QVERIFY(PortalRead::allRows(provinces(), 2, direct));
        QVERIFY(!direct.isEmpty());
        QCOMPARE(portal_->requestsTo("_vti_login/_vti_detail_field_s.asp").size(), 1);

        Rows relayed;
        testSession().FetchMode = 1;
        QVERIFY(PortalRead::allRows(provinces(), 2, relayed));
        QCOMPARE(relayed, direct);
        QCOMPARE(portal_->requestsTo("_vti_comm/review.asp").size(), 1);

        portal_->clearRequests();
        Rows none;
        testSession().FetchMode = 0;
        QVERIFY(!PortalRead::allRows(provinces(), 2, none));
        QVERIFY(none.isEmpty());
        QVERIFY(portal_->requests().isEmpty());

        // The close relay path makes three requests to close.asp and yields the same rows as the
        // direct read.
        Rows registered;
        QVERIFY(PortalRead::rowsThroughCloseRelay(
            provinces(), 2, [&registered](const QStringList &cells) { registered << cells; }));
        QCOMPARE(registered, direct);
        QCOMPARE(portal_->requestsTo("_vti_comm/close.asp").size(), 3);
    }

    // Markup characters and line breaks survive a save, a text post and a read.
    void textsReadBackAsSaved() {
        testSession().FetchMode = 2;
        // The saves below need a logged-in session.
        QVERIFY(portal_->logInClient(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword));
        testSession().OwnFirmId = EmulatorFixture::DemoId;
        const QString name = QStringLiteral("a<b>c 'q' 商品");
        const QString intro = QStringLiteral("line1\r\nline2 <x> a>b");
        qint64 id = 0;
        // A save with record id 0 returns the new record's id in its first cell.
        QVERIFY(PortalRead::firstCellNumber(
            saveQuery("ximu", recordCondition("ximu", 0), {{"XIMU", name}, {"NOTH", "True"}}), id));
        QVERIFY(id > 0);
        const PostHandle post =
            PortalRead::post(textPost("ximu", recordCondition("ximu", id), "JISH", intro));
        QVERIFY(post->wait());
        QStringList cells;
        QVERIFY(PortalRead::lastRow(
            fieldQuery(Folder::Product, "XIMU", "ximu,jish,", "id=" + PortalValue::number(id)), 2,
            cells));
        QCOMPARE(cells, (QStringList{name, intro}));
    }

    // The portal's session lives in the transfer control's cookie jar on its
    // worker thread: a login through either fetch mode lets the saves and
    // text posts that follow through; after a logout they are refused.
    void writesCarryTheSession_data() {
        QTest::addColumn<int>("fetchMode");
        QTest::newRow("direct") << 2;
        QTest::newRow("through the relay page") << 1;
    }
    // The test starts logged out, so the save is refused and its first cell reads 0, which differs
    // from the -1 set before.
    void writesCarryTheSession() {
        QFETCH(int, fetchMode);
        testSession().FetchMode = fetchMode;
        testSession().OwnFirmId = EmulatorFixture::DemoId;
        const QString save =
            saveQuery("ximu", recordCondition("ximu", 0), {{"XIMU", "会话"}, {"NOTH", "True"}});
        QVERIFY(PortalRead::rows(logoutAddress(EmulatorFixture::DemoNumber), 1,
                                 [](const QStringList &) {}));
        qint64 id = -1;
        QVERIFY(PortalRead::firstCellNumber(save, id));
        QCOMPARE(id, qint64(0));

        // After a login the same save returns a new id, and the text post's value is read back
        // from the emulator's database directly.
        QStringList member;
        QVERIFY(PortalRead::lastRow(
            loginAddress(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword), 7, member));
        QCOMPARE(member.value(0), QString::number(EmulatorFixture::DemoId));
        QVERIFY(PortalRead::firstCellNumber(save, id));
        QVERIFY(id > 0);
        QVERIFY(PortalRead::post(textPost("ximu", recordCondition("ximu", id), "JISH", "简介"))
                    ->wait());
        QCOMPARE(portal_->scalar("SELECT jish FROM ximu WHERE id = ?", {id}).toString(),
                 QStringLiteral("简介"));
    }
};

QTEST_GUILESS_MAIN(TestPortalRead)
#include "tst_portalread.moc"
