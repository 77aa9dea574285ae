// The seller's order window against the portal emulator and a temporary
// DATA.MDB: what the seller may change, the discount editor, the locks,
// the other costs checked as a number, and the seller's header on saving.
#include "base/config.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "orders/frmgohu_xs.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "portalsetup.h"
#include "testenv.h"
#include "ui/keyedlist.h"
#include "ui/tag.h"
#include "windowprobe.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
// Path of the portal script that saves post to; the tests count requests to it to tell whether a
// save reached the portal at all.
const QString Add = QStringLiteral("_vti_product/_vti_add.asp");
// Object name that the probe and OrderWindow::open use to find and load the seller's order form.
const QString Window = QStringLiteral("FrmGOHU_XS");
// Portal id of the seeded order; it comes back as the condition "id=601" in the requests and as
// R_ID 601 in the local GOHU copy.
constexpr int Order = 601;
} // namespace

// The probe base supplies window(), control(), lines(), key() and closeWithoutSaving(), all bound
// to the form named by Window.
class TstSalesOrder : public QObject, private WindowProbe<FrmGOHU_XS> {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    // Started afresh for every test in init() and stopped in cleanup(), so each test seeds its own
    // rows.
    std::unique_ptr<EmulatorFixture> portal_;

    // An order placed with the demo firm by firm 2: one line of amount 100.
    void seedOrder(const char *jhhs = "0") const {
        // The header puts the logged-in demo firm in gosh_id and firm 2 in kehu_id, with feyo,
        // xshs, sh and fh at 0; jhhs is the only value a test chooses, and "1" makes the order
        // arrive already confirmed by the buyer.
        QVERIFY(portal_->exec(
            "INSERT INTO gohu (id, gohu_no, ghrq, gosh_id, gosh, kehu_id, kehu, feyo, fhrq, "
            "jhhs, xshs, sh, fh, fhfs) VALUES (?, 'G2003510-1', '2003-05-10', ?, "
            "'凯瑞达演示书店', 2, 'BookWorld 音像城', 0, '2003-05-12', ?, 0, 0, 0, '快件')",
            {Order, EmulatorFixture::DemoId, jhhs}));
        // The single line has jine 100 and ynsh 100 at zhko 1, so a discount of 0.85 typed on it
        // gives 85, as discountAndSaveSendTheSellersHeader checks.
        QVERIFY(portal_->exec(
            "INSERT INTO goku (id, gohu_id, ximu_id, ximu, ximu_bh, shli, jige, jine, zhko, ynsh, "
            "baxi, ling, bazh, gesh, ximu_no, lebi) VALUES (700, ?, 37, '月亮代表我的心', 'M001', "
            "10, 10, 100, 1, 100, 0, 10, '', 50, 'CD-0001', '流行音乐')",
            {Order}));
    }
    // A QVERIFY failing here leaves only this helper; the calling test goes on and fails at its
    // next check on window().
    void open() {
        QVERIFY(OrderWindow::open(Window, Order));
        QVERIFY(window() && window()->isVisible());
    }
    // Aims 5 pixels inside the left edge of column 5, the discount column, at the vertical centre
    // of the first row; press and release both go to the viewport so the tree sees a complete
    // click with the given button.
    void releaseOnDiscount(Qt::MouseButton button) const {
        QTreeWidgetItem *first = lines()->topLevelItem(0);
        const QPoint at(lines()->header()->sectionViewportPosition(5) + 5,
                        lines()->visualItemRect(first).center().y());
        QTest::mousePress(lines()->viewport(), button, {}, at);
        QTest::mouseRelease(lines()->viewport(), button, {}, at);
    }

public:
    TstSalesOrder() : WindowProbe(Window) {}

private slots:
    void initTestCase() { TestEnv::init(); }
    // The QVERIFY2 message is the emulator's own error, so a portal that failed to start says why;
    // logging in as the demo member makes the demo firm the seller of the seeded order.
    void init() {
        QVERIFY2(PortalSetUp::start(program_, portal_), qPrintable(portal_->error()));
        QVERIFY(DemoMember::logIn(*portal_));
    }
    // The window is closed while the emulator is still running, and the message log is emptied so
    // the next test counts only its own messages.
    void cleanup() {
        closeWithoutSaving();
        PortalSetUp::stop(program_, portal_);
        MsgBox::clearLog();
    }

    void opensTheOrderForTheSeller() {
        seedOrder();
        open();
        QCOMPARE(window()->windowTitle(), QStringLiteral("销售订货单"));
        QCOMPARE(control<QLabel>("StatusBar1")->text(),
                 QStringLiteral("请务必用传统方式加以最终确认"));
        QCOMPARE(control<QLineEdit>("txtFields_1")->text(), QStringLiteral("G2003510-1"));
        // The buyer box keeps the firm id in its tag: 2, the kehu_id of the seeded header.
        QCOMPARE(Tag::of(control<QLineEdit>("txtFields_3")), QStringLiteral("2"));
        QCOMPARE(lines()->topLevelItemCount(), 1);
        // Loading the order must not count as a change.
        QVERIFY(!window()->isDirty());
        // The seller's boxes only.
        for (const char *name :
             {"txtFields_1", "txtFields_2", "txtFields_3", "DTPicker1", "CheckJHHS", "CheckSH"})
            QVERIFY2(!control<QWidget>(name)->isEnabled(), name);
        // Delivery date, delivery method, the other costs in txtFields_4 and the two seller flags
        // are open at opening; RecalcTotals below closes some of them.
        for (const char *name : {"txtFields_4", "DTPicker2", "ComboFHFS", "CheckXSHS", "CheckFH"})
            QVERIFY2(control<QWidget>(name)->isEnabled(), name);
        QStringList keys;
        for (QAction *a : control<QWidget>("Toolbar1")->actions())
            keys << a->objectName();
        // The toolbar holds exactly these actions in this order; an added or missing one fails
        // here.
        QCOMPARE(keys, (QStringList{"Print", "Save", "Refresh", "Call", "Exit"}));

        // Only the discount has an editor; no pop-up menu.
        QTreeWidgetItem *first = lines()->topLevelItem(0);
        // Column 2 holds the quantity, which the seller may not edit, so a click there must leave
        // TxtInputSL hidden.
        const QPoint onQuantity(lines()->header()->sectionViewportPosition(2) + 5,
                                lines()->visualItemRect(first).center().y());
        QTest::mousePress(lines()->viewport(), Qt::LeftButton, {}, onQuantity);
        QTest::mouseRelease(lines()->viewport(), Qt::LeftButton, {}, onQuantity);
        QVERIFY(!control<QLineEdit>("TxtInputSL")->isVisible());
        releaseOnDiscount(Qt::RightButton);
        QVERIFY(!control<QMenu>("mnuGohu")->isVisible());

        // Shipping locks the delivery date and method at the next totals.
        control<QCheckBox>("CheckFH")->setChecked(true);
        // Checking CheckFH alone locks nothing; the lock is applied only when RecalcTotals runs.
        QVERIFY(control<QWidget>("DTPicker2")->isEnabled());
        window()->RecalcTotals();
        QVERIFY(!control<QWidget>("DTPicker2")->isEnabled());
        QVERIFY(!control<QWidget>("ComboFHFS")->isEnabled());
        // CheckFH itself stays enabled, so the seller can clear it again.
        QVERIFY(control<QWidget>("CheckFH")->isEnabled());
        // Confirming locks the other costs and the discounts.
        control<QCheckBox>("CheckXSHS")->setChecked(true);
        // The discount click is refused straight after CheckXSHS is checked, before any
        // RecalcTotals, whereas txtFields_4 is disabled only by the recalculation below.
        releaseOnDiscount(Qt::LeftButton);
        QVERIFY(!control<QLineEdit>("TxtInputZK")->isVisible());
        window()->RecalcTotals();
        QVERIFY(!control<QWidget>("txtFields_4")->isEnabled());
        // Refresh reloads the portal's values and leaves the order changed.
        key("Refresh");
        // The portal still holds xshs 0, so the box comes back unchecked; the reloaded window
        // counts as changed and the other costs are open again.
        QVERIFY(!control<QCheckBox>("CheckXSHS")->isChecked());
        QVERIFY(window()->isDirty());
        QVERIFY(control<QWidget>("txtFields_4")->isEnabled());
    }

    // "刷新" reloads the order the window was opened on, whatever order
    // another window opened or handed over since.
    void refreshReloadsItsOwnOrder() {
        seedOrder();
        open();
        // Opened again for another order: the open window keeps its own.
        QCOMPARE(OrderWindow::open(Window, 9001), static_cast<FormBase *>(window()));
        // Only the requests made by the refresh below are kept.
        portal_->clearRequests();
        key("Refresh");
        QStringList conditions;
        for (const RequestLogEntry &e :
             portal_->requestsTo(QStringLiteral("_vti_product/_vti_detail_field_s.asp")))
            conditions << e.value(u"STOTHER").value_or(QString());
        // The header is read with "id=601" and its lines with "gohu_id=601", in that order, both
        // for the order the window was first opened on.
        QCOMPARE(conditions, (QStringList{"id=601", "gohu_id=601"}));
        QCOMPARE(control<QLineEdit>("txtFields_1")->text(), QStringLiteral("G2003510-1"));
        QCOMPARE(lines()->topLevelItemCount(), 1);
        QCOMPARE(window()->openedOrderId(), Order);
    }

    // An order the portal could not give says so over its empty form; one
    // that was read opens without a word.
    void orderThatFailedToLoadSaysSo() {
        seedOrder();
        const QString portal = Config::WebRoot;
        // WebRoot points at port 9 on the loopback address only while the window loads, so the
        // loading requests fail; restoring it at once lets the reopen and cleanup reach the
        // emulator.
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:9/");
        open();
        Config::WebRoot = portal;
        // Exactly one message: the failure is reported once, and the empty form is not marked as
        // changed.
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().last().text, QStringLiteral("读取失败，请稍后重试"));
        QCOMPARE(lines()->topLevelItemCount(), 0);
        QVERIFY(!window()->isDirty());
        // Closing and clearing the log here lets the second open show that a successful load adds
        // no message.
        closeWithoutSaving();
        MsgBox::clearLog();
        open();
        QCOMPARE(lines()->topLevelItemCount(), 1);
        QVERIFY(MsgBox::log().isEmpty());
    }

    void leavingTheDeliveryMethodMarksTheOrderChanged() {
        seedOrder();
        open();
        QVERIFY(!window()->isDirty());
        auto *method = control<QComboBox>("ComboFHFS");
        QCOMPARE(method->currentText(), QStringLiteral("快件"));
        // editingFinished is emitted without changing the text, so the order becomes changed even
        // though the method stays "快件".
        emit method->lineEdit()->editingFinished();
        QVERIFY(window()->isDirty());
        QCOMPARE(method->currentText(), QStringLiteral("快件"));
    }

    void buyerConfirmationLocksTheSeller() {
        // With jhhs "1" the locks hold from opening, without any RecalcTotals.
        seedOrder("1");
        open();
        QVERIFY(control<QCheckBox>("CheckJHHS")->isChecked());
        QVERIFY(!control<QWidget>("txtFields_4")->isEnabled());
        releaseOnDiscount(Qt::LeftButton);
        QVERIFY(!control<QLineEdit>("TxtInputZK")->isVisible());
    }

    void discountAndSaveSendTheSellersHeader() {
        seedOrder();
        open();
        releaseOnDiscount(Qt::LeftButton);
        auto *editor = control<QLineEdit>("TxtInputZK");
        QVERIFY(editor->isVisible());
        editor->setText(QStringLiteral("0.85"));
        // Return commits the discount and hides the editor.
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!editor->isVisible());
        QCOMPARE(lines()->topLevelItem(0)->text(5), QStringLiteral("0.85"));
        // Worked example: jine 100 times discount 0.85 gives 85 in column 6; the totals below show
        // 85 as the order's ynsh and 15 as the 100 − 85 taken off.
        QCOMPARE(lines()->topLevelItem(0)->text(6), QStringLiteral("85"));
        QCOMPARE(control<QLineEdit>("TxtCounts_4")->text(), QStringLiteral("85"));
        QCOMPARE(control<QLineEdit>("TxtCounts_3")->text(), QStringLiteral("15"));
        // Checking the seller's confirmation also counts as a change.
        control<QCheckBox>("CheckXSHS")->setChecked(true);
        QVERIFY(window()->isDirty());

        // Clearing the request log first keeps only the save's own requests.
        portal_->clearRequests();
        key("Save");
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存成功！！！"));
        const auto adds = portal_->requestsTo(Add);
        // The save makes two add requests; the first is the header whose parameters are checked
        // below.
        QCOMPARE(adds.size(), 2);
        QStringList sent;
        // Names are upper-cased before comparing, so only their order and spelling count, not
        // their case.
        for (const auto &p : adds[0].params)
            sent << p.first.toUpper();
        QCOMPARE(sent,
                 (QStringList{"STABLE",  "STRUCTN", "STOTHER", "GOSH_ID", "GOSH", "KEHU_ID", "KEHU",
                              "GOHU_NO", "GHRQ",    "FHRQ",    "XSHS",    "FH",   "FHFS",    "SHLI",
                              "JINE",    "ZHKO",    "YNSH",    "FEYO",    "HEJI", "SHER"}));
        // The header is written back to the row it was read from.
        QCOMPARE(adds[0].value(u"stother").value_or(QString()), QStringLiteral("id=601"));
        // After the save the portal has xshs 1 and ynsh 85 on both header and line, while kehu_id
        // keeps the buyer 2.
        QCOMPARE(portal_->scalar("SELECT xshs FROM gohu WHERE id=?", {Order}).toInt(), 1);
        QCOMPARE(portal_->scalar("SELECT ynsh FROM gohu WHERE id=?", {Order}).toDouble(), 85.0);
        QCOMPARE(portal_->scalar("SELECT ynsh FROM goku WHERE id=700").toDouble(), 85.0);
        QCOMPARE(portal_->scalar("SELECT kehu_id FROM gohu WHERE id=?", {Order}).toInt(), 2);
        QVERIFY(!window()->isDirty());
    }

    // A save the portal cannot take writes the local copy and says so; the
    // order stays unsaved, and the next save with the portal back stores it.
    void saveWithoutThePortalKeepsTheOrderUnsaved() {
        seedOrder();
        open();
        control<QCheckBox>("CheckXSHS")->setChecked(true);
        const QString portal = Config::WebRoot;
        // Only the save runs against the unreachable address.
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:9/");
        key("Save");
        Config::WebRoot = portal;
        QCOMPARE(control<QLabel>("StatusBar1")->text(),
                 QStringLiteral("订单已保存到本机，未能保存到网站！！！"));
        // The local write alone does not clear the changed state, and the portal still holds xshs
        // 0.
        QVERIFY(window()->isDirty());
        QCOMPARE(portal_->scalar("SELECT xshs FROM gohu WHERE id=?", {Order}).toInt(), 0);
        // A separate connection named "check" reads the temporary DATA.MDB directly through
        // SQLite.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
        db.setDatabaseName(program_->databasePath());
        QVERIFY(db.open());
        // Returns −1 when the local copy has no header with R_ID 601, so a missing row cannot pass
        // as 0 or 1.
        const auto localFlag = [&db] {
            QSqlQuery q(QStringLiteral("SELECT XSHS FROM GOHU WHERE R_ID=601"), db);
            return q.next() ? q.value(0).toInt() : -1;
        };
        QCOMPARE(localFlag(), 1);
        // With the portal back, the same unsaved order saves normally and the local flag stays 1.
        key("Save");
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存成功！！！"));
        QVERIFY(!window()->isDirty());
        QCOMPARE(portal_->scalar("SELECT xshs FROM gohu WHERE id=?", {Order}).toInt(), 1);
        QCOMPARE(localFlag(), 1);
        db.close();
        // The handle is emptied before removeDatabase, since Qt warns when a connection is removed
        // while a QSqlDatabase still refers to it.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    void otherCostsMustBeANumber() {
        seedOrder();
        open();
        // "12abc" does not read as a number, so the save stops before any add request and feyo
        // stays 0 on the portal.
        control<QLineEdit>("txtFields_4")->setText(QStringLiteral("12abc"));
        portal_->clearRequests();
        key("Save");
        QCOMPARE(MsgBox::log().last().text, QStringLiteral("必须是数值,请重新输入"));
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存失败！！！"));
        QCOMPARE(portal_->requestsTo(Add).size(), 0);
        QCOMPARE(portal_->scalar("SELECT feyo FROM gohu WHERE id=?", {Order}).toDouble(), 0.0);
        // Locked by the confirmation after the member typed: still checked.
        control<QCheckBox>("CheckXSHS")->setChecked(true);
        window()->RecalcTotals();
        // The lock disables the box but keeps its text, and the save below still checks it: one
        // message and no request.
        QVERIFY(!control<QLineEdit>("txtFields_4")->isEnabled());
        MsgBox::clearLog();
        key("Save");
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().last().text, QStringLiteral("必须是数值,请重新输入"));
        QCOMPARE(portal_->requestsTo(Add).size(), 0);
        // Clearing the confirmation and recalculating opens the box again, so a valid 12.5 can be
        // typed and is stored as feyo.
        control<QCheckBox>("CheckXSHS")->setChecked(false);
        window()->RecalcTotals();
        control<QLineEdit>("txtFields_4")->setText(QStringLiteral("12.5"));
        key("Save");
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存成功！！！"));
        QCOMPARE(portal_->scalar("SELECT feyo FROM gohu WHERE id=?", {Order}).toDouble(), 12.5);
    }
};

QTEST_MAIN(TstSalesOrder)
#include "tst_salesorder.moc"
