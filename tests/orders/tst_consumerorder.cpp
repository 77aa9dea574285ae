// The consumer order window against the portal emulator: the goods of the
// order's id list with their quantities, the firm's own goods only, the
// locks, and the header-only save.
#include "base/config.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "orders/frmdihu_xs.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "portalsetup.h"
#include "testenv.h"
#include "ui/keyedlist.h"
#include "ui/tag.h"
#include "windowprobe.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
// Path of the portal page a save posts to; saveSendsTheConsumerHeaderOnly counts the requests to
// it, and a refused save must send none.
const QString Add = QStringLiteral("_vti_product/_vti_add.asp");
const QString FieldPage = QStringLiteral("_vti_product/_vti_detail_field_s.asp");
const QString Window = QStringLiteral("FrmDIHU_XS");
constexpr int Order = 801;
} // namespace

// The probe is inherited privately and supplies window(), control<>(), lines(), key() and
// closeWithoutSaving(), all keyed to the one form name passed in the constructor.
class TstConsumerOrder : public QObject, private WindowProbe<FrmDIHU_XS> {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    std::unique_ptr<EmulatorFixture> portal_;

    // Writes order 801 for the demo firm with its goods id list and its quantity list as given, so
    // each test decides which ids and quantities the window will read; hs, fh and feyo start at
    // zero.
    void seedOrder(const QString &ximus, const QString &shlis) const {
        QVERIFY(portal_->exec(
            "INSERT INTO dihu (id, dihu_no, dhrq, qyxx_id, qyxx, yhxx_id, yhxx, feyo, fhrq, hs, "
            "fh, fhfs, ximus, shlis) VALUES (?, 'D2003510-1', '2003-05-10', ?, '凯瑞达演示书店', "
            "5, '王小明', 0, '2003-05-12', 0, 0, '送货', ?, ?)",
            {Order, EmulatorFixture::DemoId, ximus, shlis}));
    }
    void open() {
        QVERIFY(OrderWindow::open(Window, Order));
        QVERIFY(window() && window()->isVisible());
    }
    // Keeps only the field-page requests whose STABLE is XIMU, the goods reads; a request without
    // STABLE compares as an empty string and is dropped.
    QList<RequestLogEntry> goodsReads() const {
        QList<RequestLogEntry> out;
        for (const RequestLogEntry &e : portal_->requestsTo(FieldPage))
            if (e.value(u"STABLE").value_or(QString()) == u"XIMU") out << e;
        return out;
    }
    // Lines are looked up by a key built from the goods id, such as "12 ID" for goods 12.
    QTreeWidgetItem *goods(int id) const {
        return KeyedList::find(lines(), QStringLiteral("%1 ID").arg(id));
    }

public:
    TstConsumerOrder() : WindowProbe(Window) {}

private slots:
    void initTestCase() { TestEnv::init(); }
    // Each test gets its own program directory and portal, logged in, with the request log emptied
    // so later counts see only the test's own requests.
    void init() {
        QVERIFY2(PortalSetUp::start(program_, portal_), qPrintable(portal_->error()));
        QVERIFY(DemoMember::logIn(*portal_));
        portal_->clearRequests();
    }
    void cleanup() {
        // The window is closed before the portal stops, and the message log is cleared so the next
        // test's MsgBox::log() checks start empty.
        closeWithoutSaving();
        PortalSetUp::stop(program_, portal_);
        MsgBox::clearLog();
    }

    void quantitiesGoByTheGoodsIdsPosition() {
        // 37 is another firm's goods: it is not listed.
        seedOrder(QStringLiteral("12,7,37"), QStringLiteral("3,5,9"));
        open();
        QCOMPARE(window()->windowTitle(), QStringLiteral("销售订货单"));
        QCOMPARE(control<QLineEdit>("txtFields_1")->text(), QStringLiteral("D2003510-1"));
        QCOMPARE(control<QLineEdit>("txtFields_3")->text(), QStringLiteral("王小明"));
        QCOMPARE(Tag::of(control<QLineEdit>("txtFields_3")), QStringLiteral("5"));
        const auto reads = goodsReads();
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads[0].value(u"STRDATA").value_or(QString()), QStringLiteral("id,ximu,jigex,"));
        // The firm filter qiye_id=1 in the read is what drops goods 37, so two lines come back,
        // not three.
        QCOMPARE(reads[0].value(u"STOTHER").value_or(QString()),
                 QStringLiteral("id in (12,7,37) and qiye_id=1"));
        QCOMPARE(reads[0].value(u"STORDER").value_or(QString()), QStringLiteral("ID"));
        QCOMPARE(lines()->topLevelItemCount(), 2);
        QCOMPARE(lines()->columnCount(), 6);
        QTreeWidgetItem *g12 = goods(12);
        QTreeWidgetItem *g7 = goods(7);
        QVERIFY(g12 && g7);
        QCOMPARE(g12->text(0), QStringLiteral("中国通史"));
        QCOMPARE(g12->text(1), QStringLiteral("3"));
        QCOMPARE(g12->text(3), QStringLiteral("105"));
        QCOMPARE(g12->text(4), QStringLiteral("1"));
        QCOMPARE(g12->text(5), QStringLiteral("105"));
        QCOMPARE(g7->text(1), QStringLiteral("5"));
        QCOMPARE(g7->text(3), QStringLiteral("137.5"));
        // Two lines; quantities 3 + 5 = 8; amounts 105 + 137.5 = 242.5.
        QCOMPARE(control<QLineEdit>("TxtCounts_0")->text(), QStringLiteral("2"));
        QCOMPARE(control<QLineEdit>("TxtCounts_1")->text(), QStringLiteral("8"));
        QCOMPARE(control<QLineEdit>("TxtCounts_4")->text(), QStringLiteral("242.5"));
        QVERIFY(!window()->isDirty());
        // The order date is open and changes nothing that needs saving.
        QVERIFY(control<QWidget>("DTPicker1")->isEnabled());
        control<QDateEdit>("DTPicker1")->setDate(QDate(2003, 5, 11));
        QVERIFY(!window()->isDirty());
        QVERIFY(!control<QWidget>("CheckJHHS")->isEnabled());
        QVERIFY(!control<QWidget>("CheckSH")->isEnabled());
        // Unlike the date, this check box marks the order as needing a save.
        control<QCheckBox>("CheckFH")->setChecked(true);
        QVERIFY(window()->isDirty());
        // Recalculating totals must not change which date pickers are open.
        window()->RecalcTotals();
        QVERIFY(!control<QWidget>("DTPicker2")->isEnabled());
        QVERIFY(control<QWidget>("DTPicker1")->isEnabled());
    }

    void idListWithOtherCharactersSendsNoRequest_data() {
        QTest::addColumn<QString>("ximus");
        // Each row holds something other than a plain comma-separated id list; the window must
        // refuse it before any goods read, so nothing reaches the "id in (...)" condition seen in
        // the first test.
        QTest::newRow("semicolon") << "1;2";
        QTest::newRow("empty") << "";
        QTest::newRow("condition") << "1) or (1=1";
    }
    void idListWithOtherCharactersSendsNoRequest() {
        QFETCH(QString, ximus);
        seedOrder(ximus, QStringLiteral("1,2"));
        open();
        QCOMPARE(goodsReads().size(), 0);
        QCOMPARE(lines()->topLevelItemCount(), 0);
        QCOMPARE(control<QLineEdit>("TxtCounts_0")->text(), QStringLiteral("0"));
    }

    void trailingCommaAndMissingQuantity() {
        // The quantity list "2," splits into "2" and an empty entry.
        seedOrder(QStringLiteral("7,12"), QStringLiteral("2,"));
        open();
        // Goods 7 takes 2; goods 12 has an empty entry and ends the list.
        QCOMPARE(lines()->topLevelItemCount(), 1);
        QCOMPARE(goods(7)->text(1), QStringLiteral("2"));
        // Goods 7 costs 137.5 for 5 in the first test, that is 27.5 each, so 2 come to 55.
        QCOMPARE(goods(7)->text(5), QStringLiteral("55"));
    }

    void saveSendsTheConsumerHeaderOnly() {
        seedOrder(QStringLiteral("12"), QStringLiteral("2"));
        open();
        control<QCheckBox>("CheckXSHS")->setChecked(true);
        control<QLineEdit>("txtFields_4")->setText(QStringLiteral("10"));
        QTest::keyClick(control<QLineEdit>("txtFields_4"), Qt::Key_Return);
        // Goods 12 costs 105 for 3, that is 35 each; 2 × 35 = 70, plus the fee of 10 gives 80.
        QCOMPARE(control<QLineEdit>("TxtCounts_5")->text(), QStringLiteral("80"));
        key("Save");
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存成功！！！"));
        const auto adds = portal_->requestsTo(Add);
        // One save request, aimed at the dihu row with id=801; the goods id list in the store
        // stays "12", so only the header was written.
        QCOMPARE(adds.size(), 1);
        QCOMPARE(adds[0].value(u"stable").value_or(QString()), QStringLiteral("dihu"));
        QCOMPARE(adds[0].value(u"stother").value_or(QString()), QStringLiteral("id=801"));
        QCOMPARE(portal_->scalar("SELECT hs FROM dihu WHERE id=?", {Order}).toInt(), 1);
        QCOMPARE(portal_->scalar("SELECT feyo FROM dihu WHERE id=?", {Order}).toDouble(), 10.0);
        QCOMPARE(portal_->scalar("SELECT heji FROM dihu WHERE id=?", {Order}).toDouble(), 80.0);
        QCOMPARE(portal_->scalar("SELECT ximus FROM dihu WHERE id=?", {Order}).toString(),
                 QStringLiteral("12"));
        QVERIFY(!window()->isDirty());
        QCOMPARE(window()->openedOrderId(), Order);
        // "刷新" reloads the stored order.
        control<QCheckBox>("CheckXSHS")->setChecked(false);
        key("Refresh");
        QVERIFY(control<QCheckBox>("CheckXSHS")->isChecked());
        QVERIFY(window()->isDirty());
        // Without an order to reload it only says so.
        MsgBox::queueAnswer(QMessageBox::No);
        Forms::unload(Window);
        // Id 0 opens the window with no stored order, which is the case where a refresh only shows
        // a message.
        QVERIFY(OrderWindow::open(Window, 0));
        key("Refresh");
        QCOMPARE(MsgBox::log().last().text, QStringLiteral("订单未保存"));
    }

    // A refresh without the portal keeps the goods; the save after it sends
    // the totals of those goods, not an empty order.
    void failedRefreshKeepsTheGoods() {
        seedOrder(QStringLiteral("12,7"), QStringLiteral("3,5"));
        open();
        QCOMPARE(lines()->topLevelItemCount(), 2);
        control<QCheckBox>("CheckXSHS")->setChecked(true);
        const QString portal = Config::WebRoot;
        // Port 9 on the local host gives the refresh nothing to connect to; the real root is put
        // back at once so the save that follows reaches the portal.
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:9/");
        key("Refresh");
        Config::WebRoot = portal;
        QCOMPARE(lines()->topLevelItemCount(), 2);
        // The quantity total is still 3 + 5 = 8, and the save writes that 8 to shli.
        QCOMPARE(control<QLineEdit>("TxtCounts_1")->text(), QStringLiteral("8"));
        QVERIFY(window()->isDirty());
        key("Save");
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存成功！！！"));
        QCOMPARE(portal_->scalar("SELECT shli FROM dihu WHERE id=?", {Order}).toDouble(), 8.0);
        QCOMPARE(portal_->scalar("SELECT hs FROM dihu WHERE id=?", {Order}).toInt(), 1);
    }

    // Opened without the portal, the window has no true copy of the order:
    // its save is refused until a refresh reads it.
    void orderThatFailedToLoadIsNotSaved() {
        seedOrder(QStringLiteral("12,7"), QStringLiteral("3,5"));
        // shli is set to 8 beforehand, so the unchanged value after the refused save shows the row
        // was not touched.
        QVERIFY(portal_->exec("UPDATE dihu SET shli = 8 WHERE id = ?", {Order}));
        const QString portal = Config::WebRoot;
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:9/");
        open();
        Config::WebRoot = portal;
        // Opening without the portal gives exactly one message, the read failure.
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().last().text, QStringLiteral("读取失败，请稍后重试"));
        QCOMPARE(lines()->topLevelItemCount(), 0);
        control<QCheckBox>("CheckFH")->setChecked(true);
        // Emptied here so the check that follows sees only the refused save, not the requests made
        // while opening.
        portal_->clearRequests();
        key("Save");
        QCOMPARE(MsgBox::log().last().text,
                 QStringLiteral("订单未能完整读取，不能保存，请刷新后再试"));
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存失败！！！"));
        QVERIFY(portal_->requestsTo(Add).isEmpty());
        QCOMPARE(portal_->scalar("SELECT shli FROM dihu WHERE id=?", {Order}).toDouble(), 8.0);
        // With the portal back, a refresh reads both goods, and after it the same save succeeds.
        key("Refresh");
        QCOMPARE(lines()->topLevelItemCount(), 2);
        key("Save");
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存成功！！！"));
    }
};

// A full application, not the GUI-less main of the transport test, because these tests open and
// drive real windows.
QTEST_MAIN(TstConsumerOrder)
#include "tst_consumerorder.moc"
