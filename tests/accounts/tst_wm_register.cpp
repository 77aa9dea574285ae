// The registration window under a real window manager (Xvfb and openbox, scripts/with-wm.sh):
// it stays above the main window through the boxes and dialogs it opens, the focus goes to
// the box a failed check names, and an ended login is told once, by the message that says so.
#include "accounts/frmregister_qy.h"
#include "app/mdifrmmain.h"
#include "base/loginexpiry.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "gateways/membergateway.h"
#include "modalanswer.h"
#include "modalboxes.h"
#include "platform/filedialogs.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "portalsetup.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "wmstate.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <memory>

namespace {
// Waits until the window manager is done with the program's windows (WmState::settled); a
// window that never settles within its bound shows in the checks that follow.
void settle() {
    if (!WmState::settled()) qWarning("the windows did not settle within the bound");
}

// The window manager's stacking of the program's windows, bottom first.
QList<WId> stacking() {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    if (!xprop.waitForFinished(10000)) return {};
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
    QList<WId> ids;
    const qsizetype hash = out.indexOf(u'#');
    if (hash < 0) return ids;
    for (const QString &part : out.mid(hash + 1).split(u',', Qt::SkipEmptyParts))
        ids << WId(part.trimmed().toULongLong(nullptr, 16));
    return ids;
}

// True when the window manager stacks upper above lower.
bool stackedAbove(const QWidget *upper, const QWidget *lower) {
    const QList<WId> ids = stacking();
    const qsizetype u = ids.indexOf(upper->winId()), l = ids.indexOf(lower->winId());
    return u >= 0 && l >= 0 && u > l;
}

// What the screen shows at the middle of a window: the window itself when nothing covers it.
QWidget *windowSeenAt(const QWidget *w) {
    QWidget *at = QApplication::widgetAt(w->frameGeometry().center());
    return at ? at->window() : nullptr;
}
} // namespace

class TestWmRegister : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    std::unique_ptr<EmulatorFixture> portal_;
    std::unique_ptr<MDIFrmMAIN> main_;

    // The emulator ends and starts again on the same address: the member's session is gone
    // while the client still believes it is logged in.
    void restartPortal() {
        PortalEmulator::Options options;
        options.port = portal_->port();
        options.seed = true;
        portal_.reset();
        portal_ = std::make_unique<EmulatorFixture>(options);
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
    }

    void logIn() {
        QVERIFY(DemoMember::logIn(*portal_));
        testSession().LoginMode = 1;
        testSession().LoggedIn = true;
        LoginExpiry::instance().loggedIn();
    }

    FrmRegister_QY *openRegistration() {
        auto *w = qobject_cast<FrmRegister_QY *>(Forms::show(QStringLiteral("FrmRegister_QY")));
        if (!w || !QTest::qWaitForWindowExposed(w)) return nullptr;
        settle();
        return w;
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }
    void init() {
        QVERIFY2(PortalSetUp::start(program_, portal_), qPrintable(portal_->error()));
        main_ = std::make_unique<MDIFrmMAIN>();
        main_->show();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
        settle();
    }
    void cleanup() {
        ModalAnswer::cancelAll();
        MsgBox::setScripted(true);
        FileDialogs::setScripted(true);
        TestEnv::unloadForms();
        main_.reset();
        portal_.reset();
        program_.reset();
    }

    // A save refused for an ended login: the boxes come and go over the main window, the
    // login window is offered and closed; the registration window is still on top of the
    // main window, where the member left it, and stays there while its picture's file
    // dialog (a real one) is up.
    void staysAboveMainThroughItsBoxesAndDialogs() {
        logIn();
        FrmRegister_QY *w = openRegistration();
        QVERIFY(w);
        w->TxtField1[1]->setText(QStringLiteral("赵六"));
        restartPortal();
        {
            ModalBoxes boxes;
            w->Save->trigger();
            QTRY_VERIFY(Forms::isLoaded(QStringLiteral("frmLogin_qy")));
            settle();
        }
        Forms::unload(QStringLiteral("frmLogin_qy"));
        settle();
        QVERIFY(stackedAbove(w, main_.get()));
        QCOMPARE(windowSeenAt(w), w);
        QCOMPARE(Forms::get(QStringLiteral("FrmRegister_QY")), w);

        FileDialogs::setScripted(false);
        bool answered = false, underDialog = false, overMain = false;
        ModalAnswer::when(
            QStringLiteral("dlgFindDB"),
            [&](QWidget *dialog) {
                if (!QTest::qWaitForWindowExposed(dialog)) return;
                settle();
                underDialog = stackedAbove(dialog, w);
                overMain = stackedAbove(w, main_.get());
                qobject_cast<QFileDialog *>(dialog)->reject();
            },
            &answered);
        w->Command1->click();
        QVERIFY(answered);
        QVERIFY(underDialog);
        QVERIFY(overMain);
        settle();
        QCOMPARE(windowSeenAt(w), w);
    }

    // "请填写注册信息" names the first empty required box: after the box the focus is there,
    // on its tab, and what the member types next goes into it. A box filled by its picker
    // button hands the focus to that button.
    void focusOnTheEmptyRequiredBox_data() {
        QTest::addColumn<int>("empty");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("focus");
        QTest::newRow("registration phone") << 1 << 0 << "TxtField0_1";
        QTest::newRow("address") << 4 << 0 << "TxtField0_4";
        QTest::newRow("city, from the basic tab") << 9 << 1 << "TxtField0_9";
        QTest::newRow("country: its button") << 7 << 0 << "Command3";
        QTest::newRow("province: its button") << 8 << 2 << "Command4";
    }
    void focusOnTheEmptyRequiredBox() {
        QFETCH(int, empty);
        QFETCH(int, tab);
        QFETCH(QString, focus);
        FrmRegister_QY *w = openRegistration();
        QVERIFY(w);
        for (int i = 1; i <= 10; ++i)
            if (i != empty) w->TxtField0[i]->setText(QStringLiteral("值%1").arg(i));
        // The member was typing the full name, then changed tab and pressed "保存".
        w->activateWindow();
        w->TxtField0[3]->setFocus();
        w->SSTab1->setCurrentIndex(tab);
        QTRY_COMPARE(QApplication::activeWindow(), w);
        const QString fullName = w->TxtField0[3]->text();
        QStringList seen;
        {
            ModalBoxes boxes;
            w->Save->trigger();
            seen = boxes.seen();
        }
        QCOMPARE(seen, QStringList{QStringLiteral("请填写注册信息")});
        settle();
        QTRY_COMPARE(QApplication::activeWindow(), w);
        QCOMPARE(w->SSTab1->currentIndex(), 0);
        QWidget *focused = QApplication::focusWidget();
        QCOMPARE(focused ? focused->objectName() : QString(), focus);
        QTest::keyClick(w->windowHandle(), Qt::Key_7);
        if (auto *box = qobject_cast<QLineEdit *>(focused))
            QCOMPARE(box->text(), QStringLiteral("7"));
        QCOMPARE(w->TxtField0[3]->text(), fullName);
    }

    // An ended login makes the save fail: one message, the one that says the login has ended.
    // Newly ended, it is the main window's announcement, which offers the login window; when
    // another window's request had it announced already, the registration window says it.
    void endedLoginToldOnce_data() {
        QTest::addColumn<bool>("announcedBefore");
        QTest::newRow("ended while saving") << false;
        QTest::newRow("announced before") << true;
    }
    void endedLoginToldOnce() {
        QFETCH(bool, announcedBefore);
        logIn();
        FrmRegister_QY *w = openRegistration();
        QVERIFY(w);
        w->TxtField1[1]->setText(QStringLiteral("赵六"));
        restartPortal();
        if (announcedBefore) {
            ModalBoxes boxes;
            // Another request of the member's, refused: announced, login window offered.
            MemberGateway::uploadMessage(QStringLiteral("留言"));
            QTRY_VERIFY(Forms::isLoaded(QStringLiteral("frmLogin_qy")));
            QCOMPARE(boxes.seen(), QStringList{LoginExpiry::message()});
            Forms::unload(QStringLiteral("frmLogin_qy"));
        }
        QStringList seen;
        {
            ModalBoxes boxes;
            w->Save->trigger();
            if (!announcedBefore) QTRY_VERIFY(Forms::isLoaded(QStringLiteral("frmLogin_qy")));
            QTest::qWait(200);
            seen = boxes.seen();
        }
        QCOMPARE(seen, QStringList{LoginExpiry::message()});
        QVERIFY(w->isDirty());
        QCOMPARE(portal_->scalar("SELECT fuzh FROM qyxx WHERE id = 1").toString(),
                 QStringLiteral("王建国"));
    }
};

QTEST_MAIN(TestWmRegister)
#include "tst_wm_register.moc"
