// The number boxes of the local goods and services windows under a real
// window manager, with real modal boxes: a box that holds no number is named
// in the message and has the keyboard focus again once the message is
// answered, whether the member leaves the box, saves, or the upload finds a
// text where the portal keeps a number.
#include "app/mdifrmmain.h"
#include "base/config.h"
#include "base/session.h"
#include "catalogue/localcatalogueform.h"
#include "emulatorfixture.h"
#include "modalboxes.h"
#include "onlineclient.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

namespace {
QLineEdit *line(LocalCatalogueForm *w, int index) {
    return qobject_cast<QLineEdit *>(w->txtFields.value(index));
}

// The window has the keyboard focus in box.
bool focusIn(QWidget *box) {
    return QTest::qWaitFor([box] { return QApplication::focusWidget() == box; });
}

// The user's click on a toolbar key.
void press(LocalCatalogueForm *w, QAction *key) {
    QTest::mouseClick(w->Toolbar1->widgetForAction(key), Qt::LeftButton);
}
} // namespace

class TestWmNumberBoxes : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    std::unique_ptr<EmulatorFixture> portal_;
    std::unique_ptr<MDIFrmMAIN> main_;

    LocalCatalogueForm *open(const QString &name) {
        main_->menuItem(name == u"FrmXIMU" ? "mnuXimu" : "mnuFuwu")->trigger();
        auto *w = Forms::get<LocalCatalogueForm>(name);
        if (!w) return nullptr;
        main_->activateWindow();
        if (!QTest::qWaitForWindowActive(main_.get())) return nullptr;
        return w;
    }

private slots:
    void initTestCase() { TestEnv::init(); }
    void init() {
        TestEnv::resetState();
        program_ = std::make_unique<TempProgramDir>();
        portal_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
        OnlineClient::connect(*portal_);
        main_ = std::make_unique<MDIFrmMAIN>();
        main_->show();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    }
    void cleanup() {
        TestEnv::unloadForms();
        main_.reset();
        portal_.reset();
        program_.reset();
    }

    // Leaving a number box by the Tab key, and saving while another box has
    // the focus: each names the box, and the focus is back in it.
    void aBoxWithoutANumberTakesTheFocus_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("message");
        QTest::newRow("goods price") << "FrmXIMU" << 3 << "价格：必须是数值,请重新输入";
        QTest::newRow("goods units per box") << "FrmXIMU" << 5 << "箱/包：必须是数值,请重新输入";
        QTest::newRow("service price") << "FrmFUWU" << 3 << "价格：必须是数值,请重新输入";
    }
    void aBoxWithoutANumberTakesTheFocus() {
        QFETCH(QString, window);
        QFETCH(int, box);
        QFETCH(QString, message);
        testSession().OwnLocalId = 1;
        testSession().LoginMode = 2;
        LocalCatalogueForm *w = open(window);
        QVERIFY(w);
        press(w, w->Add);
        QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {},
                          w->ListView1->visualItemRect(w->ListView1->currentItem()).center());
        QLineEdit *number = line(w, box);
        number->setFocus(Qt::MouseFocusReason);
        QVERIFY(focusIn(number));
        number->selectAll();
        QTest::keyClicks(number, QStringLiteral("abc"));
        {
            ModalBoxes boxes({QMessageBox::Ok});
            QTest::keyClick(number, Qt::Key_Tab);
            QTRY_COMPARE(boxes.seen(), QStringList{message});
        }
        QVERIFY(focusIn(number));
        QCOMPARE(number->text(), QStringLiteral("abc"));

        // Saving with the focus elsewhere names the box the same way.
        line(w, 2)->setFocus(Qt::MouseFocusReason);
        QVERIFY(focusIn(line(w, 2)));
        {
            ModalBoxes boxes({QMessageBox::Ok});
            press(w, w->Save);
            QTRY_COMPARE(boxes.seen(), QStringList{message});
        }
        QVERIFY(focusIn(number));
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("本地保存失败！！！"));
        QVERIFY(w->Dirty);
    }

    // The goods' box 4 is the portal's discount: a text there is saved
    // locally, but the upload names the box, sends nothing and gives the
    // box the focus.
    void aDiscountTextIsNotUploaded() {
        QVERIFY(portal_->logInClient(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword));
        testSession().OwnFirmId = EmulatorFixture::DemoId;
        testSession().OwnFirmName = QStringLiteral("凯瑞达演示书店");
        testSession().OwnLocalId = 1;
        testSession().MemberLevel = 1;
        testSession().LoginMode = 1;
        testSession().LoggedIn = true;
        LocalCatalogueForm *w = open(QStringLiteral("FrmXIMU"));
        QVERIFY(w);
        press(w, w->Add);
        QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {},
                          w->ListView1->visualItemRect(w->ListView1->currentItem()).center());
        QLineEdit *discount = line(w, 4);
        QCOMPARE(discount->text(), QStringLiteral("1"));
        discount->setText(QStringLiteral("八折"));
        line(w, 2)->setFocus(Qt::MouseFocusReason);
        QVERIFY(focusIn(line(w, 2)));
        portal_->clearRequests();
        {
            ModalBoxes boxes({QMessageBox::Ok});
            press(w, w->Save);
            QTRY_COMPARE(boxes.seen(), QStringList{QStringLiteral("说明：必须是数值,请重新输入")});
        }
        QVERIFY(focusIn(discount));
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("网络保存失败！！！"));
        QVERIFY(portal_->requestsTo("_vti_product/_vti_add.asp").isEmpty());
    }
};

QTEST_MAIN(TestWmNumberBoxes)
#include "tst_wm_numberboxes.moc"
