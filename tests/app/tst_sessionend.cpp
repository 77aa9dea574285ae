// The member's portal session against a restarted emulator: an ended login is
// announced once and the login window offered while the window that asked
// keeps what was typed; a new login arms the announcement again; pickers
// holding a member's lists are dropped when another member logs in.
#include "accounts/frmlogin_qy.h"
#include "accounts/frmregister_qy.h"
#include "app/mdifrmmain.h"
#include "base/loginexpiry.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "emulatorfixture.h"
#include "modalanswer.h"
#include "net/gethtml.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "portalsetup.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "ui/pickercall.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
const QString SavePage = QStringLiteral("_vti_login/_vti_add_login.asp");
const QString FieldPage = QStringLiteral("_vti_login/_vti_detail_field_s.asp");

// Presses the OK key of the program's message window when it comes up.
void confirmMessageWindow(bool *seen = nullptr) {
    ModalAnswer::when(
        QStringLiteral("frmMsgBox"),
        [](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click(); }, seen);
}

int announcements() {
    int n = 0;
    for (const MsgBox::Record &r : MsgBox::log())
        if (r.text == LoginExpiry::message()) ++n;
    return n;
}

// Logs in through the login window, as the user does.
bool logIn(const QString &number, const QString &password) {
    auto *w = qobject_cast<frmLogin_qy *>(Forms::show(QStringLiteral("frmLogin_qy")));
    if (!w) return false;
    w->cmbUser_no->setEditText(number);
    w->txtPassword->setText(password);
    bool confirmed = false;
    confirmMessageWindow(&confirmed);
    w->cmdOK->click();
    return confirmed && session().LoggedIn && session().LoginMode == 1;
}
} // namespace

class TestSessionEnd : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    std::unique_ptr<EmulatorFixture> portal_;
    std::unique_ptr<MDIFrmMAIN> main_;

    // The emulator ends and starts again on the same address: every session
    // it held is gone, while the client still believes it is logged in.
    void restartPortal() { QVERIFY2(PortalSetUp::restart(portal_), qPrintable(portal_->error())); }

private slots:
    void initTestCase() { TestEnv::init(); }
    void init() {
        QVERIFY2(PortalSetUp::start(program_, portal_), qPrintable(portal_->error()));
        main_ = std::make_unique<MDIFrmMAIN>();
        // As at start-up: no ended session announced yet.
        LoginExpiry::instance().loggedIn();
    }
    void cleanup() {
        ModalAnswer::cancelAll();
        MsgBox::setScripted(true);
        TestEnv::unloadForms();
        main_.reset();
        portal_.reset();
        program_.reset();
    }

    // A save refused for an ended session: one announcement for a burst of
    // refusals and no failure window of the save's own, the login window
    // offered, the registration window as typed;
    // after a new login the save goes through, and a later end is announced
    // again.
    void endedSessionAnnouncedOnce() {
        QVERIFY(logIn("10001", "demo123"));
        auto *w = qobject_cast<FrmRegister_QY *>(Forms::show(QStringLiteral("FrmRegister_QY")));
        QVERIFY(w);
        w->TxtField1[1]->setText(QStringLiteral("赵六"));
        restartPortal();
        MsgBox::clearLog();

        // The first refusal is told by the announcement alone, without the save's own failure
        // window.
        bool failed = false;
        confirmMessageWindow(&failed);
        w->Save->trigger();
        QVERIFY(!failed);
        ModalAnswer::cancelAll();
        // That refusal left no member id: the second try is refused as a registration, which
        // the failure window tells.
        confirmMessageWindow(&failed);
        w->Save->trigger();
        QVERIFY(failed);
        QTRY_COMPARE(announcements(), 1);
        QCOMPARE(MsgBox::log().first().title, QStringLiteral("凯瑞达电子商务"));
        QTest::qWait(50);
        QCOMPARE(announcements(), 1);
        FormBase *login = Forms::get(QStringLiteral("frmLogin_qy"));
        QVERIFY(login && login->isVisible());
        QCOMPARE(Forms::get(QStringLiteral("FrmRegister_QY")), w);
        QCOMPARE(w->TxtField1[1]->text(), QStringLiteral("赵六"));
        QVERIFY(w->isDirty());
        QCOMPARE(portal_->scalar("SELECT fuzh FROM qyxx WHERE id = 1").toString(),
                 QStringLiteral("王建国"));

        // The member logs in again and repeats the save.
        QVERIFY(logIn("10001", "demo123"));
        bool saved = false;
        ModalAnswer::when(QStringLiteral("frmMsgBox"), [&saved](QWidget *box) {
            saved = box->findChild<QLabel *>(QStringLiteral("Label1"))->text() ==
                    QStringLiteral("网络注册/修改成功！！！");
            box->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
        });
        w->Save->trigger();
        QTRY_VERIFY(saved);
        QCOMPARE(portal_->scalar("SELECT fuzh FROM qyxx WHERE id = 1").toString(),
                 QStringLiteral("赵六"));
        QVERIFY(!LoginExpiry::instance().announced());

        // A later end of the new session is announced again.
        restartPortal();
        w->TxtField1[1]->setText(QStringLiteral("孙七"));
        confirmMessageWindow();
        w->Save->trigger();
        QTRY_COMPARE(announcements(), 2);
    }

    // The announcement as a real message box, answered while it is up: the
    // login window comes only after it is closed, with the focus in the
    // password box.
    void announcementIsARealBox() {
        QVERIFY(logIn("10001", "demo123"));
        auto *w = qobject_cast<FrmRegister_QY *>(Forms::show(QStringLiteral("FrmRegister_QY")));
        w->TxtField1[2]->setText(QStringLiteral("钱八"));
        Forms::unload(QStringLiteral("frmLogin_qy"));
        restartPortal();
        MsgBox::setScripted(false);
        bool loginUnderBox = true, stayed = false, overMain = false;
        QString text, title;
        bool answered = false;
        ModalAnswer::when(
            QStringLiteral("MsgBox"),
            [&](QWidget *box) {
                text = qobject_cast<QMessageBox *>(box)->text();
                title = box->windowTitle();
                loginUnderBox = Forms::isLoaded(QStringLiteral("frmLogin_qy"));
                overMain = box->parentWidget() == main_.get();
                // The announcement stays until it is answered.
                QPointer<QWidget> guard(box);
                QTest::qWait(2600);
                stayed = guard && box->isVisible();
                if (guard) qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
            },
            &answered);
        w->Save->trigger();
        QTRY_VERIFY(answered);
        QCOMPARE(text, LoginExpiry::message());
        QCOMPARE(title, QStringLiteral("凯瑞达电子商务"));
        QVERIFY(stayed);
        QVERIFY(overMain);
        QVERIFY(!loginUnderBox);
        auto *login = qobject_cast<frmLogin_qy *>(Forms::get(QStringLiteral("frmLogin_qy")));
        QVERIFY(login && login->isVisible());
        QCOMPARE(login->focusWidget(), login->txtPassword);
        QCOMPARE(w->TxtField1[2]->text(), QStringLiteral("钱八"));
    }

    // A refused request is announced only while a member is logged in on
    // the portal; otherwise the refusal is the asking window's affair.
    void announcedOnlyForAPortalLogin_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<int>("expected");
        QTest::newRow("portal login") << 1 << true << 1;
        QTest::newRow("failed login") << 0 << false << 0;
        QTest::newRow("local login only") << 2 << true << 0;
    }
    void announcedOnlyForAPortalLogin() {
        QFETCH(int, mode);
        QFETCH(bool, loggedIn);
        QFETCH(int, expected);
        testSession().LoginMode = mode;
        testSession().LoggedIn = loggedIn;
        GetHtml html;
        html.openUrl(portal_->webRoot() +
                     QStringLiteral("_vti_product/_vti_delete.asp?stable=XIMU&stid=id%3D1"));
        QTest::qWait(50);
        QCOMPARE(announcements(), expected);
        QCOMPARE(Forms::isLoaded(QStringLiteral("frmLogin_qy")), expected > 0);
    }

    // The category picker keeps its tree between uses, but not across a
    // change of member: the next member's trade is read afresh.
    void pickersDroppedOnMemberChange() {
        QLineEdit target;
        auto pickRoot = [&target] {
            QString root;
            ModalAnswer::when(QStringLiteral("frmGetLEBI"), [&root](QWidget *picker) {
                root = picker->findChild<QTreeWidget *>(QStringLiteral("TreeView1"))
                           ->topLevelItem(0)
                           ->text(0);
                picker->findChild<QPushButton *>(QStringLiteral("commandT"))->click();
            });
            PickerCall::pickInto(QStringLiteral("frmGetLEBI"), &target, PickerCall::Accepts::IdBox);
            return root;
        };
        auto categoryReads = [this] {
            int n = 0;
            for (const auto &r : portal_->requestsTo(FieldPage))
                if (r.value(u"STABLE").value_or(QString()) == QStringLiteral("LEBI")) ++n;
            return n;
        };

        QVERIFY(logIn("10001", "demo123"));
        const QString firstTrade = session().OwnTradeName;
        QCOMPARE(pickRoot(), firstTrade);
        QCOMPARE(categoryReads(), 1);
        // The same member logging in again keeps the picker and its tree.
        QVERIFY(logIn("10001", "demo123"));
        QCOMPARE(pickRoot(), firstTrade);
        QCOMPARE(categoryReads(), 1);

        QVERIFY(logIn("10002", "test456"));
        QVERIFY(session().OwnTradeName != firstTrade);
        QVERIFY(!Forms::isLoaded(QStringLiteral("frmGetLEBI")));
        QCOMPARE(pickRoot(), session().OwnTradeName);
        QCOMPARE(categoryReads(), 2);
        const auto reads = portal_->requestsTo(FieldPage);
        QVERIFY(reads.last()
                    .value(u"STOTHER")
                    .value_or(QString())
                    .contains(QStringLiteral("HAYE_ID=") + QString::number(session().OwnTradeId)));
    }
};

QTEST_MAIN(TestSessionEnd)
#include "tst_sessionend.moc"
