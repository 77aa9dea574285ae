// "企业登录" with unsaved changes under a real window manager (Xvfb and
// openbox, scripts/with-wm.sh): the question comes up over the program, and
// once it is answered the login window is the active window with the focus
// in its password box, above the main window; Cancel gives the focus back to
// the box the member was typing in.
#include "accounts/frmlogin_qy.h"
#include "app/mdifrmmain.h"
#include "emulatorfixture.h"
#include "loginwindow.h"
#include "modalboxes.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "portalsetup.h"
#include "testenv.h"
#include "ui/keyedlist.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <memory>

class TestWmMemberChange : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    std::unique_ptr<EmulatorFixture> portal_;
    std::unique_ptr<MDIFrmMAIN> main_;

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
        QVERIFY(LoginWindow::logIn(QStringLiteral("10001"), QStringLiteral("demo123")));
    }
    void cleanup() {
        MsgBox::setScripted(true);
        TestEnv::unloadForms();
        main_.reset();
        PortalSetUp::stop(program_, portal_);
    }

    void focusAfterTheQuestion_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(QMessageBox::Yes);
        QTest::newRow("no") << int(QMessageBox::No);
        QTest::newRow("cancel") << int(QMessageBox::Cancel);
    }
    void focusAfterTheQuestion() {
        QFETCH(int, answer);
        // 商品登记: the member types a new price into record 1.
        main_->menuItem(QStringLiteral("mnuXimu_WEB"))->trigger();
        FormBase *editor = Forms::get(QStringLiteral("FrmXIMU_WEB"));
        QVERIFY(editor && QTest::qWaitForWindowExposed(editor));
        auto *list = editor->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
        const QRect row = list->visualItemRect(KeyedList::find(list, QStringLiteral("1 ID")));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(list->columnWidth(0) / 2 + 20, row.center().y()));
        auto *price = editor->findChild<QLineEdit *>(QStringLiteral("txtFields_3"));
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        price->setFocus();
        QTRY_VERIFY(price->hasFocus());
        price->selectAll();
        QTest::keyClicks(price, QStringLiteral("66.6"));
        QVERIFY(editor->isDirty());

        {
            ModalBoxes boxes({QMessageBox::StandardButton(answer)});
            main_->menuItem(QStringLiteral("mnuLogin_QY"))->trigger();
            QCOMPARE(boxes.seen(), QStringList{QStringLiteral("数据尚未保存，是否保存")});
        }
        if (answer == QMessageBox::Cancel) {
            QVERIFY(!Forms::isLoaded(QStringLiteral("frmLogin_qy")));
            QTRY_VERIFY(price->hasFocus());
            QCOMPARE(price->text(), QStringLiteral("66.6"));
            return;
        }
        auto *login = Forms::get<frmLogin_qy>(QStringLiteral("frmLogin_qy"));
        QVERIFY(login);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(login));
        QTRY_VERIFY(login->txtPassword->hasFocus());
        // What the screen shows at the login window's middle is the login window.
        QTRY_COMPARE(QApplication::widgetAt(login->frameGeometry().center())->window(),
                     static_cast<QWidget *>(login));
    }
};

QTEST_MAIN(TestWmMemberChange)
#include "tst_wm_memberchange.moc"
