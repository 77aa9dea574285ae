// The order windows' named controls against the portal emulator and a
// temporary DATA.MDB: each window's tool bar keys as the windows reach them
// by enum, and every line column carrying its stored field from the portal
// into the list and back to the portal and the local copy.
#include "emulatorfixture.h"
#include "orders/frmgohu_jh.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "portalsetup.h"
#include "testenv.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

using namespace OrderForm;

namespace {
const QString Add = QStringLiteral("_vti_product/_vti_add.asp");
constexpr int Order = 5;

struct KeyShown {
    ToolbarKey key;
    const char *name;
    const char *caption;
};
// The keys as the member sees them and the tests find them, left to right.
const KeyShown AllKeys[] = {{PrintKey, "Print", "打印"}, {XimuKey, "Ximu", "目录"},
                            {SaveKey, "Save", "保存"},   {RefreshKey, "Refresh", "刷新"},
                            {CallKey, "Call", "通知"},   {ExitKey, "Exit", "退出"}};

// One line whose stored fields all differ, and the column that shows each.
struct StoredCell {
    LineColumn column;
    const char *field;
    const char *value;
    bool keptLocally;
};
const StoredCell Line[] = {
    {GoodsColumn, "ximu", "月亮代表我的心", true},
    {CodeColumn, "ximu_bh", "M001", true},
    {QuantityColumn, "shli", "3", true},
    {PriceColumn, "jige", "7", true},
    {AmountColumn, "jine", "21", true},
    {DiscountColumn, "zhko", "0.5", true},
    {ReceivableColumn, "ynsh", "10.5", true},
    {PacksColumn, "baxi", "2", true},
    {LooseColumn, "ling", "4", true},
    {GoodsIdColumn, "ximu_id", "37", true},
    {DiscountNoteColumn, "bazh", "九折", false}, // the local copy keeps no discount note
    {PackSizeColumn, "gesh", "6", true},
    {GoodsNumberColumn, "ximu_no", "CD-0001", true},
    {CategoryColumn, "lebi", "流行音乐", true},
};

OrderWindow *orderWindow(const QString &name) {
    return Forms::get<OrderWindow>(name);
}
} // namespace

class TstOrderControls : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    std::unique_ptr<EmulatorFixture> portal_;

    // A purchase order of the demo firm from firm 2 with the line of Line.
    void seedOrder() const {
        QVERIFY(portal_->exec(
            "INSERT INTO gohu (id, gohu_no, ghrq, gosh_id, gosh, kehu_id, kehu, feyo, fhrq, "
            "jhhs, xshs, sh, fh, fhfs) VALUES (?, 'G2003105-7', '2003-01-05', 2, "
            "'BookWorld 音像城', ?, '凯瑞达演示书店', 0, '2003-01-06', 0, 0, 0, 0, '快件')",
            {Order, EmulatorFixture::DemoId}));
        QStringList fields{"gohu_id"};
        QVariantList values{Order};
        for (const StoredCell &c : Line) {
            fields << QString::fromLatin1(c.field);
            values << QString::fromUtf8(c.value);
        }
        const QString marks = QStringList(values.size(), QStringLiteral("?")).join(u',');
        QVERIFY(portal_->exec(
            QStringLiteral("INSERT INTO goku (%1) VALUES (%2)").arg(fields.join(u','), marks),
            values));
    }
    // Every column of the only line shows the field it stands for.
    static void checkColumns(const QTreeWidget *lines) {
        QCOMPARE(lines->topLevelItemCount(), 1);
        const QTreeWidgetItem *item = lines->topLevelItem(0);
        for (const StoredCell &c : Line)
            QVERIFY2(item->text(c.column) == QString::fromUtf8(c.value), c.field);
    }

private slots:
    void initTestCase() { TestEnv::init(); }
    void init() {
        QVERIFY2(PortalSetUp::start(program_, portal_), qPrintable(portal_->error()));
        QVERIFY(DemoMember::logIn(*portal_));
    }
    void cleanup() {
        for (const char *name : {"FrmGOHU_JH", "FrmGOHU_XS", "FrmDIHU_XS"}) {
            if (!Forms::isLoaded(QLatin1String(name))) continue;
            MsgBox::queueAnswer(QMessageBox::No);
            Forms::unload(QLatin1String(name));
        }
        PortalSetUp::stop(program_, portal_);
        MsgBox::clearLog();
    }

    // Each window shows its keys in the tool bar's order, under their
    // names and captions, and reaches each by its enum; a key the window
    // lacks is none.
    void toolbarKeysByEnum_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QList<ToolbarKey>>("keys");
        QTest::newRow("purchase") << QStringLiteral("FrmGOHU_JH")
                                  << QList<ToolbarKey>{PrintKey,   XimuKey, SaveKey,
                                                       RefreshKey, CallKey, ExitKey};
        QTest::newRow("sales") << QStringLiteral("FrmGOHU_XS")
                               << QList<ToolbarKey>{PrintKey, SaveKey, RefreshKey, CallKey,
                                                    ExitKey};
        QTest::newRow("consumer") << QStringLiteral("FrmDIHU_XS")
                                  << QList<ToolbarKey>{PrintKey, SaveKey, RefreshKey, CallKey,
                                                       ExitKey};
    }
    void toolbarKeysByEnum() {
        QFETCH(QString, window);
        QFETCH(QList<ToolbarKey>, keys);
        OrderWindow::open(window, 0, {2, QStringLiteral("BookWorld 音像城")});
        OrderWindow *w = orderWindow(window);
        QVERIFY(w);
        const QList<QAction *> shown = w->findChild<QToolBar *>("Toolbar1")->actions();
        QCOMPARE(shown.size(), keys.size());
        int at = 0;
        for (const KeyShown &k : AllKeys) {
            QAction *action = w->toolbarKey(k.key);
            if (!keys.contains(k.key)) {
                QVERIFY2(!action, k.name);
                continue;
            }
            QVERIFY2(action, k.name);
            QCOMPARE(action, shown.at(at++));
            QCOMPARE(action->objectName(), QString::fromLatin1(k.name));
            QCOMPARE(action->text(), QString::fromUtf8(k.caption));
        }
        // The enum reaches the handler: "退出" closes the window.
        w->toolbarKey(ExitKey)->trigger();
        QVERIFY(!Forms::isLoaded(window));
    }

    // Goods are taken into the lines only while the order is neither shipped
    // nor received: the "目录" key and the pop-up's item follow the ticks.
    void goodsKeyFollowsTheShippingTicks() {
        OrderWindow::open(QStringLiteral("FrmGOHU_JH"), 0, {2, QStringLiteral("BookWorld 音像城")});
        OrderWindow *w = orderWindow(QStringLiteral("FrmGOHU_JH"));
        QVERIFY(w);
        QAction *goods = w->toolbarKey(XimuKey);
        QAction *list = w->findChild<QAction *>(QStringLiteral("mnuList"));
        w->RecalcTotals();
        QVERIFY(goods->isEnabled());
        QVERIFY(list->isEnabled());
        auto *received = w->findChild<QCheckBox *>(QStringLiteral("CheckSH"));
        received->setChecked(true);
        w->RecalcTotals();
        QVERIFY(!goods->isEnabled());
        QVERIFY(!list->isEnabled());
        received->setChecked(false);
        w->RecalcTotals();
        QVERIFY(goods->isEnabled());
        QVERIFY(list->isEnabled());
    }

    // A line read from the portal shows every stored field in its column;
    // a save sends every field from its column and keeps it locally; a
    // refresh shows them all again.
    void lineColumnsRoundTripTheirFields() {
        QCOMPARE(int(std::size(Line)), int(LineColumnCount)); // every column is checked
        seedOrder();
        const QString name = QStringLiteral("FrmGOHU_JH");
        OrderWindow::open(name, Order);
        OrderWindow *w = orderWindow(name);
        QVERIFY(w);
        auto *lines = w->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
        checkColumns(lines);
        if (QTest::currentTestFailed()) return;

        portal_->clearRequests();
        w->toolbarKey(SaveKey)->trigger();
        const auto adds = portal_->requestsTo(Add);
        QCOMPARE(adds.size(), 2); // the header, the line
        for (const StoredCell &c : Line)
            QCOMPARE(
                adds[1].value(QString::fromLatin1(c.field).toUpper()).value_or(QStringLiteral("-")),
                QString::fromUtf8(c.value));

        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
            db.setDatabaseName(program_->databasePath());
            QVERIFY(db.open());
            QStringList kept;
            for (const StoredCell &c : Line)
                if (c.keptLocally) kept << QString::fromLatin1(c.field);
            QSqlQuery q(
                QStringLiteral("SELECT %1 FROM GOKU WHERE R_ID=%2").arg(kept.join(u',')).arg(Order),
                db);
            QVERIFY(q.next());
            int at = 0;
            for (const StoredCell &c : Line)
                if (c.keptLocally)
                    QVERIFY2(q.value(at++).toString() == QString::fromUtf8(c.value), c.field);
            QVERIFY(!q.next());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));

        w->toolbarKey(RefreshKey)->trigger();
        checkColumns(lines);
    }
};

QTEST_MAIN(TstOrderControls)
#include "tst_ordercontrols.moc"
