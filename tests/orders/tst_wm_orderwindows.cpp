// The order windows under a window manager. The other costs: an empty box
// as the portal answered it never stops a save; a box the member made no
// number stops it with a real message box, and the focus then lies in that
// box for correction. An order that could not be read says so over its own
// form, which stays in front.
#include "base/config.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "modalanswer.h"
#include "modalboxes.h"
#include "orders/orderwindow.h"
#include "plainform.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "portalsetup.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {
const QString Add = QStringLiteral("_vti_product/_vti_add.asp");
const QString SaveOk = QStringLiteral("订单保存成功！！！");
const QString SaveFailed = QStringLiteral("订单保存失败！！！");
const QString NumberMessage = QStringLiteral("必须是数值,请重新输入");
constexpr int Order = 901;
} // namespace

class TstWmOrderWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    std::unique_ptr<EmulatorFixture> portal_;
    QString window_;

    OrderWindow *window() const { return Forms::get<OrderWindow>(window_); }
    template <class T> T *control(const char *name) const {
        return window()->findChild<T *>(QString::fromLatin1(name));
    }
    void key(const char *name) const { control<QAction>(name)->trigger(); }
    QString status() const { return control<QLabel>("StatusBar1")->text(); }

    // An order of the demo firm whose other costs the portal holds empty:
    // the demo firm buys it, sells it, or a consumer ordered its goods.
    void seedOrder(const QString &table) const {
        if (table == u"dihu") {
            QVERIFY(portal_->exec(
                "INSERT INTO dihu (id, dihu_no, dhrq, qyxx_id, qyxx, yhxx_id, yhxx, feyo, fhrq, "
                "hs, fh, fhfs, ximus, shlis) VALUES (?, 'D2003510-1', '2003-05-10', ?, "
                "'凯瑞达演示书店', 5, '王小明', NULL, '2003-05-12', 0, 0, '送货', '12', '2')",
                {Order, EmulatorFixture::DemoId}));
            return;
        }
        const bool buyer = table == u"buyer";
        QVERIFY(portal_->exec(
            "INSERT INTO gohu (id, gohu_no, ghrq, gosh_id, gosh, kehu_id, kehu, feyo, fhrq, jhhs, "
            "xshs, sh, fh, fhfs) VALUES (?, 'G2003510-1', '2003-05-10', ?, '甲', ?, '乙', NULL, "
            "'2003-05-12', 0, 0, 0, 0, '快件')",
            {Order, buyer ? 2 : EmulatorFixture::DemoId, buyer ? EmulatorFixture::DemoId : 2}));
        QVERIFY(portal_->exec(
            "INSERT INTO goku (gohu_id, ximu_id, ximu, ximu_bh, shli, jige, jine, zhko, ynsh, "
            "baxi, ling, bazh, gesh, ximu_no, lebi) VALUES (?, 37, '月亮代表我的心', 'M001', 10, "
            "10, 100, 1, 100, 0, 10, '', 50, 'CD-0001', '流行音乐')",
            {Order}));
    }
    QString storedTable() const { return window_ == u"FrmDIHU_XS" ? "dihu" : "gohu"; }
    QVariant stored(const QString &column) const {
        return portal_->scalar(
            QStringLiteral("SELECT %1 FROM %2 WHERE id=?").arg(column, storedTable()), {Order});
    }

private slots:
    void initTestCase() { TestEnv::init(); }
    void init() {
        QVERIFY2(PortalSetUp::start(program_, portal_), qPrintable(portal_->error()));
        QVERIFY(DemoMember::logIn(*portal_));
    }
    void cleanup() {
        if (window()) {
            MsgBox::queueAnswer(QMessageBox::No);
            Forms::unload(window_);
        }
        PortalSetUp::stop(program_, portal_);
        MsgBox::clearLog();
    }

    void emptyOtherCostsFromThePortal_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QString>("confirmation"); // the member's own confirmation box
        QTest::newRow("purchase") << "FrmGOHU_JH"
                                  << "buyer"
                                  << "CheckJHHS";
        QTest::newRow("sales") << "FrmGOHU_XS"
                               << "seller"
                               << "CheckXSHS";
        QTest::newRow("consumer") << "FrmDIHU_XS"
                                  << "dihu"
                                  << "CheckXSHS";
    }
    void emptyOtherCostsFromThePortal() {
        QFETCH(QString, window);
        QFETCH(QString, seed);
        QFETCH(QString, confirmation);
        window_ = window;
        seedOrder(seed);
        QVERIFY(OrderWindow::open(window_, Order));
        QVERIFY(QTest::qWaitForWindowActive(this->window()));
        auto *costs = control<QLineEdit>("txtFields_4");
        QCOMPARE(costs->text(), QString());
        auto *confirm = this->window()->findChild<QCheckBox *>(confirmation);
        // The member confirms the order with a click and saves it.
        QTest::mouseClick(confirm, Qt::LeftButton, {}, QPoint(5, confirm->height() / 2));
        QVERIFY(confirm->isChecked());
        QVERIFY(this->window()->isDirty());
        ModalBoxes boxes;
        key("Save");
        QCOMPARE(boxes.seen(), QStringList());
        QCOMPARE(status(), SaveOk);
        QVERIFY(!this->window()->isDirty());
        QCOMPARE(stored(confirmation == u"CheckJHHS" ? "jhhs"
                        : storedTable() == u"dihu"   ? "hs"
                                                     : "xshs")
                     .toInt(),
                 1);
        // Saving again once the confirmation locked the box.
        this->window()->RecalcTotals();
        confirm->setChecked(false);
        key("Save");
        QCOMPARE(boxes.seen(), QStringList());
        QCOMPARE(status(), SaveOk);
        if (!costs->isEnabled()) return; // the buyer never changes the other costs

        // Typed into by the member, the box must hold a number: the save
        // stops, and the focus waits in the box.
        portal_->clearRequests();
        costs->setFocus();
        QTest::keyClicks(costs, QStringLiteral("12元"));
        QTest::mouseClick(confirm, Qt::LeftButton, {}, QPoint(5, confirm->height() / 2));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(confirm));
        // The confirmation locks the box: it opens again for the correction.
        this->window()->RecalcTotals();
        QVERIFY(!costs->isEnabled());
        key("Save");
        QCOMPARE(boxes.seen(), QStringList{NumberMessage});
        QCOMPARE(status(), SaveFailed);
        QVERIFY(portal_->requestsTo(Add).isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(costs));
        QTest::qWait(200); // the window's return to the front moves nothing
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(costs));
        QVERIFY(costs->isEnabled());
        costs->end(false);
        QTest::keyClick(costs, Qt::Key_Backspace);
        QCOMPARE(costs->text(), QStringLiteral("12"));
        key("Save");
        QCOMPARE(status(), SaveOk);
        QCOMPARE(stored("feyo").toDouble(), 12.0);
        // Left, the box is locked again.
        QTest::mouseClick(confirm, Qt::LeftButton, {}, QPoint(5, confirm->height() / 2));
        QTRY_VERIFY(!costs->isEnabled());
        QVERIFY(!confirm->isChecked());
        confirm->setChecked(true);
        // Emptied by the member once the portal holds a number, it stops the
        // save as well.
        costs->clear();
        key("Save");
        QCOMPARE(boxes.seen(), (QStringList{NumberMessage, NumberMessage}));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(costs));
        QCOMPARE(stored("feyo").toDouble(), 12.0);
    }

    // A save while the cursor is still in the other costs takes what is
    // typed there: the totals sent, shown and kept locally include it.
    void saveTakesTheOtherCostsBeingTyped_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("seed");
        QTest::newRow("sales") << "FrmGOHU_XS"
                               << "seller";
        QTest::newRow("consumer") << "FrmDIHU_XS"
                                  << "dihu";
    }
    void saveTakesTheOtherCostsBeingTyped() {
        QFETCH(QString, window);
        QFETCH(QString, seed);
        window_ = window;
        seedOrder(seed);
        QVERIFY(OrderWindow::open(window_, Order));
        QVERIFY(QTest::qWaitForWindowActive(this->window()));
        const double receivable = control<QLineEdit>("TxtCounts_4")->text().toDouble();
        QVERIFY(receivable > 0);
        auto *costs = control<QLineEdit>("txtFields_4");
        costs->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(costs));
        QTest::keyClicks(costs, QStringLiteral("15"));
        ModalBoxes boxes;
        key("Save");
        QCOMPARE(boxes.seen(), QStringList());
        QCOMPARE(status(), SaveOk);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(costs));
        QVERIFY(!this->window()->isDirty());
        const double total = receivable + 15;
        QCOMPARE(control<QLineEdit>("TxtCounts_5")->text().toDouble(), total);
        QCOMPARE(stored("feyo").toDouble(), 15.0);
        QCOMPARE(stored("heji").toDouble(), total);
        QCOMPARE(stored("sher").toDouble(), total * 0.13);
        if (storedTable() == u"dihu") return; // a consumer order keeps no local copy
        QList<double> local;                  // other costs, total, tax
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
            db.setDatabaseName(program_->databasePath());
            QVERIFY(db.open());
            QSqlQuery q(
                QStringLiteral("SELECT FEYO, HEJI, SHER FROM GOHU WHERE R_ID=%1").arg(Order), db);
            while (q.next())
                local << q.value(0).toDouble() << q.value(1).toDouble() << q.value(2).toDouble();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        QCOMPARE(local.size(), 3);
        QCOMPARE(local[0], 15.0);
        QCOMPARE(local[1], total);
        QCOMPARE(local[2], total * 0.13);
    }

    // A delivery method the portal cannot keep: the refusal names each
    // character apart, the focus waits in the delivery method, and a refresh
    // takes the failed save's word from the status bar.
    void refusedDeliveryMethodTakesTheFocus() {
        window_ = QStringLiteral("FrmGOHU_XS");
        seedOrder("seller");
        QVERIFY(OrderWindow::open(window_, Order));
        QVERIFY(QTest::qWaitForWindowActive(window()));
        const QString status0 = status();
        auto *method = control<QComboBox>("ComboFHFS");
        method->setEditText(QStringLiteral("快件😀ẞ𠀀"));
        auto *shipDate = control<QDateEdit>("DTPicker2");
        shipDate->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(shipDate));
        portal_->clearRequests();
        {
            ModalBoxes boxes;
            key("Save");
            QCOMPARE(boxes.seen(),
                     QStringList{QStringLiteral("发货方式中的字符不能保存到网站：😀 ẞ 𠀀")});
        }
        QCOMPARE(status(), SaveFailed);
        QVERIFY(portal_->requestsTo(Add).isEmpty());
        QTRY_VERIFY(method->hasFocus());
        QTest::qWait(200); // the window's return to the front moves nothing
        QVERIFY(method->hasFocus());
        key("Refresh");
        QCOMPARE(status(), status0);
        QCOMPARE(method->currentText(), QStringLiteral("快件"));
    }

    // Opened from another window while the portal is down: the message lies
    // over the order window, and the empty form is in front once it is
    // answered, not behind the window it was opened from.
    void failedReadIsSaidOverTheOrder_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("purchase") << "FrmGOHU_JH";
        QTest::newRow("sales") << "FrmGOHU_XS";
        QTest::newRow("consumer") << "FrmDIHU_XS";
    }
    void failedReadIsSaidOverTheOrder() {
        QFETCH(QString, window);
        window_ = window;
        PlainForm opener(QStringLiteral("商品销售订单"), false, true);
        opener.resize(900, 700);
        opener.showModeless();
        QVERIFY(QTest::qWaitForWindowActive(&opener));
        const QString portal = Config::WebRoot;
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:9/");
        QString text;
        QWidget *over = nullptr;
        bool answered = false;
        MsgBox::setScripted(false);
        ModalAnswer::when(
            QStringLiteral("MsgBox"),
            [&](QWidget *box) {
                MsgBox::setScripted(true);
                text = qobject_cast<QMessageBox *>(box)->text();
                over = box->parentWidget();
                QTest::qWait(300); // the member reads it while the windows settle
                qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
            },
            &answered);
        QVERIFY(OrderWindow::open(window_, Order));
        Config::WebRoot = portal;
        QVERIFY(answered);
        QCOMPARE(text, QStringLiteral("读取失败，请稍后重试"));
        QCOMPARE(over, static_cast<QWidget *>(this->window()));
        QVERIFY(this->window()->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(this->window()));
        QTest::qWait(200); // nothing raises the opener afterwards
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget *>(this->window()));
    }
};

QTEST_MAIN(TstWmOrderWindows)
#include "tst_wm_orderwindows.moc"
