// The seller's order window with a shipping method the portal cannot keep
// (an emoji): the save says so, sends neither header nor lines and writes no
// local copy into DATA.MDB; with the text mended the order is stored.
#include "base/session.h"
#include "emulatorfixture.h"
#include "localdb/getdata.h"
#include "orders/frmgohu_xs.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "portalsetup.h"
#include "testenv.h"
#include "windowprobe.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {
// Requests to this portal page count as a sent order, so an empty list for it after the refused
// save shows that nothing went out.
const QString Add = QStringLiteral("_vti_product/_vti_add.asp");
const QString Window = QStringLiteral("FrmGOHU_XS");
// The same id keys the portal header, the gohu_id of its line and the R_ID looked up in the local
// GOHU table.
constexpr int Order = 601;

// Counts local GOHU rows for the order by walking the recordset to eof; 0 means no local copy was
// written, and 1 is expected after a good save.
qint64 localHeaders(qint64 orderId) {
    GetData db;
    auto rs = db.GetGOHU(QStringLiteral("SELECT * FROM GOHU WHERE R_ID=?"), {orderId});
    qint64 n = 0;
    for (; !rs->eof(); rs->moveNext())
        ++n;
    return n;
}
} // namespace

class TstUnsendableOrder : public QObject, private WindowProbe<FrmGOHU_XS> {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    std::unique_ptr<EmulatorFixture> portal_;

public:
    TstUnsendableOrder() : WindowProbe(Window) {}

private slots:
    void initTestCase() { TestEnv::init(); }
    // Runs before each test with a fresh program directory and emulated portal, then logs the demo
    // member in; if the start fails, the portal's error text is the failure message.
    void init() {
        QVERIFY2(PortalSetUp::start(program_, portal_), qPrintable(portal_->error()));
        QVERIFY(DemoMember::logIn(*portal_));
    }
    // Runs after each test, even a failed one; emptying the message-box log keeps the next test's
    // count of boxes starting from zero.
    void cleanup() {
        closeWithoutSaving();
        PortalSetUp::stop(program_, portal_);
        MsgBox::clearLog();
    }

    void aShippingMethodWithAnEmojiStoresNothing() {
        // Seeds an existing order with shipping method 快件 and one line, so the window opens on
        // stored data rather than a new order.
        QVERIFY(portal_->exec(
            "INSERT INTO gohu (id, gohu_no, ghrq, gosh_id, gosh, kehu_id, kehu, feyo, fhrq, "
            "jhhs, xshs, sh, fh, fhfs) VALUES (?, 'G2003510-1', '2003-05-10', ?, "
            "'凯瑞达演示书店', 2, 'BookWorld 音像城', 0, '2003-05-12', 0, 0, 0, 0, '快件')",
            {Order, EmulatorFixture::DemoId}));
        QVERIFY(portal_->exec(
            "INSERT INTO goku (id, gohu_id, ximu_id, ximu, ximu_bh, shli, jige, jine, zhko, ynsh, "
            "baxi, ling, bazh, gesh, ximu_no, lebi) VALUES (700, ?, 37, '月亮代表我的心', 'M001', "
            "10, 10, 100, 1, 100, 0, 10, '', 50, 'CD-0001', '流行音乐')",
            {Order}));
        QVERIFY(OrderWindow::open(Window, Order));
        const QString emoji = QStringLiteral("😀");
        // Adding the emoji to the stored method is the only edit, so any refusal must come from
        // that character.
        control<QComboBox>("ComboFHFS")->setEditText(QStringLiteral("快件") + emoji);
        // Clearing requests and the box log here leaves only what the Save itself produced for the
        // checks below.
        portal_->clearRequests();
        MsgBox::clearLog();

        key("Save");
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().last().text,
                 QStringLiteral("发货方式中的字符不能保存到网站：") + emoji);
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存失败！！！"));
        // The window stays dirty after the refusal, so the member's edit is not thrown away.
        QVERIFY(window()->isDirty());
        QVERIFY(portal_->requestsTo(Add).isEmpty());
        QCOMPARE(localHeaders(Order), 0);
        // The portal still holds the old method, which shows that no header update reached it
        // either.
        QCOMPARE(portal_->scalar("SELECT fhfs FROM gohu WHERE id=?", {Order}).toString(),
                 QStringLiteral("快件"));

        // A method without the emoji must go through the same Save path unchanged.
        control<QComboBox>("ComboFHFS")->setEditText(QStringLiteral("送货"));
        key("Save");
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存成功！！！"));
        // Exactly one local header after the good save; a second one would mean a duplicate copy.
        QCOMPARE(localHeaders(Order), 1);
        QCOMPARE(portal_->scalar("SELECT fhfs FROM gohu WHERE id=?", {Order}).toString(),
                 QStringLiteral("送货"));
    }
};

QTEST_MAIN(TstUnsendableOrder)
#include "tst_unsendableorder.moc"
