// The splash/about window and the self-closing message window.
#include "app/frmmsgbox.h"
#include "base/session.h"
#include "platform/forms.h"
#include "platform/tray.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// cleanup unloads every form still loaded, so a splash or message window left by one test does not
// affect the next.
class TestSplashMsgBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::init(); }
    void init() { TestEnv::resetState(); }
    void cleanup() {
        for (const QString &name : Forms::loadedNames())
            Forms::unload(name);
    }

    void splashShowsLevel_data() {
        QTest::addColumn<int>("firmId");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::newRow("nobody") << 0 << 2 << QString();
        QTest::newRow("free") << 5 << 0 << QStringLiteral("免费用户");
        QTest::newRow("regular") << 5 << 1 << QStringLiteral("正式用户");
        QTest::newRow("vip") << 5 << 2 << QStringLiteral("VIP用户");
        QTest::newRow("unknown level") << 5 << 9 << QString();
    }
    // The level text appears only with a nonzero OwnFirmId and a level from 0 to 2. Firm 0 at
    // level 2 and the unknown level 9 both give an empty label.
    void splashShowsLevel() {
        QFETCH(int, firmId);
        QFETCH(int, level);
        QFETCH(QString, text);
        testSession().OwnFirmId = firmId;
        testSession().MemberLevel = level;
        FormBase *splash = Forms::show("frmSplash");
        QVERIFY(splash->isVisible());
        QCOMPARE(splash->findChild<QLabel *>("LabelZhce")->text(), text);
        QCOMPARE(splash->findChild<QLabel *>("lblProductName")->text(),
                 QStringLiteral("凯瑞达电子商务"));
        QCOMPARE(splash->findChild<QLabel *>("lblVersion")->text(), QStringLiteral("版本 3.0.49"));
    }

    // A click on a child label leaves the splash loaded. A right click on the window's own surface
    // unloads it.
    void splashClosesOnlyOnItsSurface() {
        FormBase *splash = Forms::show("frmSplash");
        QTest::mouseClick(splash->findChild<QLabel *>("lblProductName"), Qt::LeftButton);
        QVERIFY(Forms::isLoaded("frmSplash"));
        QTest::mouseClick(splash, Qt::RightButton, {}, QPoint(470, 290));
        QVERIFY(!Forms::isLoaded("frmSplash"));
    }

    // showMessage blocks until the window closes itself, at least 1.5 s later, and unloads it.
    void messageBoxClosesItself() {
        TrayAdd();
        QElapsedTimer clock;
        clock.start();
        frmMsgBox::showMessage(QStringLiteral("网络连接失败！！！"));
        QVERIFY(!Forms::isLoaded("frmMsgBox"));
        QVERIFY(clock.elapsed() >= 1500);
        // The caller protocol puts the tray into its waiting state.
        QCOMPARE(TrayState::instance().picture(), TrayState::Waiting);
    }

    void messageBoxKeys_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("escape") << int(Qt::Key_Escape);
    }
    void messageBoxKeys() {
        QFETCH(int, key);
        QElapsedTimer clock;
        clock.start();
        // The timer fires inside showMessage's modal loop and sends the key to the active modal
        // widget. Return and Escape both close it well before its own timeout.
        QTimer::singleShot(50, [key] {
            if (QWidget *modal = QApplication::activeModalWidget())
                QTest::keyClick(modal, Qt::Key(key));
        });
        frmMsgBox::showMessage(QStringLiteral("网络登录成功！！！免费用户"));
        QVERIFY(!Forms::isLoaded("frmMsgBox"));
        QVERIFY2(clock.elapsed() < 1500, "closed by its own timer, not by the key");
    }

    // A modal window of any kind sends the splash out of the way; it comes back afterwards
    // unless its time ran out meanwhile.
    void splashStepsAsideForModalWindows_data() {
        QTest::addColumn<QString>("modal");
        QTest::addColumn<bool>("unloadMeanwhile");
        for (const char *kind : {"message window", "message box", "file dialog"}) {
            QTest::addRow("%s", kind) << kind << false;
            QTest::addRow("%s, splash time over", kind) << kind << true;
        }
        QTest::newRow("message box over the splash") << "message box over the splash" << false;
    }
    void splashStepsAsideForModalWindows() {
        QFETCH(QString, modal);
        QFETCH(bool, unloadMeanwhile);
        FormBase *splash = Forms::show("frmSplash");
        QVERIFY(splash->isVisible());
        bool hiddenWhileModal = false;
        bool sawModal = false;
        // Runs inside the modal window's loop: it records what is visible, optionally unloads the
        // splash, then closes the modal window with OK or reject so that exec returns.
        QTimer::singleShot(100, [&] {
            QWidget *up = QApplication::activeModalWidget();
            sawModal = up && up->isVisible();
            hiddenWhileModal = !splash->isVisible();
            if (unloadMeanwhile) Forms::unload("frmSplash");
            if (auto *box = qobject_cast<frmMsgBox *>(up))
                box->cmdOK->click();
            else if (auto *dialog = qobject_cast<QDialog *>(up))
                dialog->reject();
        });
        if (modal == "message window") {
            frmMsgBox::showMessage(QStringLiteral("网络连接失败！！！"));
        } else if (modal.startsWith("message box")) {
            // A box whose parent is the splash (the active window when it was asked for)
            // stays above it and must stay on the screen.
            QMessageBox box(QMessageBox::Question, QStringLiteral("凯瑞达电子商务"),
                            QStringLiteral("数据尚未保存，是否保存"),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                            modal.endsWith("splash") ? splash : nullptr);
            // With the splash as parent, the splash is not hidden, which the check on
            // hiddenWhileModal expects.
            box.exec();
        } else {
            QFileDialog dialog(nullptr, QStringLiteral("请查找DATA.MDB"));
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.exec();
        }
        QVERIFY(sawModal);
        QCOMPARE(hiddenWhileModal, !modal.endsWith("splash"));
        // The splash comes back through pending events, so QTRY_VERIFY polls until it is visible.
        QCoreApplication::processEvents();
        if (unloadMeanwhile) {
            QVERIFY(!Forms::isLoaded("frmSplash"));
        } else {
            QVERIFY(Forms::isLoaded("frmSplash"));
            QTRY_VERIFY(splash->isVisible());
        }
    }

    void messageBoxButtonAndCaption() {
        auto *box = qobject_cast<frmMsgBox *>(Forms::load("frmMsgBox"));
        // The caption is the product name followed by the version text.
        QCOMPARE(box->windowTitle(), QStringLiteral("凯瑞达电子商务版本 3.0.49"));
        box->Label1->setText("a");
        // The timer clicks OK inside showModal's loop. That ends the loop and unloads the form.
        QTimer::singleShot(50, box->cmdOK, &QPushButton::click);
        box->showModal();
        QVERIFY(!Forms::isLoaded("frmMsgBox"));
    }
};

QTEST_MAIN(TestSplashMsgBox)
#include "tst_splash_msgbox.moc"
