// The login window against the portal emulator and a temporary DATA.MDB.
#include "accounts/frmlogin_qy.h"
#include "app/mdifrmmain.h"
#include "base/config.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "diskfull.h"
#include "emulatorfixture.h"
#include "gateways/passwordhash.h"
#include "httptestserver.h"
#include "net/ras.h"
#include "onlineclient.h"
#include "plainform.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/tray.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
using OnlineClient::goOffline;
// Rows of the local account table, written straight into the file.
class LocalAccounts {
public:
    // Each instance opens its own named SQLite connection on the program's database file; the
    // static counter gives every instance a new connection name, so instances never clash in Qt's
    // connection registry.
    explicit LocalAccounts(const QString &path) : name_("accounts-" + QString::number(++count_)) {
        auto db = QSqlDatabase::addDatabase("QSQLITE", name_);
        db.setDatabaseName(path);
        db.open();
    }
    // Closing and then removing the connection by name releases the file when the local instance
    // goes out of scope, before cleanup drops the temporary program directory.
    ~LocalAccounts() {
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // Inserts a row with the given portal id, number, name and password and returns its row id, or
    // -1 when the insert fails; a null QString password is stored as SQL NULL, which the tests for
    // accounts without a password rely on.
    int add(qint64 portalId, const QString &no, const QString &name, const QString &pass) {
        QSqlQuery q(QSqlDatabase::database(name_));
        q.prepare("INSERT INTO QYXX (R_ID, user_no, user_name, user_pass) VALUES (?,?,?,?)");
        q.addBindValue(portalId);
        q.addBindValue(no);
        q.addBindValue(name);
        q.addBindValue(pass);
        if (!q.exec()) return -1;
        return q.lastInsertId().toInt();
    }
    // Gives the stored password text of the row, or "" when no such row exists; a NULL password
    // also reads as "", so isNull is the way to tell the two apart.
    QString pass(int id) {
        QSqlQuery q(QSqlDatabase::database(name_));
        q.prepare("SELECT user_pass FROM QYXX WHERE id = ?");
        q.addBindValue(id);
        q.exec();
        return q.next() ? q.value(0).toString() : QString();
    }
    // True only when the query runs, the row exists and its password column is SQL NULL; a failed
    // query or a missing row gives false.
    bool isNull(int id) {
        QSqlQuery q(QSqlDatabase::database(name_));
        q.prepare("SELECT user_pass IS NULL FROM QYXX WHERE id = ?");
        q.addBindValue(id);
        return q.exec() && q.next() && q.value(0).toBool();
    }
    // Runs raw SQL on this instance's connection and ignores the result.
    void exec(const QString &sql) { QSqlQuery(QSqlDatabase::database(name_)).exec(sql); }

private:
    QString name_;
    // Counts instances over the whole run so that each connection name is new.
    static inline int count_ = 0;
};

// What the success message box showed: its three label texts, with seen set only when the box was
// caught while it was up.
struct SuccessBox {
    QString line1, line2, line3;
    bool seen = false;
};

// Reads the success message while it is up, then presses its button.
void catchSuccessBox(SuccessBox &box) {
    // The box is captured by reference, so each SuccessBox must live until the timer has fired; if
    // no modal window named frmMsgBox is active 50 ms after arming, nothing is recorded and seen
    // stays false.
    QTimer::singleShot(50, [&box] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != "frmMsgBox") return;
        box.seen = true;
        // A box named frmMsgBox must carry labels Label1 to Label3 and a cmdOK button; the lookups
        // are used without a null check.
        box.line1 = modal->findChild<QLabel *>("Label1")->text();
        box.line2 = modal->findChild<QLabel *>("Label2")->text();
        box.line3 = modal->findChild<QLabel *>("Label3")->text();
        // Clicking OK closes the modal box, so the login's call returns and the test goes on.
        modal->findChild<QPushButton *>("cmdOK")->click();
    });
}

// Shows the login window through the window registry; the cast gives null if the registered window
// is not a frmLogin_qy.
frmLogin_qy *openLogin() {
    return qobject_cast<frmLogin_qy *>(Forms::show("frmLogin_qy"));
}

// Sets the number box's edit text instead of picking an item, so any number can be typed,
// including one that is not in the list, and then confirms as a click on OK does.
void typeAndConfirm(frmLogin_qy *w, const QString &no, const QString &pass) {
    w->cmbUser_no->setEditText(no);
    w->txtPassword->setText(pass);
    w->cmdOK->click();
}

} // namespace

class TestLogin : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
private slots:
    // Runs once per run: sets up the shared test environment and installs the disk-full switch
    // that the full-disk test turns on.
    void initTestCase() {
        TestEnv::init();
        DiskFull::install();
    }
    // Before each test: the state is reset, no earlier connection check or dial-up interface is
    // remembered, and a new temporary program directory supplies the database path that the tests
    // open.
    void init() {
        TestEnv::resetState();
        ForgetConnectionCheck();
        SettingsStore::remove("DialupInterfaces");
        program_ = std::make_unique<TempProgramDir>();
        Config::AccessType = 2; // a proxy network counts as online
        // Tests that need other access or fetch settings, or the portal out of reach, set them
        // themselves or call goOffline.
        testSession().FetchMode = 2;
    }
    // Undoes the setup of each test: disk writes are allowed again, every window is unloaded, and
    // then the temporary program directory is dropped.
    void cleanup() {
        DiskFull::set(DiskFull::Files::None);
        TestEnv::unloadForms();
        program_.reset();
    }

    // The number list is filled from the local account table in row order; three rows give three
    // items, and the last one is the current text when the window opens.
    void numberListFromLocalTable() {
        LocalAccounts accounts(program_->databasePath());
        accounts.add(1, "101", "甲", "x");
        accounts.add(2, "102", "乙", "x");
        accounts.add(3, "103", "丙", "x");
        frmLogin_qy *w = openLogin();
        QCOMPARE(w->cmbUser_no->count(), 3);
        QCOMPARE(w->cmbUser_no->itemText(0), QStringLiteral("101"));
        QCOMPARE(w->cmbUser_no->itemText(2), QStringLiteral("103"));
        QCOMPARE(w->cmbUser_no->currentText(), QStringLiteral("103"));
    }

    // Logs in against the portal emulator with a number and a password full of quotes, percent
    // signs and non-ASCII text, then checks the single login request and the session that the
    // member record fills.
    void portalLoginSendsExactRequest() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        const int id = int(portal.addMember("2'%号", "p'w%d中", "甲乙公司", 3, 2, 2));
        MDIFrmMAIN main;
        TrayAdd();

        SuccessBox box;
        catchSuccessBox(box);
        typeAndConfirm(openLogin(), "2'%号", "p'w%d中");

        // Exactly one request to the login page, with three parameters in a fixed order; their
        // names are compared without regard to case.
        const auto logins = portal.requestsTo("_vti_login/_vti_login2.asp");
        QCOMPARE(logins.size(), 1);
        const auto &params = logins.first().params;
        QCOMPARE(params.size(), 3);
        QCOMPARE(params[0].first.toUpper(), QStringLiteral("USER_NO"));
        QCOMPARE(params[0].second, QStringLiteral("2'%号"));
        QCOMPARE(params[1].first.toUpper(), QStringLiteral("USER_PASS"));
        // Only the absence of the typed password is checked; what is sent in its place is not
        // fixed by this test.
        QVERIFY(!params[1].second.contains("p'w%d"));
        QCOMPARE(params[2].first.toUpper(), QStringLiteral("SOFT_VER"));
        QCOMPARE(params[2].second, QStringLiteral("3.0"));

        // The three lines of the success box name the member's kind, its number as typed and its
        // firm name.
        QVERIFY(box.seen);
        QCOMPARE(box.line1, QStringLiteral("网络登录成功！！！VIP用户"));
        QCOMPARE(box.line2, QStringLiteral("用户编号：2'%号"));
        QCOMPARE(box.line3, QStringLiteral("用户名称：甲乙公司"));
        // LoginMode 1 marks a portal login, and OwnLocalId stays 0 because no local account row
        // exists here.
        QCOMPARE(session().LoginMode, 1);
        QVERIFY(session().LoggedIn);
        QCOMPARE(session().OwnFirmId, id);
        QCOMPARE(session().OwnTradeId, 3);
        QCOMPARE(session().MemberLevel, 2);
        QCOMPARE(session().OwnLocalId, 0);
        // A successful login closes its window and logs no message box besides the success box,
        // which catchSuccessBox handles apart from MsgBox::log.
        QVERIFY(!Forms::isLoaded("frmLogin_qy"));
        QVERIFY(MsgBox::log().isEmpty());

        // The next tray press shows the menu of a portal login.
        main.TrayIcon_MouseMove(MDIFrmMAIN::WM_LBUTTONDOWN);
        // After a portal login the tray menu enables the portal items; the menu is hidden again so
        // it does not stay open into the next test.
        QVERIFY(main.menuItem("mnuXimu_WEB")->isEnabled());
        QVERIFY(main.menuItem("mnuRegister_QY")->isEnabled());
        main.mnuSystem()->hide();
    }

    // With the portal out of reach, a local row whose stored hash matches the typed password logs
    // in as mode 2 and takes its firm id, name and row id from that row.
    void offlineLocalLogin() {
        LocalAccounts accounts(program_->databasePath());
        const int local = accounts.add(77, "5001", "本地公司", PasswordHash::hash("secret"));
        goOffline();
        // Values other than the defaults, so that an overwrite by the local login would show in
        // the checks below.
        testSession().OwnTradeId = 9;
        testSession().FetchMode = 1;
        MDIFrmMAIN main;
        TrayAdd();
        SuccessBox box;
        catchSuccessBox(box);
        typeAndConfirm(openLogin(), "5001", "secret");
        QVERIFY(box.seen);
        QCOMPARE(box.line1, QStringLiteral("网络登录成功！！！免费用户"));
        QCOMPARE(session().LoginMode, 2);
        QCOMPARE(session().OwnFirmId, 77);
        QCOMPARE(session().OwnLocalId, local);
        QCOMPARE(session().OwnFirmName, QStringLiteral("本地公司"));
        // The portal's values are not touched by a local login.
        QCOMPARE(session().OwnTradeId, 9);
        QCOMPARE(session().FetchMode, 1);
        main.TrayIcon_MouseMove(MDIFrmMAIN::WM_LBUTTONDOWN);
        // After a local login the local item is enabled and the portal item disabled, the reverse
        // of the portal case.
        QVERIFY(main.menuItem("mnuXimu")->isEnabled());
        QVERIFY(!main.menuItem("mnuXimu_WEB")->isEnabled());
        main.mnuSystem()->hide();
    }

    // A local row matching the typed password does not win while the portal is reachable: the
    // portal's refusal ends the attempt with the invalid-password message, clears the password box
    // and leaves the window open, yet the matched local row id is still recorded.
    void portalRefusalAfterLocalMatch() {
        EmulatorFixture portal;
        QVERIFY(portal.isRunning());
        Config::WebRoot = portal.webRoot();
        portal.addMember("6001", "right", "某公司");
        LocalAccounts accounts(program_->databasePath());
        // The local row still has the old password; the portal has another.
        const int local = accounts.add(55, "6001", "某公司", PasswordHash::hash("old"));
        frmLogin_qy *w = openLogin();
        typeAndConfirm(w, "6001", "old");
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("无效的用户名或密码，请重试!"));
        QCOMPARE(MsgBox::log().first().title, QStringLiteral("登录"));
        QCOMPARE(session().LoginMode, 0);
        QVERIFY(!session().LoggedIn);
        QCOMPARE(session().OwnFirmId, 0);
        QCOMPARE(session().OwnLocalId, local);
        QVERIFY(Forms::isLoaded("frmLogin_qy"));
        QVERIFY(w->txtPassword->text().isEmpty());
    }

    // A portal too busy to check the password says so, not that the
    // password is wrong; the attempt fails as any other.
    void busyPortalSaysSo() {
        // Answers every request with a table row whose first cell is 0 and whose other cells are
        // empty, plus the X-Portal-Login header set to busy.
        HttpTestServer server([](const HttpTestRequest &) {
            HttpTestResponse r;
            r.body = "<html>start_pos<table><tr><td>0</td><td></td><td></td><td></td><td></td>"
                     "<td></td><td></td></tr></table>";
            r.headers << qMakePair(QByteArray("X-Portal-Login"), QByteArray("busy"));
            return r;
        });
        Config::WebRoot = server.baseUrl();
        LocalAccounts accounts(program_->databasePath());
        const int local = accounts.add(55, "6001", "某公司", PasswordHash::hash("right"));
        frmLogin_qy *w = openLogin();
        typeAndConfirm(w, "6001", "right");
        // One request only: the busy answer is not retried.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("网站繁忙，请稍后再试"));
        QCOMPARE(MsgBox::log().first().title, QStringLiteral("登录"));
        // The failure leaves mode 0 and the window open with an empty password box, as a refused
        // password does, but with its own message.
        QCOMPARE(session().LoginMode, 0);
        QVERIFY(!session().LoggedIn);
        QCOMPARE(session().OwnLocalId, local);
        QVERIFY(Forms::isLoaded("frmLogin_qy"));
        QVERIFY(w->txtPassword->text().isEmpty());
    }

    // A portal that cannot be reached, found so by the check before the
    // login or by the request itself, is said to be out of reach: the
    // password is not called wrong, whether or not a local account exists.
    void unreachablePortalSaysSo_data() {
        QTest::addColumn<bool>("seenBefore");
        QTest::addColumn<bool>("localAccount");
        QTest::newRow("nothing listens") << false << false;
        QTest::newRow("nothing listens, local account") << false << true;
        QTest::newRow("gone since the last check") << true << false;
    }
    // A port is opened and then closed so that nothing listens on it; with seenBefore the
    // connection check first succeeds while the port is still open, so the failure comes from the
    // login request and not from the check.
    void unreachablePortalSaysSo() {
        QFETCH(bool, seenBefore);
        QFETCH(bool, localAccount);
        auto listening = std::make_unique<QTcpServer>();
        QVERIFY(listening->listen(QHostAddress::LocalHost));
        // Replaces the AccessType 2 that init sets, for this test only.
        Config::AccessType = 1;
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:%1/").arg(listening->serverPort());
        if (seenBefore) QVERIFY(CheckConnection());
        listening.reset();
        LocalAccounts accounts(program_->databasePath());
        // With localAccount the stored hash is of a different password than the one typed, so a
        // local match could not explain the message either.
        if (localAccount) accounts.add(55, "6001", "某公司", PasswordHash::hash("old"));
        MDIFrmMAIN main;
        TrayAdd();
        frmLogin_qy *w = openLogin();
        typeAndConfirm(w, "6001", "new");
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("网络连接失败！！！"));
        QCOMPARE(MsgBox::log().first().title, QStringLiteral("登录"));
        // Failing to reach the portal also switches the tray picture to the offline one.
        QCOMPARE(TrayState::instance().picture(), TrayState::Offline);
        QCOMPARE(session().LoginMode, 0);
        QVERIFY(!session().LoggedIn);
        QVERIFY(Forms::isLoaded("frmLogin_qy"));
    }

    // A local row holding a plain password, a quote included, logs in offline and is rewritten
    // with a hash that matches the exact password and not the same password with a trailing space.
    void legacyPlainPasswordIsRehashed() {
        LocalAccounts accounts(program_->databasePath());
        const int local = accounts.add(12, "7001", "旧账户", "plain'pw");
        goOffline();
        SuccessBox box;
        catchSuccessBox(box);
        typeAndConfirm(openLogin(), "7001", "plain'pw");
        QCOMPARE(session().LoginMode, 2);
        const QString stored = accounts.pass(local);
        QVERIFY(PasswordHash::isHashed(stored));
        QVERIFY(!stored.contains("plain'pw"));
        QVERIFY(PasswordHash::matches(stored, "plain'pw"));
        QVERIFY(!PasswordHash::matches(stored, "plain'pw "));
    }

    // A failed rehash is a failed write: reported, the attempt ends, the row is as it was.
    void legacyRehashOnAFullDisk() {
        // The plain password makes the login rewrite the row, the write that the full disk below
        // makes fail.
        LocalAccounts accounts(program_->databasePath());
        const int local = accounts.add(12, "7001", "旧账户", "plainpw");
        goOffline();
        frmLogin_qy *w = openLogin();
        // The disk-full switch goes on only after the window is open, so only writes made by the
        // confirm fail.
        DiskFull::set(DiskFull::Files::All);
        typeAndConfirm(w, "7001", "plainpw");
        DiskFull::set(DiskFull::Files::None);
        // Two messages are logged: the lock failure text and then a line that begins with "13: ";
        // the window closes, the login fails and the row keeps its plain password.
        QCOMPARE(MsgBox::log().size(), 2);
        QCOMPARE(MsgBox::log().at(0).text, QStringLiteral("网络锁定失败，操作无效"));
        QVERIFY(MsgBox::log().at(1).text.startsWith(QStringLiteral("13: ")));
        QCOMPARE(session().LoginMode, 0);
        QVERIFY(!session().LoggedIn);
        QVERIFY(!Forms::isLoaded("frmLogin_qy"));
        QCOMPARE(accounts.pass(local), QStringLiteral("plainpw"));
    }

    // An account kept without a password never logs in offline, whatever is typed, and no
    // hash of an empty password is stored.
    void accountWithoutPasswordStaysOffline_data() {
        // Rows pair a NULL or empty stored password with an empty or a non-empty typed one.
        QTest::addColumn<bool>("nullPass");
        QTest::addColumn<QString>("typed");
        QTest::newRow("NULL, empty typed") << true << "";
        QTest::newRow("NULL, something typed") << true << "x";
        QTest::newRow("empty, empty typed") << false << "";
        QTest::newRow("empty, something typed") << false << "x";
    }
    void accountWithoutPasswordStaysOffline() {
        QFETCH(bool, nullPass);
        QFETCH(QString, typed);
        LocalAccounts accounts(program_->databasePath());
        // A null QString stores NULL and the empty literal stores empty text; isNull confirms
        // which one was written before the login.
        const int local = accounts.add(31, "8100", "无密码", nullPass ? QString() : "");
        QCOMPARE(accounts.isNull(local), nullPass);
        goOffline();
        typeAndConfirm(openLogin(), "8100", typed);
        // Exactly one message, the connection failure, whatever was typed.
        QCOMPARE(MsgBox::log().size(), 1);
        // Without the portal nobody can tell whether the password is right.
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("网络连接失败！！！"));
        QCOMPARE(session().LoginMode, 0);
        QVERIFY(!session().LoggedIn);
        // Afterwards the column is still NULL or still empty as before, and empty in both cases:
        // no hash was written, not even of the empty password.
        QCOMPARE(accounts.isNull(local), nullPass);
        QVERIFY(accounts.pass(local).isEmpty());
    }

    // It gets its hash from its first portal login, and logs in offline from then on.
    void firstPortalLoginStoresThePassword() {
        // Both local rows start with a NULL password; the portal login stores a hash only in the
        // row of the member who logged in, and the other row stays NULL.
        EmulatorFixture portal;
        QVERIFY(portal.isRunning());
        Config::WebRoot = portal.webRoot();
        const int id = int(portal.addMember("8101", "pw8101", "新账户"));
        LocalAccounts accounts(program_->databasePath());
        const int local = accounts.add(id, "8101", "新账户", QString());
        const int other = accounts.add(id + 1, "8102", "别人", QString());
        SuccessBox box;
        catchSuccessBox(box);
        typeAndConfirm(openLogin(), "8101", "pw8101");
        QVERIFY(box.seen);
        QCOMPARE(session().LoginMode, 1);
        QVERIFY(PasswordHash::matches(accounts.pass(local), "pw8101"));
        QVERIFY(accounts.isNull(other));

        // The portal out of reach.
        goOffline();
        // Names under the .invalid domain never resolve, so the portal cannot be reached from here
        // on.
        Config::WebRoot = "HTTP://portal.invalid/";
        // An empty password fails offline even though the row now holds a hash.
        typeAndConfirm(openLogin(), "8101", "");
        QCOMPARE(session().LoginMode, 0);
        SuccessBox offline;
        catchSuccessBox(offline);
        // The right password now logs in offline as mode 2, from the row that the portal login
        // filled.
        typeAndConfirm(openLogin(), "8101", "pw8101");
        QVERIFY(offline.seen);
        QCOMPARE(session().LoginMode, 2);
        QCOMPARE(session().OwnLocalId, local);
    }

    // Cached windows belong to the member who logged in; a failed attempt in between does not
    // make them anybody's.
    void cachesFollowTheirMember_data() {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("another member") << "9202" << true;
        QTest::newRow("the same member again") << "9201" << false;
    }
    // Logs in as 9201, loads a window marked as a member cache, fails once with a wrong password,
    // then logs in as the second number: the window outlives the failure and is dropped only when
    // a different member logs in.
    void cachesFollowTheirMember() {
        QFETCH(QString, second);
        QFETCH(bool, dropped);
        EmulatorFixture portal;
        QVERIFY(portal.isRunning());
        Config::WebRoot = portal.webRoot();
        portal.addMember("9201", "pa", "甲公司");
        portal.addMember("9202", "pb", "乙公司");
        // A window registered only for this test, so that it can be loaded and marked as a member
        // cache.
        Forms::registerForm("CachedPicker", [] { return new PlainForm("picker", false, false); });
        const QHash<QString, QString> passwords{{"9201", "pa"}, {"9202", "pb"}};

        SuccessBox first;
        catchSuccessBox(first);
        typeAndConfirm(openLogin(), "9201", "pa");
        QVERIFY(first.seen);
        Forms::load("CachedPicker");
        Forms::markMemberCache("CachedPicker");

        // A wrong password for the same member resets the mode to 0, but the cached window stays
        // loaded.
        typeAndConfirm(openLogin(), "9201", "wrong");
        QCOMPARE(session().LoginMode, 0);
        QVERIFY(Forms::isLoaded("CachedPicker"));

        SuccessBox next;
        catchSuccessBox(next);
        typeAndConfirm(openLogin(), second, passwords.value(second));
        QVERIFY(next.seen);
        QCOMPARE(Forms::isLoaded("CachedPicker"), !dropped);
    }

    // Return confirms and Escape cancels, from either box.
    void returnAndEscape_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("key");
        QTest::newRow("return in the password box") << "txtPassword" << int(Qt::Key_Return);
        QTest::newRow("enter in the number box") << "cmbUser_no" << int(Qt::Key_Enter);
        QTest::newRow("escape in the password box") << "txtPassword" << int(Qt::Key_Escape);
        QTest::newRow("escape in the number box") << "cmbUser_no" << int(Qt::Key_Escape);
    }
    // Return or Enter in either box confirms and logs in offline as mode 2; Escape closes the
    // window without a success box and keeps mode 1, with LoggedIn false.
    void returnAndEscape() {
        QFETCH(QString, box);
        QFETCH(int, key);
        LocalAccounts accounts(program_->databasePath());
        accounts.add(41, "9301", "键盘公司", PasswordHash::hash("kb"));
        goOffline();
        testSession().LoginMode = 1; // an earlier login, kept by a cancel
        frmLogin_qy *w = openLogin();
        w->cmbUser_no->setEditText("9301");
        w->txtPassword->setText("kb");
        // The key goes to the named child, the number box or the password box, so each box is
        // checked on its own.
        QWidget *target = w->findChild<QWidget *>(box);
        QVERIFY(target);
        SuccessBox success;
        catchSuccessBox(success);
        QTest::keyClick(target, Qt::Key(key));
        QVERIFY(!Forms::isLoaded("frmLogin_qy"));
        if (key == Qt::Key_Escape) {
            QCOMPARE(session().LoginMode, 1);
            QVERIFY(!session().LoggedIn);
            // QTRY_VERIFY keeps checking for a while, past the 50 ms timer, so a success box that
            // came late would still be caught.
            QTRY_VERIFY(!success.seen);
        } else {
            QVERIFY(success.seen);
            QCOMPARE(session().LoginMode, 2);
            QCOMPARE(session().OwnFirmId, 41);
        }
    }

    // Numbers are compared literally: quotes, SQL text and the LIKE wildcards % and _ match only
    // the same text, and long or non-ASCII numbers match themselves.
    void numberMatchedLiterally_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::newRow("apostrophe") << "O'Neil"
                                    << "O'Neil" << true;
        QTest::newRow("sql text") << "x"
                                  << "x' OR '1'='1" << false;
        QTest::newRow("percent") << "50%"
                                 << "5%" << false;
        QTest::newRow("underscore") << "a_b"
                                    << "a_c" << false;
        QTest::newRow("chinese") << "会员一"
                                 << "会员一" << true;
        QTest::newRow("long") << QString(1000, 'n') << QString(1000, 'n') << true;
    }
    void numberMatchedLiterally() {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        LocalAccounts accounts(program_->databasePath());
        // Password stored plain, which logs in offline as in the plain-password case.
        accounts.add(3, stored, "公司", "pw");
        goOffline();
        SuccessBox box;
        catchSuccessBox(box);
        typeAndConfirm(openLogin(), typed, "pw");
        // A match logs in as mode 2 with the success box; a number that does not match leaves mode
        // 0 and shows no success box.
        QCOMPARE(session().LoginMode, matches ? 2 : 0);
        QCOMPARE(box.seen, matches);
    }

    // Each malformed answer, a dropped connection included, ends in the same invalid-password
    // message and no login.
    void badPortalAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        // The rows that the login reads come after this marker and the table start.
        const QByteArray head = "<html>start_pos<table>";
        QTest::newRow("non-numeric id") << head + "<tr><td>x</td><td>1</td><td>n</td><td>2</td>"
                                                  "<td>3</td><td>t</td><td>0</td></tr></table>"
                                        << int(HttpTestResponse::Answer);
        QTest::newRow("non-numeric level")
            << head + "<tr><td>5</td><td>1</td><td>n</td><td>2</td><td>3</td><td>t</td>"
                      "<td>vip</td></tr></table>"
            << int(HttpTestResponse::Answer);
        QTest::newRow("id out of range")
            << head + "<tr><td>99999999999</td><td>1</td><td>n</td><td>2</td><td>3</td>"
                      "<td>t</td><td>0</td></tr></table>"
            << int(HttpTestResponse::Answer);
        QTest::newRow("no rows") << head + "</table>" << int(HttpTestResponse::Answer);
        QTest::newRow("no marker")
            << QByteArray("<html>error</html>") << int(HttpTestResponse::Answer);
        QTest::newRow("short row")
            << head + "<tr><td>5</td><td>1</td></tr></table>" << int(HttpTestResponse::Answer);
        QTest::newRow("connection closed")
            << QByteArray() << int(HttpTestResponse::CloseConnection);
    }
    void badPortalAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        // body and kind are captured by value, so the handler keeps its own copies of the fetched
        // row's data.
        HttpTestServer server([body, kind](const HttpTestRequest &) {
            HttpTestResponse r;
            r.kind = HttpTestResponse::Kind(kind);
            r.body = body;
            return r;
        });
        Config::WebRoot = server.baseUrl();
        typeAndConfirm(openLogin(), "1", "2");
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("无效的用户名或密码，请重试!"));
        QCOMPARE(session().LoginMode, 0);
        QVERIFY(!session().LoggedIn);
    }

    // With two member rows in the answer the second row's values win; it is a different member
    // from the one logged in before, so the cached window is dropped.
    void secondRowWinsAndAnotherMemberDropsCaches() {
        HttpTestServer server([](const HttpTestRequest &) {
            HttpTestResponse r;
            // No <html> prefix here: the marker and the table are enough for the answer to be
            // read.
            r.body = "start_pos<table>"
                     "<tr><td>5</td><td>A</td><td>first</td><td>2</td><td>3</td><td>t</td>"
                     "<td>0</td></tr>"
                     "<tr><td>6</td><td>B</td><td>second</td><td>2</td><td>4</td><td>u</td>"
                     "<td>1</td></tr></table>";
            return r;
        });
        Config::WebRoot = server.baseUrl();
        // Someone else was logged in and a list window cached their data.
        testSession().LoginMode = 1;
        testSession().OwnFirmId = 40;
        testSession().OwnUserNo = "other";
        testSession().OwnLocalId = 8;
        Forms::registerForm("CachedPicker", [] { return new PlainForm("picker", false, false); });
        Forms::load("CachedPicker");
        Forms::markMemberCache("CachedPicker");

        SuccessBox box;
        catchSuccessBox(box);
        typeAndConfirm(openLogin(), "B", "pw");
        QCOMPARE(session().OwnFirmId, 6);
        QCOMPARE(session().OwnFirmName, QStringLiteral("second"));
        QCOMPARE(session().OwnTradeId, 4);
        QCOMPARE(session().MemberLevel, 1);
        QCOMPARE(box.line1, QStringLiteral("网络登录成功！！！正式用户"));
        // No local account matched: no local rows of the earlier member.
        QCOMPARE(session().OwnLocalId, 0);
        QVERIFY(!Forms::isLoaded("CachedPicker"));
    }

    // Cancel closes the window and keeps the earlier mode and firm id, but LoggedIn ends up false.
    void cancelKeepsEarlierLogin() {
        testSession().LoginMode = 1;
        testSession().OwnFirmId = 5;
        testSession().LoggedIn = true;
        frmLogin_qy *w = openLogin();
        w->txtPassword->setText("typed");
        w->cmdCancel->click();
        QVERIFY(!Forms::isLoaded("frmLogin_qy"));
        QCOMPARE(session().LoginMode, 1);
        QCOMPARE(session().OwnFirmId, 5);
        QVERIFY(!session().LoggedIn);
    }

    void localDatabaseFailureEndsTheAttempt() {
        EmulatorFixture portal;
        QVERIFY(portal.isRunning());
        Config::WebRoot = portal.webRoot();
        portal.addMember("8001", "pw", "某公司");
        LocalAccounts accounts(program_->databasePath());
        // A portal id no id variable can hold: reading the row fails.
        accounts.add(qint64(1) << 40, "8001", "某公司", "pw");
        // Mode 1 before and 0 after: the failure also drops the earlier login.
        testSession().LoginMode = 1;
        typeAndConfirm(openLogin(), "8001", "pw");
        QCOMPARE(MsgBox::log().size(), 2);
        QCOMPARE(MsgBox::log().at(0).text, QStringLiteral("网络锁定失败，操作无效"));
        // The second message holds an error text with a ": " separator, after the lock failure
        // message.
        QVERIFY(MsgBox::log().at(1).text.contains(": "));
        QVERIFY(!Forms::isLoaded("frmLogin_qy"));
        QCOMPARE(session().LoginMode, 0);
        QVERIFY(!session().LoggedIn);
        // The attempt ended before the network step.
        QVERIFY(portal.requestsTo("_vti_login/_vti_login2.asp").isEmpty());
    }
};

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot as a test,
// with init and cleanup around each.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
