// A login as another member closes the windows that hold the earlier member's
// records. Their unsaved changes are asked about first, in real modal boxes
// answered from a timer: when "企业登录" is chosen, and in the login window
// for changes made while it was up. Yes stores them under the member who
// made them, No gives them up, Cancel keeps everything and logs nobody in.
// A registration started from the login window signs its new member in on
// the portal: it asks the same questions first and closes the same windows.
// Against the portal emulator and a temporary DATA.MDB.
#include "accounts/frmregister_ok.h"
#include "accounts/frmregister_qy.h"
#include "app/mdifrmmain.h"
#include "base/loginexpiry.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "gateways/passwordhash.h"
#include "loginwindow.h"
#include "modalboxes.h"
#include "orders/orderwindow.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "portalsetup.h"
#include "testenv.h"
#include "ui/keyedlist.h"
#include "ui/tag.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {
const QString Question = QStringLiteral("数据尚未保存，是否保存");
const QString Add = QStringLiteral("_vti_product/_vti_add.asp");
const QString LoginPage = QStringLiteral("_vti_login/_vti_login2.asp");
const QString RegisterPage = QStringLiteral("_vti_login/_vti_add_login.asp");
const QString NewPhone = QStringLiteral("02187654321");

// One statement on the temporary DATA.MDB, beside the program's own connection.
QVariant onLocalDb(const QString &path, const QString &sql, const QVariantList &binds = {}) {
    QVariant result;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        q.exec();
        result = q.next() ? q.value(0) : q.lastInsertId();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return result;
}

void retype(QLineEdit *box, const QString &text) {
    box->selectAll();
    QTest::keyClicks(box, text);
}

// A window of each kind with a change in one box.
struct Edited {
    QString window;
    QLineEdit *box = nullptr;
    QString value;
};
} // namespace

class TestMemberChange : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    std::unique_ptr<EmulatorFixture> portal_;
    std::unique_ptr<MDIFrmMAIN> main_;
    int localId_ = 0; // the demo member's local account

    QLineEdit *box(const QString &window, const QString &name) const {
        FormBase *w = Forms::get(window);
        return w ? w->findChild<QLineEdit *>(name) : nullptr;
    }

    // Opens the window of kind as the member does and changes one value in it.
    Edited openAndEdit(const QString &kind) {
        if (kind == u"portal goods") {
            // 商品登记: record 1 of the demo member, a new price.
            main_->menuItem(QStringLiteral("mnuXimu_WEB"))->trigger();
            FormBase *w = Forms::get(QStringLiteral("FrmXIMU_WEB"));
            auto *list = w->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
            QTreeWidgetItem *item = KeyedList::find(list, QStringLiteral("1 ID"));
            const QRect r = list->visualItemRect(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              QPoint(list->columnWidth(0) / 2 + 20, r.center().y()));
            QLineEdit *price = box(QStringLiteral("FrmXIMU_WEB"), QStringLiteral("txtFields_3"));
            retype(price, QStringLiteral("88.5"));
            return {QStringLiteral("FrmXIMU_WEB"), price, QStringLiteral("88.5")};
        }
        if (kind == u"local goods") {
            // 商品登记(本地): the member's one local row, a new price.
            onLocalDb(program_->databasePath(),
                      QStringLiteral("INSERT INTO XIMU (QIYE_ID, XIMU, JIGEX) VALUES (?, ?, 5)"),
                      {localId_, QStringLiteral("本地商品")});
            main_->menuItem(QStringLiteral("mnuXimu"))->trigger();
            QLineEdit *price = box(QStringLiteral("FrmXIMU"), QStringLiteral("txtFields_3"));
            retype(price, QStringLiteral("77"));
            return {QStringLiteral("FrmXIMU"), price, QStringLiteral("77")};
        }
        // 进货订货单: an order of the demo member's from supplier 2, a new number.
        portal_->exec(
            "INSERT INTO gohu (id, gohu_no, ghrq, gosh_id, gosh, kehu_id, kehu, feyo, fhrq, jhhs, "
            "xshs, sh, fh, fhfs) VALUES (5, 'G2003105-7', '2003-01-05', 2, 'BookWorld 音像城', 1, "
            "'凯瑞达演示书店', 0, '2003-01-06', 0, 0, 0, 0, '快件')");
        OrderWindow::open(QStringLiteral("FrmGOHU_JH"), 5);
        QLineEdit *number = box(QStringLiteral("FrmGOHU_JH"), QStringLiteral("txtFields_1"));
        retype(number, QStringLiteral("G2003105-8"));
        return {QStringLiteral("FrmGOHU_JH"), number, QStringLiteral("G2003105-8")};
    }

    // Whether the changed value is stored where the window keeps it, as the
    // demo member's.
    bool stored(const QString &kind, const QString &value) const {
        if (kind == u"portal goods")
            return portal_->scalar("SELECT jigex FROM ximu WHERE id=1 AND qiye_id=1").toString() ==
                   value;
        if (kind == u"local goods")
            return onLocalDb(program_->databasePath(),
                             QStringLiteral("SELECT JIGEX FROM XIMU WHERE QIYE_ID=?"), {localId_})
                       .toString() == value;
        return portal_->scalar("SELECT gohu_no FROM gohu WHERE id=5 AND kehu_id=1").toString() ==
               value;
    }

    // The demo member mistypes its password in the login window (the portal's
    // refusal leaves no firm logged in, its windows still open), then chooses
    // 现在注册 and accepts the agreement: the registration window of a new
    // member, its required boxes filled and an introduction typed.
    FrmRegister_QY *registerAfterRefusedLogin() {
        {
            ModalBoxes boxes;
            LoginWindow::press(QStringLiteral("10001"), QStringLiteral("wrong"));
            if (boxes.seen() != QStringList{QStringLiteral("无效的用户名或密码，请重试!")})
                return nullptr;
        }
        if (session().OwnFirmId != 0) return nullptr;
        Forms::get(QStringLiteral("frmLogin_qy"))
            ->findChild<QPushButton *>(QStringLiteral("CmdRegister"))
            ->click();
        auto *agreement = Forms::get<FrmRegister_OK>(QStringLiteral("FrmRegister_OK"));
        if (!agreement) return nullptr;
        agreement->OptionS_0->click();
        agreement->Load->trigger();
        auto *w = Forms::get<FrmRegister_QY>(QStringLiteral("FrmRegister_QY"));
        if (!w || !w->TxtField0[1]->isEnabled()) return nullptr;
        const QStringList typed{NewPhone,
                                QStringLiteral("pw-new"),
                                QStringLiteral("新注册书店"),
                                QStringLiteral("上海市徐汇区2号"),
                                QStringLiteral("200030"),
                                QStringLiteral("021-5678")};
        for (int i = 0; i < typed.size(); ++i)
            w->TxtField0[1 + i]->setText(typed[i]);
        w->Command3->click(); // 中国
        const QStringList picked[] = {{QStringLiteral("9 ID"), QStringLiteral("上海市")},
                                      {QStringLiteral("7 ID"), QStringLiteral("徐汇区")},
                                      {QStringLiteral("4 ID"), QStringLiteral("音像制品")}};
        for (int i = 0; i < 3; ++i) {
            Tag::set(w->TxtField0[8 + i], picked[i].at(0));
            w->TxtField0[8 + i]->setText(picked[i].at(1));
        }
        w->TxtField3[0]->setPlainText(QStringLiteral("新会员的介绍"));
        return w;
    }

    // Whether the registration window still holds what was typed, unsaved.
    static bool keepsTyping(const FrmRegister_QY *w) {
        return w && w->isDirty() && w->TxtField0[1]->text() == NewPhone &&
               w->TxtField0[3]->text() == u"新注册书店" &&
               w->TxtField3[0]->toPlainText() == u"新会员的介绍" &&
               w->TxtField0[0]->text().isEmpty();
    }

private slots:
    void initTestCase() { TestEnv::init(); }
    void init() {
        QVERIFY2(PortalSetUp::start(program_, portal_), qPrintable(portal_->error()));
        // The demo member also has a local account, so its local rows are its own.
        onLocalDb(program_->databasePath(),
                  QStringLiteral("INSERT INTO QYXX (R_ID, user_no, user_name, user_pass) "
                                 "VALUES (1, '10001', ?, ?)"),
                  {DemoMember::firmName(), PasswordHash::hash(QStringLiteral("demo123"))});
        main_ = std::make_unique<MDIFrmMAIN>();
        main_->show();
        QVERIFY(LoginWindow::logIn(QStringLiteral("10001"), QStringLiteral("demo123")));
        localId_ = session().OwnLocalId;
        QVERIFY(localId_ != 0);
        portal_->clearRequests();
    }
    void cleanup() {
        TestEnv::unloadForms();
        main_.reset();
        PortalSetUp::stop(program_, portal_);
        MsgBox::clearLog();
    }

    // "企业登录" asks each window with changes before the login window opens.
    void loginMenuAsksFirst_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("answer");
        for (const char *kind : {"portal goods", "local goods", "purchase order"}) {
            QTest::addRow("%s, yes", kind) << kind << int(QMessageBox::Yes);
            QTest::addRow("%s, no", kind) << kind << int(QMessageBox::No);
            QTest::addRow("%s, cancel", kind) << kind << int(QMessageBox::Cancel);
        }
    }
    void loginMenuAsksFirst() {
        QFETCH(QString, kind);
        QFETCH(int, answer);
        const Edited edit = openAndEdit(kind);
        QVERIFY(edit.box && Forms::get(edit.window)->isDirty());
        QVERIFY(!stored(kind, edit.value));
        {
            ModalBoxes boxes({QMessageBox::StandardButton(answer)});
            main_->menuItem(QStringLiteral("mnuLogin_QY"))->trigger();
            QCOMPARE(boxes.seen(), QStringList{Question});
        }
        const bool yes = answer == QMessageBox::Yes;
        QCOMPARE(stored(kind, edit.value), yes);
        if (answer == QMessageBox::Cancel) {
            // Nothing happened: no login window, the window keeps its change.
            QVERIFY(!Forms::isLoaded(QStringLiteral("frmLogin_qy")));
            QVERIFY(Forms::isLoaded(edit.window));
            QCOMPARE(edit.box->text(), edit.value);
            QVERIFY(Forms::get(edit.window)->isDirty());
            QCOMPARE(session().OwnUserNo, QStringLiteral("10001"));
            return;
        }
        QVERIFY(Forms::isLoaded(QStringLiteral("frmLogin_qy")));
        // No gives the change up with its window; a saved window stays until
        // the member changes.
        QCOMPARE(Forms::isLoaded(edit.window), yes);
        if (yes) QVERIFY(!Forms::get(edit.window)->isDirty());

        portal_->clearRequests();
        {
            ModalBoxes boxes;
            LoginWindow::press(QStringLiteral("10002"), QStringLiteral("test456"));
            QVERIFY(!boxes.seen().contains(Question));
        }
        QCOMPARE(session().OwnUserNo, QStringLiteral("10002"));
        QVERIFY(!Forms::isLoaded(edit.window));
        QVERIFY(portal_->requestsTo(Add).isEmpty());
        QCOMPARE(stored(kind, edit.value), yes);
    }

    // Changes made while the login window is up are asked about when 确定
    // would log in another member, before its login request; the same
    // member logging in again keeps the window and asks nothing.
    void loginWindowAsksBeforeAnotherMember_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("answer"); // 0: no question expected
        QTest::newRow("another member, yes") << "10002"
                                             << "test456" << int(QMessageBox::Yes);
        QTest::newRow("another member, cancel") << "10002"
                                                << "test456" << int(QMessageBox::Cancel);
        QTest::newRow("same member") << "10001"
                                     << "demo123" << 0;
    }
    void loginWindowAsksBeforeAnotherMember() {
        QFETCH(QString, number);
        QFETCH(QString, password);
        QFETCH(int, answer);
        // Nothing is changed yet: the menu asks nothing.
        main_->menuItem(QStringLiteral("mnuXimu_WEB"))->trigger();
        {
            ModalBoxes boxes;
            main_->menuItem(QStringLiteral("mnuLogin_QY"))->trigger();
            QVERIFY(boxes.seen().isEmpty());
        }
        QVERIFY(Forms::isLoaded(QStringLiteral("frmLogin_qy")));
        const Edited edit = openAndEdit(QStringLiteral("portal goods"));
        portal_->clearRequests();
        QStringList seen;
        {
            ModalBoxes boxes(
                answer ? QList<QMessageBox::StandardButton>{QMessageBox::StandardButton(answer)}
                       : QList<QMessageBox::StandardButton>{});
            LoginWindow::press(number, password);
            seen = boxes.seen();
        }
        QCOMPARE(seen.count(Question), answer ? 1 : 0);
        if (answer == QMessageBox::Cancel) {
            // No login: the earlier member, the login window and the change stay.
            QVERIFY(portal_->requestsTo(LoginPage).isEmpty());
            QCOMPARE(session().OwnUserNo, QStringLiteral("10001"));
            QVERIFY(Forms::isLoaded(QStringLiteral("frmLogin_qy")));
            QCOMPARE(edit.box->text(), edit.value);
            QVERIFY(Forms::get(edit.window)->isDirty());
            QVERIFY(!stored(QStringLiteral("portal goods"), edit.value));
            return;
        }
        QCOMPARE(session().OwnUserNo, number);
        if (!answer) {
            QVERIFY(Forms::isLoaded(edit.window));
            QVERIFY(Forms::get(edit.window)->isDirty());
            QVERIFY(portal_->requestsTo(Add).isEmpty());
            return;
        }
        // Stored under the demo member's session, before the login request.
        QVERIFY(stored(QStringLiteral("portal goods"), edit.value));
        const QList<RequestLogEntry> all = portal_->requests();
        qsizetype save = -1, login = -1;
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all[i].page == Add && save < 0) save = i;
            if (all[i].page == LoginPage) login = i;
        }
        QVERIFY(save >= 0 && save < login);
        QCOMPARE(all[save].value(u"stother").value_or(QString()),
                 QStringLiteral("id=1 and qiye_id=1"));
        QVERIFY(!Forms::isLoaded(edit.window));
    }

    // A query window lists the logged-in member's orders: another member's
    // login closes it, the same member's login keeps it.
    void queryWindowsCloseOnAnotherMember_data() {
        QTest::addColumn<QString>("window");
        for (const char *name : {"FrmQueryGH_JH", "FrmQueryGH_XS", "FrmQueryDH_XS"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void queryWindowsCloseOnAnotherMember() {
        QFETCH(QString, window);
        QVERIFY(Forms::show(window));
        QVERIFY(LoginWindow::logIn(QStringLiteral("10001"), QStringLiteral("demo123")));
        QVERIFY(Forms::isLoaded(window));
        QVERIFY(LoginWindow::logIn(QStringLiteral("10002"), QStringLiteral("test456")));
        QVERIFY(!Forms::isLoaded(window));
    }

    // A registration from the login window signs its new member in on the
    // portal: before its save goes up, each window of the earlier member with
    // changes asks whether to save them, and once the new member is in those
    // windows close. Cancel, or a save that fails, sends no registration and
    // keeps what was typed in it.
    void registrationAsksFirst_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("answer"); // 0: nothing changed, no question
        QTest::addColumn<bool>("registers");
        QTest::newRow("local goods, yes") << "local goods" << int(QMessageBox::Yes) << true;
        QTest::newRow("local goods, no") << "local goods" << int(QMessageBox::No) << true;
        QTest::newRow("local goods, cancel") << "local goods" << int(QMessageBox::Cancel) << false;
        QTest::newRow("purchase order, no") << "purchase order" << int(QMessageBox::No) << true;
        QTest::newRow("purchase order, cancel")
            << "purchase order" << int(QMessageBox::Cancel) << false;
        // Stored under no firm (the refused login took it), the portal
        // refuses the change: the window keeps it, the registration waits.
        QTest::newRow("portal goods, failed save")
            << "portal goods" << int(QMessageBox::Yes) << false;
        QTest::newRow("portal goods, unchanged") << "portal goods" << 0 << true;
    }
    void registrationAsksFirst() {
        QFETCH(QString, kind);
        QFETCH(int, answer);
        QFETCH(bool, registers);
        {
            ModalBoxes boxes;
            main_->menuItem(QStringLiteral("mnuLogin_QY"))->trigger();
            QVERIFY(boxes.seen().isEmpty());
        }
        Edited edit = openAndEdit(kind);
        QVERIFY(edit.box);
        if (!answer) {
            // Saved while the demo member was logged in: nothing left to ask about.
            Forms::get(edit.window)->findChild<QAction *>(QStringLiteral("Update"))->trigger();
            QVERIFY(!Forms::get(edit.window)->isDirty());
            QVERIFY(stored(kind, edit.value));
        }
        FrmRegister_QY *w = registerAfterRefusedLogin();
        QVERIFY(w);
        portal_->clearRequests();
        QStringList seen;
        {
            ModalBoxes boxes(
                answer ? QList<QMessageBox::StandardButton>{QMessageBox::StandardButton(answer)}
                       : QList<QMessageBox::StandardButton>{});
            w->Save->trigger();
            seen = boxes.seen();
        }
        QCOMPARE(seen.count(Question), answer ? 1 : 0);
        if (answer) QCOMPARE(seen.first(), Question);
        QCOMPARE(stored(kind, edit.value),
                 !answer || (kind == u"local goods" && answer == QMessageBox::Yes));
        if (!registers) {
            // Nothing went up: nobody new is signed in, and both the window
            // and the registration keep what was typed.
            QVERIFY(portal_->requestsTo(RegisterPage).isEmpty());
            QCOMPARE(session().OwnFirmId, 0);
            QVERIFY(Forms::isLoaded(edit.window));
            QCOMPARE(edit.box->text(), edit.value);
            QVERIFY(Forms::get(edit.window)->isDirty());
            QCOMPARE(Forms::get<FrmRegister_QY>(QStringLiteral("FrmRegister_QY")), w);
            QVERIFY(keepsTyping(w));
            return;
        }
        QCOMPARE(portal_->requestsTo(RegisterPage).size(), 1);
        QVERIFY(seen.contains(QStringLiteral("网络注册/修改成功！！！")));
        const QVariant id =
            portal_->scalar("SELECT id FROM qyxx WHERE qiye = ?", {QStringLiteral("新注册书店")});
        QVERIFY(id.toInt() > 2);
        QCOMPARE(session().OwnFirmId, id.toInt());
        // The new member has no local rows yet: the earlier member's are not its own.
        QCOMPARE(session().OwnLocalId, 0);
        QVERIFY(!Forms::isLoaded(edit.window));
        QVERIFY(Forms::isLoaded(QStringLiteral("FrmRegister_QY")));
        QVERIFY(!w->isDirty());
    }

    // Closing the registration with Yes saves it: a window that keeps its
    // change (Cancel) keeps the registration open with what was typed.
    void registrationClosedWhileAWindowKeepsItsChange() {
        {
            ModalBoxes boxes;
            main_->menuItem(QStringLiteral("mnuLogin_QY"))->trigger();
        }
        const Edited edit = openAndEdit(QStringLiteral("local goods"));
        FrmRegister_QY *w = registerAfterRefusedLogin();
        QVERIFY(w);
        portal_->clearRequests();
        QStringList seen;
        {
            ModalBoxes boxes({QMessageBox::Yes, QMessageBox::Cancel});
            w->Exit->trigger();
            seen = boxes.seen();
        }
        QCOMPARE(seen, (QStringList{Question, Question}));
        QVERIFY(portal_->requestsTo(RegisterPage).isEmpty());
        QCOMPARE(Forms::get<FrmRegister_QY>(QStringLiteral("FrmRegister_QY")), w);
        QVERIFY(keepsTyping(w));
        QVERIFY(Forms::get(edit.window)->isDirty());
    }

    // Once the portal has ended the member's session nothing can be stored
    // under it: "企业登录" asks nothing and opens the login window, and the
    // same member logging in again finds the change still there to store.
    void endedSessionKeepsChangesForTheSameMember() {
        const Edited edit = openAndEdit(QStringLiteral("portal goods"));
        QVERIFY2(PortalSetUp::restart(portal_), qPrintable(portal_->error()));
        auto *editor = Forms::get(edit.window);
        auto *save = editor->findChild<QAction *>(QStringLiteral("Update"));
        {
            // The refused save announces the ended session.
            ModalBoxes boxes;
            save->trigger();
            QTRY_VERIFY(LoginExpiry::instance().announced());
            QTRY_VERIFY(Forms::isLoaded(QStringLiteral("frmLogin_qy")));
        }
        QVERIFY(editor->isDirty());
        Forms::unload(QStringLiteral("frmLogin_qy"));
        {
            ModalBoxes boxes;
            main_->menuItem(QStringLiteral("mnuLogin_QY"))->trigger();
            QVERIFY(boxes.seen().isEmpty());
        }
        QVERIFY(Forms::isLoaded(QStringLiteral("frmLogin_qy")));
        QVERIFY(LoginWindow::logIn(QStringLiteral("10001"), QStringLiteral("demo123")));
        QCOMPARE(Forms::get(edit.window), editor);
        QCOMPARE(edit.box->text(), edit.value);
        save->trigger();
        QVERIFY(!editor->isDirty());
        QVERIFY(stored(QStringLiteral("portal goods"), edit.value));
    }
};

QTEST_MAIN(TestMemberChange)
#include "tst_memberchange.moc"
