// Member registration against the portal emulator and a temporary DATA.MDB:
// the agreement step, a new member end to end, an existing member's read and
// save, the close question, refusals and bad input.
#include "accounts/frmregister_ok.h"
#include "accounts/frmregister_qy.h"
#include "base/config.h"
#include "base/gbk.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "emulatorfixture.h"
#include "gateways/memberanswer.h"
#include "gateways/passwordhash.h"
#include "httptestserver.h"
#include "modalanswer.h"
#include "net/portalrequests.h"
#include "onlineclient.h"
#include "platform/filedialogs.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/pageview.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "ui/tag.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {
const QString SavePage = QStringLiteral("_vti_login/_vti_add_login.asp");
const QString TextPage = QStringLiteral("_vti_login/_vti_update_login.asp");

// Rows of the local account table, read straight from the file.
QList<QStringList> localAccounts(const QString &path) {
    QList<QStringList> rows;
    {
        auto db = QSqlDatabase::addDatabase("QSQLITE", "register-check");
        db.setDatabaseName(path);
        db.open();
        // The query is created and destroyed inside the inner block, so the connection has no live
        // users when removeDatabase runs after it; the rows come back in id order, and each holds
        // R_ID, number, name and stored password, in that order.
        QSqlQuery q("SELECT R_ID, user_no, user_name, user_pass FROM QYXX ORDER BY id", db);
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString()};
    }
    QSqlDatabase::removeDatabase("register-check");
    return rows;
}

// Collects the three label texts of one program message window; seen is handed to ModalAnswer, and
// tests check it after the action that should raise the window.
struct MessageWindow {
    QStringList lines;
    bool seen = false;
};
// Reads the program's message window when it comes up, then closes it.
void catchMessage(MessageWindow &box) {
    // The answer is armed before the action that raises frmMsgBox, and the window is closed with
    // its own OK button.
    ModalAnswer::when(
        "frmMsgBox",
        [&box](QWidget *w) {
            for (const char *name : {"Label1", "Label2", "Label3"})
                box.lines << w->findChild<QLabel *>(name)->text();
            w->findChild<QPushButton *>("cmdOK")->click();
        },
        &box.seen);
}

// Presses the row with text in the picker, then accepts (or cancels).
void pickRow(const QString &picker, const QString &text, const char *button = "commandC") {
    // A row that is not found is never clicked, but the button is still pressed, so the picker
    // then closes with nothing newly selected; "commandT" is passed where the picker should be
    // cancelled.
    ModalAnswer::when(picker, [text, button](QWidget *w) {
        auto *l = w->findChild<QTreeWidget *>("ListView1");
        const auto found = l->findItems(text, Qt::MatchExactly);
        if (!found.isEmpty()) {
            // Scrolling first keeps the row's rectangle inside the viewport, so the click lands on
            // it.
            l->scrollToItem(found.first());
            QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                              l->visualItemRect(found.first()).center());
        }
        w->findChild<QPushButton *>(button)->click();
    });
}

// The rows the area picker lists when the window's area button is pressed;
// the picker is cancelled.
QStringList areasOffered(FrmRegister_QY *w) {
    QStringList rows;
    // rows is filled while the picker is up during the click below, so it is complete by the time
    // the function returns.
    ModalAnswer::when("frmGetAREA", [&rows](QWidget *picker) {
        auto *l = picker->findChild<QTreeWidget *>("ListView1");
        for (int i = 0; i < l->topLevelItemCount(); ++i)
            rows << l->topLevelItem(i)->text(0);
        picker->findChild<QPushButton *>("commandT")->click();
    });
    // Command5 is the button that opens the area picker.
    w->Command5->click();
    return rows;
}

// Keeps the parameter names in the order they were sent, with any repeats, so a comparison also
// checks their order.
QStringList names(const RequestLogEntry &e) {
    QStringList out;
    for (const auto &p : e.params)
        out << p.first;
    return out;
}

FrmRegister_QY *openRegistration() {
    // Null when the form does not come up, as unreadableRecordIsNoForm relies on.
    return qobject_cast<FrmRegister_QY *>(Forms::show("FrmRegister_QY"));
}

// Fills every required box by typing and by the pickers.
void fillRequired(FrmRegister_QY *w) {
    // Box 2 is the password; the quote in it and the spaces around the name in box 3 show how the
    // save treats such input, as newMemberEndToEnd checks.
    w->TxtField0[1]->setText("02112345678");
    w->TxtField0[2]->setText("s3cret'pw");
    w->TxtField0[3]->setText("  新会员书店  ");
    w->TxtField0[4]->setText("上海市徐汇区1号");
    w->TxtField0[5]->setText("200030");
    w->TxtField0[6]->setText("021-1234");
    // Command3 is clicked with no picker armed and fills box 7 itself; each later pickRow arms the
    // answer for the click that follows it: Command4 opens the province picker, Command5 the area
    // picker, Command2 the trade picker.
    w->Command3->click();
    pickRow("frmGetSHEN", "上海市");
    w->Command4->click();
    // The area picker lists the areas of the province just taken, so the Shanghai district is
    // there to press.
    pickRow("frmGetAREA", "徐汇区");
    w->Command5->click();
    pickRow("frmGetHAYE", "音像制品");
    w->Command2->click();
}

// A portal elsewhere, with no connection up.
void goOffline() {
    // Moves the portal root away from the emulator, so no request from the window reaches it;
    // goOffline then drops the client's connection as well.
    Config::WebRoot = QStringLiteral("HTTP://192.0.2.1/");
    OnlineClient::goOffline();
}
} // namespace

class TestRegister : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    // A fresh portal emulator per test, so request logs and records never carry over between
    // tests.
    std::unique_ptr<EmulatorFixture> portal_;

private slots:
    void initTestCase() { TestEnv::init(); }
    void init() {
        // resetState clears these settings; editWithoutPassword has to set them again after
        // calling it mid-test.
        TestEnv::resetState();
        SettingsStore::remove("DialupInterfaces");
        program_ = std::make_unique<TempProgramDir>();
        portal_ = std::make_unique<EmulatorFixture>();
        // Fails the test at once, with the emulator's own error, when the emulator has not
        // started.
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
        Config::WebRoot = portal_->webRoot();
        Config::AccessType = 2;
        testSession().FetchMode = 2;
    }
    void cleanup() {
        // Drops answers a test armed but never used, so they cannot catch a window in the next
        // test.
        ModalAnswer::cancelAll();
        // Forms are unloaded while the portal and the temporary directory they were opened against
        // still exist.
        TestEnv::unloadForms();
        portal_.reset();
        program_.reset();
    }

    void agreementStep() {
        // Pressing register on the login form replaces it with the agreement form, as the next
        // checks show.
        Forms::show("frmLogin_qy")->findChild<QPushButton *>("CmdRegister")->click();
        auto *ok = qobject_cast<FrmRegister_OK *>(Forms::get("FrmRegister_OK"));
        QVERIFY(ok && ok->isVisible());
        QCOMPARE(ok->windowTitle(), QStringLiteral("注册信息"));
        QVERIFY(!Forms::isLoaded("frmLogin_qy"));
        // Load stays disabled until OptionS_0 is chosen; OptionS_1 disables it again, which the
        // clicks below step through.
        QVERIFY(!ok->Load->isEnabled());
        QVERIFY(!ok->OptionS_0->isChecked() && !ok->OptionS_1->isChecked());
        ok->OptionS_0->click();
        QVERIFY(ok->Load->isEnabled());
        ok->OptionS_1->click();
        QVERIFY(!ok->Load->isEnabled());
        ok->OptionS_0->click();
        ok->Load->trigger();
        QVERIFY(!Forms::isLoaded("FrmRegister_OK"));
        auto *reg = qobject_cast<FrmRegister_QY *>(Forms::get("FrmRegister_QY"));
        QVERIFY(reg && reg->isVisible());
        QCOMPARE(reg->windowTitle(), QStringLiteral("用户信息"));
        QStringList tabs;
        for (int i = 0; i < reg->SSTab1->count(); ++i)
            tabs << reg->SSTab1->tabText(i);
        QCOMPARE(tabs, (QStringList{"注册信息", "基本信息", "介绍", "留言", "图片"}));
        // A new member: empty boxes, the phone box editable, nothing read.
        QVERIFY(reg->TxtField0[1]->isEnabled());
        QVERIFY(!reg->TxtField0[0]->isEnabled());
        QCOMPARE(reg->TxtField0[3]->text(), QString());
        // No record read is sent when nobody is logged in.
        QVERIFY(portal_->requestsTo("_vti_login/_vti_detail_field_s.asp").isEmpty());
        QVERIFY(!reg->isDirty());

        Forms::show("FrmRegister_OK");
        // Exit on a freshly shown agreement form unloads it without opening the registration.
        qobject_cast<FrmRegister_OK *>(Forms::get("FrmRegister_OK"))->Exit->trigger();
        QVERIFY(!Forms::isLoaded("FrmRegister_OK"));
    }

    void newMemberEndToEnd() {
        FrmRegister_QY *w = openRegistration();
        fillRequired(w);
        QCOMPARE(Tag::of(w->TxtField0[7]), QStringLiteral("1"));
        QCOMPARE(w->TxtField0[7]->text(), QStringLiteral("中国"));
        // The tag carries " ID" after the number, yet the save sends shen_id as the bare 9, as
        // checked below; the trade tag "4 ID" is sent the same way as haye_id 4.
        QCOMPARE(Tag::of(w->TxtField0[8]), QStringLiteral("9 ID"));
        QCOMPARE(w->TxtField0[9]->text(), QStringLiteral("徐汇区")); // areas of the province picked
        QCOMPARE(Tag::of(w->TxtField0[10]), QStringLiteral("4 ID"));
        w->TxtField1[1]->setText("张&三=李");
        // The spaces around the bank name are trimmed before sending; the ampersand and equals
        // sign in FUZH arrive intact.
        w->TxtField1[7]->setText(" 中国银行 ");
        w->TxtField3[0]->setPlainText("第一行\n第二行");
        w->TxtField3[1]->setPlainText("留言");

        MessageWindow box;
        catchMessage(box);
        // The message window is raised during Save, so catchMessage must be armed first.
        w->Save->trigger();
        QVERIFY(box.seen);

        const auto saves = portal_->requestsTo(SavePage);
        QCOMPARE(saves.size(), 1);
        const RequestLogEntry &s = saves.first();
        // All 26 fields go up in this fixed order, including boxes left empty.
        QCOMPARE(
            names(s),
            (QStringList{"stable",  "stid",    "USER_NAME", "USER_PASS", "QIYE", "DIZH",    "YOBI",
                         "DIHU",    "guji_id", "guji",      "shen_id",   "shen", "area_id", "area",
                         "haye_id", "haye",    "CHZH",      "FUZH",      "LIXI", "SHJI",    "HUJI",
                         "ZHYE",    "EMAIL",   "KHYH",      "YHZH",      "SHHA"}));
        QCOMPARE(s.value(u"stable").value_or(QString()), QStringLiteral("qyxx"));
        // A new member is saved with id=0; the portal answers with the new id and member number.
        QCOMPARE(s.value(u"stid").value_or(QString()), QStringLiteral("id=0"));
        QCOMPARE(s.value(u"QIYE").value_or(QString()), QStringLiteral("新会员书店"));
        QCOMPARE(s.value(u"guji_id").value_or(QString()), QStringLiteral("1"));
        QCOMPARE(s.value(u"guji").value_or(QString()), QStringLiteral("中国"));
        QCOMPARE(s.value(u"shen_id").value_or(QString()), QStringLiteral("9"));
        QCOMPARE(s.value(u"area_id").value_or(QString()), QStringLiteral("7"));
        QCOMPARE(s.value(u"haye_id").value_or(QString()), QStringLiteral("4"));
        QCOMPARE(s.value(u"FUZH").value_or(QString()), QStringLiteral("张&三=李"));
        QCOMPARE(s.value(u"KHYH").value_or(QString()), QStringLiteral("中国银行"));

        // The new member's id and number, from the answer.
        const qint64 id =
            portal_->scalar("SELECT id FROM qyxx WHERE qiye = ?", {"新会员书店"}).toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(session().OwnFirmId, int(id));
        const QString number =
            portal_->scalar("SELECT user_no FROM qyxx WHERE id = ?", {id}).toString();
        QCOMPARE(session().OwnUserNo, number);
        QCOMPARE(w->TxtField0[0]->text(), number);
        // OwnTradeId takes the trade id picked, 4, and LoginMode is 0 after the registration.
        QCOMPARE(session().OwnTradeId, 4);
        QCOMPARE(session().LoginMode, 0);
        QCOMPARE(box.lines, (QStringList{"网络注册/修改成功！！！", "用户编号：" + number,
                                         "用户名称：新会员书店"}));

        // Both long texts, by POST, for the new id.
        QTRY_COMPARE(portal_->requestsTo(TextPage).size(), 2);
        const auto posts = portal_->requestsTo(TextPage);
        QCOMPARE(posts.at(0).method, QStringLiteral("POST"));
        QCOMPARE(names(posts.at(0)), (QStringList{"stable", "sid", "JISH"}));
        QCOMPARE(posts.at(0).value(u"sid").value_or(QString()), "id=" + QString::number(id));
        // A line break in a long text is sent as <br>.
        QCOMPARE(posts.at(0).value(u"JISH").value_or(QString()),
                 QStringLiteral("第一行<br>第二行"));
        QCOMPARE(names(posts.at(1)), (QStringList{"stable", "sid", "YHLY"}));
        QCOMPARE(posts.at(1).value(u"YHLY").value_or(QString()), QStringLiteral("留言"));

        // The local account, with the password hashed.
        const auto rows = localAccounts(program_->databasePath());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().mid(0, 3), (QStringList{QString::number(id), number, "新会员书店"}));
        // The local row holds a hash, never the typed password; matches checks it against the
        // typed one.
        QVERIFY(PasswordHash::isHashed(rows.first().at(3)));
        QVERIFY(PasswordHash::matches(rows.first().at(3), "s3cret'pw"));
        // The portal takes the same password at a login.
        QCOMPARE(MemberAnswer::read(PortalRequest::loginAddress(number, "s3cret'pw")),
                 MemberAnswer::Outcome::Accepted);

        // Saved: a second press sends nothing.
        QVERIFY(!w->isDirty());
        w->Save->trigger();
        QCOMPARE(portal_->requestsTo(SavePage).size(), 1);

        // The boxes are the new member's record now: a later change saves it.
        w->TxtField1[2]->setText("李四");
        MessageWindow again;
        catchMessage(again);
        // The box changed here is sent as LIXI; this save is sent with stid id=<new id>, so it
        // updates the new record.
        w->Save->trigger();
        QVERIFY(again.seen);
        QCOMPARE(again.lines.first(), QStringLiteral("网络注册/修改成功！！！"));
        QCOMPARE(portal_->requestsTo(SavePage).size(), 2);
        QCOMPARE(portal_->requestsTo(SavePage).last().value(u"stid").value_or(QString()),
                 "id=" + QString::number(id));
        QCOMPARE(portal_->scalar("SELECT lixi FROM qyxx WHERE id = ?", {id}).toString(),
                 QStringLiteral("李四"));
    }

    void requiredBoxes_data() {
        // One row for each of the ten required boxes, left empty in turn.
        QTest::addColumn<int>("empty");
        for (int i = 1; i <= 10; ++i)
            QTest::newRow(qPrintable(QString::number(i))) << i;
    }
    void requiredBoxes() {
        QFETCH(int, empty);
        FrmRegister_QY *w = openRegistration();
        for (int i = 1; i <= 10; ++i) {
            // Tag "1" marks each box as if a picker had filled it, so only the emptied box can
            // fail the check.
            Tag::set(w->TxtField0[i], "1");
            w->TxtField0[i]->setText(i == empty ? QString() : "x");
        }
        w->Save->trigger();
        // Exactly one message, the fill-in one; no request is sent and the window stays dirty.
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("请填写注册信息"));
        QVERIFY(portal_->requestsTo(SavePage).isEmpty());
        QVERIFY(w->isDirty());
    }

    void existingMember() {
        // The member logs in through the real login request first.
        QCOMPARE(MemberAnswer::read(PortalRequest::loginAddress("10001", "demo123")),
                 MemberAnswer::Outcome::Accepted);
        // With ViewPict on, the picture tab loads the member's image from the portal.
        Config::ViewPict = 1;
        portal_->clearRequests();
        FrmRegister_QY *w = openRegistration();
        const auto reads = portal_->requestsTo("_vti_login/_vti_detail_field_s.asp");
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads.first().value(u"STABLE").value_or(QString()), QStringLiteral("QYXX"));
        // 28 commas mean 29 field names are asked for in one read.
        QCOMPARE(reads.first().value(u"STRDATA").value_or(QString()).count(','), 28);
        QCOMPARE(reads.first().value(u"STOTHER").value_or(QString()), QStringLiteral("id=1"));
        QCOMPARE(w->TxtField0[0]->text(), QStringLiteral("10001"));
        QCOMPARE(w->TxtField0[1]->text(), QStringLiteral("01088886666"));
        // An existing member's phone box is locked and the password box is left empty.
        QVERIFY(!w->TxtField0[1]->isEnabled());
        QCOMPARE(w->TxtField0[2]->text(), QString()); // never answered
        QCOMPARE(w->TxtField0[3]->text(), QStringLiteral("凯瑞达演示书店"));
        QCOMPARE(Tag::of(w->TxtField0[8]), QStringLiteral("1"));
        QCOMPARE(w->TxtField0[9]->text(), QStringLiteral("海淀区"));
        QCOMPARE(w->TxtField1[1]->text(), QStringLiteral("王建国"));
        QCOMPARE(w->TxtField1[9]->text(), QStringLiteral("110108000000001"));
        QVERIFY(w->TxtField3[0]->toPlainText().contains('\n'));
        QCOMPARE(w->TxtField3[1]->toPlainText(), QStringLiteral("欢迎留言。"));
        // The area picker lists the areas of the member's province.
        QCOMPARE(areasOffered(w), (QStringList{"东城区", "西城区", "朝阳区", "海淀区", "丰台区"}));
        // Opening the area picker sends a fresh read for the member's province, id 1.
        QCOMPARE(portal_->requestsTo("_vti_login/_vti_detail_field_s.asp")
                     .last()
                     .value(u"STOTHER")
                     .value_or(QString()),
                 QStringLiteral("SHEN_ID=1"));
        // Compared in lower case, so only the address is checked and not its letter case.
        QCOMPARE(w->WebBrowserPICT->LocationURL().toString().toLower(),
                 (portal_->webRoot() + "_vti_login/_vti_image.asp?id=1").toLower());
        QVERIFY(!w->isDirty());

        // The password is typed again to save; the save goes up.
        w->TxtField0[2]->setText("demo123");
        portal_->clearRequests();
        MessageWindow box;
        catchMessage(box);
        w->TxtField1[1]->setText("赵六");
        w->Save->trigger();
        QVERIFY(box.seen);
        QCOMPARE(box.lines.first(), QStringLiteral("网络注册/修改成功！！！"));
        const auto saves = portal_->requestsTo(SavePage);
        QCOMPARE(saves.size(), 1);
        QCOMPARE(saves.first().value(u"stid").value_or(QString()), QStringLiteral("id=1"));
        QCOMPARE(portal_->scalar("SELECT fuzh FROM qyxx WHERE id = 1").toString(),
                 QStringLiteral("赵六"));
        QTRY_COMPARE(portal_->requestsTo(TextPage).size(), 2);
        // The local account is written with the member's portal id, R_ID 1, and the hash of the
        // password typed.
        const auto rows = localAccounts(program_->databasePath());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().at(0), QStringLiteral("1"));
        QVERIFY(PasswordHash::matches(rows.first().at(3), "demo123"));
        // Saved and unchanged: the save sends nothing.
        portal_->clearRequests();
        w->Save->trigger();
        // After a clean save press no request at all goes out, not even a read.
        QVERIFY(portal_->requests().isEmpty());
    }

    // The boxes hold the record read for the member logged in at the time, or
    // a new member's typed while nobody was: once another member has logged
    // in, a save refuses rather than write them into that member's record,
    // and says why.
    void editsOfAnEarlierMemberAreNotSavedAsAnothers_data() {
        QTest::addColumn<bool>("newMember");
        QTest::newRow("earlier member's record") << false;
        QTest::newRow("new member's registration") << true;
    }
    void editsOfAnEarlierMemberAreNotSavedAsAnothers() {
        QFETCH(bool, newMember);
        // For the earlier member, the window reads 10001's record; for the new member, it is
        // filled while nobody is logged in.
        if (!newMember)
            QCOMPARE(MemberAnswer::read(PortalRequest::loginAddress("10001", "demo123")),
                     MemberAnswer::Outcome::Accepted);
        FrmRegister_QY *w = openRegistration();
        if (newMember)
            fillRequired(w);
        else
            QCOMPARE(w->TxtField0[0]->text(), QStringLiteral("10001"));
        w->TxtField1[1]->setText("赵六");
        // Member 10002 logs in while the window is still open with the earlier boxes.
        QCOMPARE(MemberAnswer::read(PortalRequest::loginAddress("10002", "test456")),
                 MemberAnswer::Outcome::Accepted);
        // The second member's record is captured so the check below shows the refused save left it
        // as it was.
        const QVariant before = portal_->scalar("SELECT fuzh FROM qyxx WHERE id = 2");
        portal_->clearRequests();
        MessageWindow box;
        catchMessage(box);
        w->Save->trigger();
        QVERIFY(box.seen);
        QCOMPARE(box.lines.first(), QStringLiteral("网络注册/修改失败！！！"));
        // The second line of the failure message names the change of member, and neither the save
        // nor the long texts go out.
        QVERIFY(box.lines.at(1).contains(QStringLiteral("会员已更换")));
        QVERIFY(portal_->requestsTo(SavePage).isEmpty());
        QVERIFY(portal_->requestsTo(TextPage).isEmpty());
        QCOMPARE(portal_->scalar("SELECT fuzh FROM qyxx WHERE id = 2"), before);
        QVERIFY(w->isDirty());
    }

    void unchangedExistingMemberSendsNothing() {
        QCOMPARE(MemberAnswer::read(PortalRequest::loginAddress("10001", "demo123")),
                 MemberAnswer::Outcome::Accepted);
        FrmRegister_QY *w = openRegistration();
        portal_->clearRequests();
        // No message and no request follow; unloading afterwards sends nothing either, since the
        // window is clean.
        w->Save->trigger(); // the empty password box means "unchanged"
        QVERIFY(MsgBox::log().isEmpty());
        Forms::unload("FrmRegister_QY");
        QVERIFY(portal_->requests().isEmpty());
    }

    // Editing a registration, the password box may stay empty: the toolbar
    // save goes up without a password, and the portal and the local account
    // keep the stored one. A new member still has to give one.
    void editWithoutPassword() {
        QCOMPARE(MemberAnswer::read(PortalRequest::loginAddress("10001", "demo123")),
                 MemberAnswer::Outcome::Accepted);
        // The local hash is of a password other than the portal's, so the check below shows the
        // local row was left alone.
        const QString kept = PasswordHash::hash("old-local");
        {
            auto db = QSqlDatabase::addDatabase("QSQLITE", "seed");
            db.setDatabaseName(program_->databasePath());
            db.open();
            QSqlQuery q(db);
            // The seeded row for member 1 is updated by the save, not doubled, as the single row
            // read back proves.
            q.prepare("INSERT INTO QYXX (R_ID, user_no, user_name, user_pass) VALUES (1,?,?,?)");
            q.addBindValue("10001");
            q.addBindValue("旧名");
            q.addBindValue(kept);
            q.exec();
        }
        QSqlDatabase::removeDatabase("seed");
        FrmRegister_QY *w = openRegistration();
        QVERIFY(w->TxtField0[2]->text().isEmpty());
        w->TxtField1[1]->setText("赵六");
        portal_->clearRequests();
        MessageWindow box;
        catchMessage(box);
        w->Save->trigger();
        QVERIFY(box.seen);
        QCOMPARE(box.lines.first(), QStringLiteral("网络注册/修改成功！！！"));
        // The fill-in message must not appear: an existing member may save with the password box
        // empty.
        QVERIFY(std::none_of(MsgBox::log().cbegin(), MsgBox::log().cend(),
                             [](const MsgBox::Record &r) { return r.text == "请填写注册信息"; }));
        const auto saves = portal_->requestsTo(SavePage);
        QCOMPARE(saves.size(), 1);
        QCOMPARE(portal_->scalar("SELECT fuzh FROM qyxx WHERE id = 1").toString(),
                 QStringLiteral("赵六"));
        QVERIFY(!w->isDirty());
        // The portal still accepts the old password, so the empty box did not overwrite it.
        QCOMPARE(MemberAnswer::read(PortalRequest::loginAddress("10001", "demo123")),
                 MemberAnswer::Outcome::Accepted);
        const auto rows = localAccounts(program_->databasePath());
        QCOMPARE(rows.size(), 1);
        // The local name takes the portal record's name, not the seeded one, while the hash stays
        // as seeded.
        QCOMPARE(rows.first().at(2), QStringLiteral("凯瑞达演示书店"));
        QCOMPARE(rows.first().at(3), kept);
        Forms::unload("FrmRegister_QY");

        // A new member's empty password box still stops the save.
        TestEnv::resetState();
        Config::WebRoot = portal_->webRoot();
        Config::AccessType = 2;
        testSession().FetchMode = 2;
        w = openRegistration();
        for (int i = 1; i <= 10; ++i) {
            Tag::set(w->TxtField0[i], "1");
            // Only box 2, the password, is left empty this time.
            w->TxtField0[i]->setText(i == 2 ? QString() : "x");
        }
        portal_->clearRequests();
        w->Save->trigger();
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("请填写注册信息"));
        QVERIFY(portal_->requestsTo(SavePage).isEmpty());
    }

    // A logged-in member whose record the portal does not hand out gets a
    // message, not an empty form whose save would blank the record.
    void unreadableRecordIsNoForm() {
        QCOMPARE(MemberAnswer::read(PortalRequest::loginAddress("10001", "demo123")),
                 MemberAnswer::Outcome::Accepted);
        // A record id the portal has no record for makes the read fail.
        testSession().OwnFirmId = 999; // no such record on the portal
        // No form is shown, just one message.
        QVERIFY(!openRegistration());
        QVERIFY(!Forms::isLoaded("FrmRegister_QY"));
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("未能读取注册信息，请稍后再试"));
        QVERIFY(portal_->requestsTo(SavePage).isEmpty());
    }

    // An empty password box never replaces the stored hash.
    void closeQuestionYesWithEmptyPassword() {
        QCOMPARE(MemberAnswer::read(PortalRequest::loginAddress("10001", "demo123")),
                 MemberAnswer::Outcome::Accepted);
        const QString kept = PasswordHash::hash("old-local");
        {
            auto db = QSqlDatabase::addDatabase("QSQLITE", "seed");
            db.setDatabaseName(program_->databasePath());
            db.open();
            QSqlQuery q(db);
            q.prepare("INSERT INTO QYXX (R_ID, user_no, user_name, user_pass) VALUES (1,?,?,?)");
            q.addBindValue("10001");
            q.addBindValue("旧名");
            q.addBindValue(kept);
            q.exec();
        }
        QSqlDatabase::removeDatabase("seed");
        FrmRegister_QY *w = openRegistration();
        // A change makes the window dirty, so closing it asks whether to save.
        w->TxtField1[0]->setText("010-1");
        MessageWindow box;
        catchMessage(box);
        // Yes to the close question saves at once, then the window unloads.
        MsgBox::queueAnswer(QMessageBox::Yes);
        w->close();
        QVERIFY(box.seen);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("数据尚未保存，是否保存"));
        QCOMPARE(portal_->requestsTo(SavePage).size(), 1);
        QVERIFY(!Forms::isLoaded("FrmRegister_QY"));
        // The portal kept its password, the local row its hash.
        QCOMPARE(MemberAnswer::read(PortalRequest::loginAddress("10001", "demo123")),
                 MemberAnswer::Outcome::Accepted);
        const auto rows = localAccounts(program_->databasePath());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().at(2), QStringLiteral("凯瑞达演示书店"));
        QCOMPARE(rows.first().at(3), kept);
    }

    void closeQuestion_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("stays");
        QTest::addColumn<int>("saves");
        QTest::addColumn<QString>("status");
        // Each row is the close-question answer, whether the window stays loaded, the save
        // requests expected and the status bar text left behind.
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << true << 0 << QString();
        QTest::newRow("no") << int(QMessageBox::No) << false << 0 << QString();
        // Yes saves without the required-box check: the portal refuses a new
        // member without a password.
        QTest::newRow("yes, refused")
            << int(QMessageBox::Yes) << false << 1 << "用户信息保存失败！！！";
    }
    void closeQuestion() {
        QFETCH(int, answer);
        QFETCH(bool, stays);
        QFETCH(int, saves);
        QFETCH(QString, status);
        FrmRegister_QY *w = openRegistration();
        w->TxtField0[3]->setText("某公司");
        MessageWindow box;
        // Only the Yes row raises the program's message window, from the failed save.
        if (saves) catchMessage(box);
        MsgBox::queueAnswer(QMessageBox::StandardButton(answer));
        QString shownStatus;
        // The status text is caught from the signal, since the window may be gone by the time the
        // checks run.
        connect(w->StatusBar1, &QStatusBar::messageChanged, this,
                [&](const QString &m) { shownStatus = m; });
        w->Exit->trigger();
        QCOMPARE(Forms::isLoaded("FrmRegister_QY"), stays);
        QCOMPARE(portal_->requestsTo(SavePage).size(), saves);
        QCOMPARE(shownStatus, status);
        if (saves) {
            QCOMPARE(box.lines.mid(0, 2),
                     (QStringList{"网络注册/修改失败！！！", "注册名称或编号失败"}));
            // The refused save keeps OwnFirmId at 0 and writes no local account.
            QCOMPARE(session().OwnFirmId, 0);
            QVERIFY(localAccounts(program_->databasePath()).isEmpty());
        }
    }

    // Answers the portal might give: refusal, no table, a broken cell.
    void failedSaves_data() {
        // Each row is the raw portal answer to the save and the OwnFirmId expected afterwards,
        // starting from 5.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("firmAfter");
        // A first cell of 0 is a refusal, and it sets OwnFirmId to 0.
        QTest::newRow("refused") << Gbk::encode("start_pos<table><tr><td>0</td><td></td><td></td>"
                                                "<td></td><td></td><td></td><td></td></tr></table>")
                                 << 0;
        // Answers without a usable row leave OwnFirmId at 5.
        QTest::newRow("no table") << QByteArray("<html>error</html>") << 5;
        QTest::newRow("no rows") << QByteArray("start_pos<table></table>") << 5;
        // A first cell that is not a number is rejected.
        QTest::newRow("bad cell") << Gbk::encode(
                                         "start_pos<table><tr><td>x</td><td>1</td><td>a</td>"
                                         "<td>2</td><td>3</td><td>b</td><td>0</td></tr></table>")
                                  << 5;
        // 99999999999 does not fit in an int, whose maximum is 2147483647, so the answer is
        // rejected instead of wrapping.
        QTest::newRow("id too large")
            << Gbk::encode("start_pos<table><tr><td>99999999999</td><td>1</td>"
                           "<td>a</td><td>2</td><td>3</td><td>b</td>"
                           "<td>0</td></tr></table>")
            << 5;
    }
    void failedSaves() {
        QFETCH(QByteArray, answer);
        QFETCH(int, firmAfter);
        // Every request gets the row's answer, except the record read.
        HttpTestServer server([answer](const HttpTestRequest &request) {
            HttpTestResponse r;
            r.body = answer;
            // The member's record reads back, so that the window opens.
            if (request.path().endsWith("_vti_detail_field_s.asp")) {
                // One cell holding 5 plus 27 empty ones makes the 28 cells of a record row.
                r.body = "start_pos<table><tr><td>5</td>";
                for (int cell = 1; cell < 28; ++cell)
                    r.body += "<td></td>";
                r.body += "</tr></table>";
            }
            return r;
        });
        Config::WebRoot = "HTTP://127.0.0.1:" + QString::number(server.port()) + "/";
        // Firm 5 counts as logged in, so the window reads its record and the save updates it.
        testSession().OwnFirmId = 5;
        FrmRegister_QY *w = openRegistration();
        for (int i = 1; i <= 10; ++i) {
            // Tag "2" stands in for a picker's choice on each required box, so the save passes its
            // check.
            Tag::set(w->TxtField0[i], "2");
            w->TxtField0[i]->setText("值");
        }
        MessageWindow box;
        catchMessage(box);
        server.clearRequests();
        w->Save->trigger();
        QVERIFY(box.seen);
        QCOMPARE(box.lines.mid(0, 2),
                 (QStringList{"网络注册/修改失败！！！", "注册名称或编号失败"}));
        QCOMPARE(session().OwnFirmId, firmAfter);
        QVERIFY(w->isDirty());
        // Neither the long texts nor the local account follow a failed save.
        QTest::qWait(50);
        // Only the save itself reached the server.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(localAccounts(program_->databasePath()).isEmpty());
    }

    // Registrations from this address past what the portal takes for now:
    // the window says the portal is busy, and nothing follows the save.
    void busyPortal() {
        FrmRegister_QY *w = openRegistration();
        fillRequired(w);
        // Others registering from this address until the portal holds back;
        // the window's save follows at once.
        bool held = false;
        // At most 25 registrations are tried; each uses a distinct number and name, and the loop
        // stops at the first answer whose first cell is 0.
        for (int i = 0; i < 25 && !held; ++i) {
            const auto reply = portal_->get(
                SavePage + u'?' +
                EmulatorFixture::query({{"stable", "qyxx"},
                                        {"stid", "id=0"},
                                        {"USER_NAME", QStringLiteral("0210000%1").arg(i)},
                                        {"USER_PASS", "pw"},
                                        {"QIYE", QStringLiteral("同楼公司%1").arg(i)}}));
            const auto rows = EmulatorFixture::table(reply.text());
            QVERIFY(rows && !rows->isEmpty());
            held = rows->first().value(0) == u"0";
        }
        // Fails if the portal still took registrations after all 25 tries.
        QVERIFY(held);
        portal_->clearRequests();
        MessageWindow box;
        catchMessage(box);
        w->Save->trigger();
        QVERIFY(box.seen);
        // The busy refusal has its own second line, unlike the generic failure in failedSaves.
        QCOMPARE(box.lines.mid(0, 2),
                 (QStringList{"网络注册/修改失败！！！", "网站繁忙，请稍后再试"}));
        QCOMPARE(portal_->requestsTo(SavePage).size(), 1);
        QCOMPARE(session().OwnFirmId, 0);
        QVERIFY(w->isDirty());
        QTest::qWait(50);
        QVERIFY(portal_->requestsTo(TextPage).isEmpty());
        QVERIFY(localAccounts(program_->databasePath()).isEmpty());
    }

    // The portal took the save; the local table cannot be written.
    void localDatabaseFailure() {
        {
            auto db = QSqlDatabase::addDatabase("QSQLITE", "break");
            db.setDatabaseName(program_->databasePath());
            db.open();
            // The trigger aborts any insert into QYXX, so the portal save succeeds while the local
            // write fails.
            QSqlQuery(db).exec("CREATE TRIGGER refuse BEFORE INSERT ON QYXX "
                               "BEGIN SELECT RAISE(ABORT, 'locked'); END");
        }
        QSqlDatabase::removeDatabase("break");
        FrmRegister_QY *w = openRegistration();
        fillRequired(w);
        MessageWindow box;
        catchMessage(box);
        w->Save->trigger();
        QVERIFY(box.seen);
        QCOMPARE(box.lines.first(), QStringLiteral("网络注册/修改成功！！！"));
        // The portal id is kept in the session even though the local write failed.
        QVERIFY(session().OwnFirmId > 0);
        QVERIFY(!Forms::isLoaded("FrmRegister_QY"));
        QVERIFY(MsgBox::log().size() >= 2);
        // The local failure is logged first, ahead of any other program message, and the window is
        // unloaded afterwards.
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("网络锁定失败，操作无效"));
    }

    void longTexts() {
        FrmRegister_QY *w = openRegistration();
        fillRequired(w);
        // 1000 characters in each box show that neither the save nor the long-text post cuts them.
        const QString longText(1000, QChar(u'长'));
        // Boxes 3 to 6 are the typed boxes among the required ones.
        for (int i = 3; i <= 6; ++i)
            w->TxtField0[i]->setText(longText);
        for (QLineEdit *box : w->TxtField1)
            box->setText(longText);
        w->TxtField3[0]->setPlainText(longText);
        MessageWindow box;
        catchMessage(box);
        w->Save->trigger();
        QVERIFY(box.seen);
        QCOMPARE(box.lines.first(), QStringLiteral("网络注册/修改成功！！！"));
        // KHYH comes back from the portal whole.
        QCOMPARE(
            portal_->scalar("SELECT khyh FROM qyxx WHERE id = ?", {session().OwnFirmId}).toString(),
            longText);
        QTRY_COMPARE(portal_->requestsTo(TextPage).size(), 2);
        QCOMPARE(portal_->requestsTo(TextPage).first().value(u"JISH").value_or(QString()),
                 longText);
    }

    void offline() {
        goOffline();
        MessageWindow box;
        catchMessage(box);
        // The connection failure message comes up while the window opens, yet the window is still
        // shown.
        FrmRegister_QY *w = openRegistration();
        QVERIFY(box.seen);
        QCOMPARE(box.lines.first(), QStringLiteral("网络连接失败！！！"));
        QVERIFY(w && w->isVisible());
        // The empty window says why once the message has closed.
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("网络连接失败！！！"));
        // Save is disabled and nothing is read into the boxes.
        QVERIFY(!w->Save->isEnabled());
        QCOMPARE(w->TxtField0[3]->text(), QString());
        // "退出" and the pickers do nothing offline; the close box still works.
        w->TxtField0[3]->setText("x");
        // With the window dirty, Exit offline neither closes it nor asks.
        w->Exit->trigger();
        QVERIFY(Forms::isLoaded("FrmRegister_QY"));
        // The trade picker does not open and the country box stays empty.
        w->Command2->click();
        QVERIFY(!Forms::isLoaded("frmGetHAYE"));
        w->Command3->click();
        QCOMPARE(w->TxtField0[7]->text(), QString());
        // The close box still asks; No closes without saving.
        MsgBox::queueAnswer(QMessageBox::No);
        w->close();
        QVERIFY(!Forms::isLoaded("FrmRegister_QY"));
    }

    // The area picker lists the areas of the province in the province box: a
    // province pressed in the picker but not taken does not count.
    void areasOfTheProvinceTaken() {
        FrmRegister_QY *w = openRegistration();
        // With no province yet, the area read asks for SHEN_ID=0 and lists nothing.
        QCOMPARE(areasOffered(w), QStringList()); // no province yet
        pickRow("frmGetSHEN", "上海市");
        w->Command4->click();
        const QStringList shanghai{"黄浦区", "徐汇区", "浦东新区", "静安区"};
        QCOMPARE(areasOffered(w), shanghai);
        // Beijing is pressed but the picker is cancelled, so box 8 keeps Shanghai and the same
        // areas come back.
        pickRow("frmGetSHEN", "北京市", "commandT");
        w->Command4->click();
        QCOMPARE(w->TxtField0[8]->text(), QStringLiteral("上海市"));
        QCOMPARE(areasOffered(w), shanghai);
        pickRow("frmGetSHEN", "北京市");
        w->Command4->click();
        // After Beijing is taken, its list matches the one existingMember expects, with the fourth
        // row checked here.
        QCOMPARE(areasOffered(w).value(3), QStringLiteral("海淀区"));
        QStringList provinces;
        for (const RequestLogEntry &e : portal_->requestsTo("_vti_login/_vti_detail_field_s.asp"))
            if (e.value(u"STABLE").value_or(QString()) == u"AREA")
                provinces << e.value(u"STOTHER").value_or(QString());
        // Four pickers opened but only three area reads: the third opening, with the province
        // unchanged, sent no read.
        QCOMPARE(provinces, (QStringList{"SHEN_ID=0", "SHEN_ID=9", "SHEN_ID=1"}));
    }

    void pickersUnloadedWithTheWindow() {
        FrmRegister_QY *w = openRegistration();
        pickRow("frmGetHAYE", "音像制品");
        w->Command2->click();
        pickRow("frmGetSHEN", "北京市");
        w->Command4->click();
        // The pickers stay loaded after they are answered.
        QVERIFY(Forms::isLoaded("frmGetHAYE"));
        QVERIFY(Forms::isLoaded("frmGetSHEN"));
        // Another caller's area picker is not this window's to unload.
        Forms::load("frmGetAREA");
        // No to the close question, since the picks made the window dirty.
        MsgBox::queueAnswer(QMessageBox::No);
        w->Exit->trigger();
        QVERIFY(!Forms::isLoaded("FrmRegister_QY"));
        QVERIFY(!Forms::isLoaded("frmGetHAYE"));
        QVERIFY(!Forms::isLoaded("frmGetSHEN"));
        QVERIFY(Forms::isLoaded("frmGetAREA"));
    }

    void pictureChoice() {
        QTemporaryDir dir;
        const QString good = dir.filePath("member.jpg");
        // A small red JPEG that loads, and beside it a file with a .jpg name that is not a
        // picture.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(good, "JPG"));
        const QString bad = dir.filePath("broken.jpg");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        f.close();

        FrmRegister_QY *w = openRegistration();
        // The file dialog returns the good file once; later presses get no queued answer and are
        // cancelled.
        FileDialogs::queueAnswer(good);
        w->Command1->click();
        QVERIFY(!w->ImagePICT->pixmap().isNull());
        QCOMPARE(FileDialogs::log().first().title, QStringLiteral("选择图片"));
        // The first dialog proposes no file.
        QCOMPARE(FileDialogs::log().first().fileName, QString());
        // Cancelled: the last file is proposed and loaded again.
        w->Command1->click();
        // The cancelled dialog proposes the last file by name, and the preview loads it again.
        QCOMPARE(FileDialogs::log().at(1).fileName, QStringLiteral("member.jpg"));
        QVERIFY(!w->ImagePICT->pixmap().isNull());
        // Not a picture: the preview keeps what it shows.
        FileDialogs::queueAnswer(bad);
        w->Command1->click();
        // A file that will not load leaves the earlier preview in place.
        QVERIFY(!w->ImagePICT->pixmap().isNull());
        // Nothing goes to the portal.
        QVERIFY(portal_->requests().isEmpty());
    }
};

QTEST_MAIN(TestRegister)
#include "tst_register.moc"
