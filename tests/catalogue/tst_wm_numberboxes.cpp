// The number boxes of the local goods and services windows under a real
// window manager, with real modal boxes: a box that holds no number is named
// in the message and has the keyboard focus again once the message is
// answered, whether the member leaves the box or saves; one message at a
// time. The goods' remark takes any text.
#include "app/mdifrmmain.h"
#include "base/config.h"
#include "base/session.h"
#include "catalogue/localcatalogueform.h"
#include "emulatorfixture.h"
#include "modalanswer.h"
#include "modalboxes.h"
#include "onlineclient.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QAbstractButton>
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

// "增加", then the click on the new item that lets it be saved.
void addAndClick(LocalCatalogueForm *w) {
    press(w, w->Add);
    QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {},
                      w->ListView1->visualItemRect(w->ListView1->currentItem()).center());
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

    // A local member's new record in window, with text typed into box by a
    // member who clicked it; null when the window did not come up so.
    LocalCatalogueForm *newRecordWithText(const QString &window, int box, const QString &text) {
        testSession().OwnLocalId = 1;
        testSession().LoginMode = 2;
        LocalCatalogueForm *w = open(window);
        if (!w) return nullptr;
        addAndClick(w);
        QLineEdit *edit = line(w, box);
        QTest::mouseClick(edit, Qt::LeftButton);
        if (!focusIn(edit)) return nullptr;
        edit->selectAll();
        QTest::keyClicks(edit, text);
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
        LocalCatalogueForm *w = newRecordWithText(window, box, QStringLiteral("abc"));
        QVERIFY(w);
        QLineEdit *number = line(w, box);
        {
            ModalBoxes boxes({QMessageBox::Ok});
            QTest::keyClick(number, Qt::Key_Tab);
            QTRY_COMPARE(boxes.seen(), QStringList{message});
        }
        QVERIFY(focusIn(number));
        QCOMPARE(number->text(), QStringLiteral("abc"));

        // Saving with the focus elsewhere names the box the same way (the
        // text came in while another box had the focus); the status of the
        // save before does not stand beside the message.
        number->setText(QStringLiteral("1"));
        press(w, w->Save);
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("本地保存成功！！！"));
        line(w, 2)->setFocus(Qt::MouseFocusReason);
        QVERIFY(focusIn(line(w, 2)));
        number->setText(QStringLiteral("abc"));
        {
            MsgBox::setScripted(false);
            QStringList seen, statusWhileUp;
            bool answered = false;
            ModalAnswer::when(
                QStringLiteral("MsgBox"),
                [&](QWidget *modal) {
                    auto *box = static_cast<QMessageBox *>(modal);
                    seen << box->text();
                    statusWhileUp << w->StatusBar1->currentMessage();
                    box->button(QMessageBox::Ok)->click();
                },
                &answered);
            press(w, w->Save);
            MsgBox::setScripted(true);
            QVERIFY(answered);
            QCOMPARE(seen, QStringList{message});
            QCOMPARE(statusWhileUp, QStringList{QString()});
        }
        QVERIFY(focusIn(number));
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("本地保存失败！！！"));
        QVERIFY(w->Dirty);
    }

    // Saving, or closing with "是", while the keyboard is still in the box
    // that holds no number: one message, and after its OK the focus is back
    // in that box and the window stays with the text as typed.
    void oneMessageAtATime_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("box");
        QTest::addColumn<bool>("byClosing");
        QTest::addColumn<QStringList>("messages");
        const QString price = QStringLiteral("价格：必须是数值,请重新输入");
        const QString ask = QStringLiteral("数据尚未保存，是否保存");
        QTest::newRow("goods price, save") << "FrmXIMU" << 3 << false << QStringList{price};
        QTest::newRow("goods price, close") << "FrmXIMU" << 3 << true << QStringList{ask, price};
        QTest::newRow("goods units, close")
            << "FrmXIMU" << 5 << true
            << QStringList{ask, QStringLiteral("箱/包：必须是数值,请重新输入")};
        QTest::newRow("service price, save") << "FrmFUWU" << 3 << false << QStringList{price};
        QTest::newRow("service price, close") << "FrmFUWU" << 3 << true << QStringList{ask, price};
    }
    void oneMessageAtATime() {
        QFETCH(QString, window);
        QFETCH(int, box);
        QFETCH(bool, byClosing);
        QFETCH(QStringList, messages);
        LocalCatalogueForm *w = newRecordWithText(window, box, QStringLiteral("abc"));
        QVERIFY(w);
        QLineEdit *number = line(w, box);
        {
            // "是" for the close question; a message box is closed with its OK.
            ModalBoxes boxes({QMessageBox::Yes});
            press(w, byClosing ? w->Exit : w->Save);
            QTRY_VERIFY(QApplication::activeModalWidget() == nullptr &&
                        QApplication::focusWidget() == number);
            QCOMPARE(boxes.seen(), messages);
        }
        QVERIFY(Forms::isLoaded(window));
        QCOMPARE(number->text(), QStringLiteral("abc"));
        QVERIFY(w->Dirty);
    }

    // The goods' box 4 is a free remark: a text there, on a new record and
    // then on the same record once stored, is saved and uploaded as typed
    // without any message, and the portal keeps it under the same id.
    void aRemarkTextIsUploadedAsTyped() {
        QVERIFY(portal_->logInClient(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword));
        testSession().OwnFirmId = EmulatorFixture::DemoId;
        testSession().OwnFirmName = QStringLiteral("凯瑞达演示书店");
        testSession().OwnLocalId = 1;
        testSession().MemberLevel = 1;
        testSession().LoginMode = 1;
        testSession().LoggedIn = true;
        LocalCatalogueForm *w = open(QStringLiteral("FrmXIMU"));
        QVERIFY(w);
        addAndClick(w);
        QLineEdit *remark = line(w, 4);
        QCOMPARE(remark->text(), QStringLiteral("说明"));
        line(w, 2)->setText(QStringLiteral("说明测试商品"));
        qint64 portalId = 0;
        for (const QString &text : {QStringLiteral("买十送一"), QStringLiteral("八折")}) {
            remark->setText(text);
            QTest::mouseClick(remark, Qt::LeftButton);
            QVERIFY(focusIn(remark));
            portal_->clearRequests();
            ModalBoxes boxes;
            press(w, w->Save);
            QTRY_COMPARE(w->StatusBar1->currentMessage(), QStringLiteral("网络保存成功！！！"));
            QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.seen().join(u'|')));
            QVERIFY(focusIn(remark));
            QString sent = QStringLiteral("(nothing sent)");
            for (const RequestLogEntry &e : portal_->requestsTo("_vti_product/_vti_add.asp"))
                if (e.method == u"GET") sent = e.value(u"ZHKO").value_or(QString());
            QCOMPARE(sent, text);
            const qint64 id =
                portal_
                    ->scalar("SELECT id FROM ximu WHERE ximu = ?", {QStringLiteral("说明测试商品")})
                    .toLongLong();
            QVERIFY(id > 0);
            if (portalId) QCOMPARE(id, portalId);
            portalId = id;
            QCOMPARE(portal_->scalar("SELECT zhko FROM ximu WHERE id = ?", {id}).toString(), text);
        }
    }
};

QTEST_MAIN(TestWmNumberBoxes)
#include "tst_wm_numberboxes.moc"
