// The purchase order window against the portal emulator and a temporary
// DATA.MDB: the new-order load, loading an order, the in-place editors,
// saving (portal then local copy), printing and the goods import.
#include "base/config.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "emulatorfixture.h"
#include "gateways/orderarithmetic.h"
#include "localdb/dbconnection.h"
#include "localdb/getdata.h"
#include "messaging/messagingforms.h"
#include "modalanswer.h"
#include "modalboxes.h"
#include "orders/frmgohu_jh.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/reportdocument.h"
#include "platform/reportpages.h"
#include "portalsetup.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "ui/keyedlist.h"
#include "ui/tag.h"
#include "windowprobe.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
// Drives the purchase-order window, the buyer's side of an order, through QTest against a portal
// emulator and the program's local SQLite copy. Each test starts in init with a fresh program
// folder and emulator, a logged-in demo member and an empty request log. cleanup drops modal
// handlers, previews, the window and the messaging registration before stopping both. Tests act
// through controls found by object name, toolbar keys and the lines list. They check three places:
// what the form shows, the requests the emulator logged to the add page held in Add, and rows read
// back from both stores.
const QString Add = QStringLiteral("_vti_product/_vti_add.asp");
// Object name of the order window under test. OrderWindow::open, the probe and Forms lookups all
// go by it; the seller's window in one test has its own name.
const QString Window = QStringLiteral("FrmGOHU_JH");

// Rows of the temporary DATA.MDB.
QList<QVariantList> localRows(const QString &path, const QString &sql) {
    // Opens its own connection named check, so the program's connection is left alone. Rows come
    // back as lists of column values in query order. A failed open or query gives an empty list,
    // because next() then never succeeds.
    QList<QVariantList> out;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(sql);
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            out << row;
        }
    }
    // removeDatabase runs after the inner block, when db and q are already destroyed. Qt only
    // drops a connection cleanly when no QSqlDatabase or query still refers to it, and the next
    // call reuses the same name.
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return out;
}

// Shows the next message box for real and presses answer in it from a timer.
void answerRealBox(QMessageBox::StandardButton answer, bool *done) {
    // The handler turns scripting back on before it clicks. Only this one box is shown for real;
    // later boxes in the test are scripted again.
    MsgBox::setScripted(false);
    ModalAnswer::when(
        QStringLiteral("MsgBox"),
        [answer](QWidget *w) {
            MsgBox::setScripted(true);
            // A widget that is not a QMessageBox is left untouched. done lets the caller check
            // afterwards that the handler ran.
            if (auto *box = qobject_cast<QMessageBox *>(w)) box->button(answer)->click();
        },
        done);
}

// Parameter names of a logged request in the order sent, upper-cased so the lists compare the same
// whatever case was used. Values are read separately through params[i].second.
QStringList names(const RequestLogEntry &e) {
    QStringList out;
    for (const auto &p : e.params)
        out << p.first.toUpper();
    return out;
}
} // namespace

// Test class: the WindowProbe base is constructed with the window's object name, and the tests
// reach the window and its controls through it.
class TstPurchaseOrder : public QObject, private WindowProbe<FrmGOHU_JH> {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    // program_ and portal_ are filled by PortalSetUp::start in init and released by
    // PortalSetUp::stop in cleanup, so every test gets a new program folder and a new emulator.
    std::unique_ptr<EmulatorFixture> portal_;

    // An order of the demo firm (buyer 1) from supplier 2 with two lines.
    void seedOrder(qint64 id, qint64 buyer = EmulatorFixture::DemoId) const {
        // The header is shipped (fh 1), has an unparseable ship date and other costs of 20. The
        // lines give the totals the tests expect: 10 at 25 with discount 1 is 250; 4 at 28 is 112,
        // reduced to 56 by discount 0.5. That makes 14 pieces, 362 gross and 306 receivable.
        QVERIFY(portal_->exec(
            "INSERT INTO gohu (id, gohu_no, ghrq, gosh_id, gosh, kehu_id, kehu, feyo, fhrq, "
            "jhhs, xshs, sh, fh, fhfs) VALUES (?, 'G2003105-7', '2003-01-05', 2, "
            "'BookWorld 音像城', ?, '凯瑞达演示书店', 20, 'kein Datum', 0, 0, 0, 1, '快件')",
            {id, buyer}));
        // Both lines have 50 pieces a pack (gesh) and no packs yet, so the loose column ling
        // equals the quantity.
        QVERIFY(portal_->exec(
            "INSERT INTO goku (gohu_id, ximu_id, ximu, ximu_bh, shli, jige, jine, zhko, ynsh, "
            "baxi, ling, bazh, gesh, ximu_no, lebi) VALUES "
            "(?, 37, '月亮代表我的心', 'M001', 10, 25, 250, 1, 250, 0, 10, '', 50, 'CD-0001', "
            "'流行音乐'), "
            "(?, 38, '梁祝小提琴协奏曲', 'M002', 4, 28, 112, 0.5, 56, 0, 4, '', 50, 'CD-0002', "
            "'古典音乐')",
            {id, id}));
    }
    // Opens an existing order by its portal id through the same entry point the program uses, and
    // fails the test if no window results.
    void openOrder(int id) {
        OrderWindow::open(Window, id);
        QVERIFY(window());
    }

public:
    TstPurchaseOrder() : WindowProbe(Window) {}

private slots:
    void initTestCase() { TestEnv::init(); }
    // The request log is cleared after logging in, so later counts see only the test's own
    // requests.
    void init() {
        QVERIFY2(PortalSetUp::start(program_, portal_), qPrintable(portal_->error()));
        QVERIFY(DemoMember::logIn(*portal_));
        portal_->clearRequests();
    }
    // Pending modal handlers are cancelled first, so none is left to answer a box raised while the
    // window closes. Re-registering the messaging forms on port 0 leaves the loopback, any-port
    // setting in place for the next test.
    void cleanup() {
        ModalAnswer::cancelAll();
        Report::closeAllPreviews();
        closeWithoutSaving();
        Forms::unload(QStringLiteral("frmPeer"));
        registerMessagingForms({QHostAddress(QHostAddress::LocalHost), 0});
        PortalSetUp::stop(program_, portal_);
        MsgBox::clearLog();
    }

    // A new order (id 0) for supplier 2: the form fills in its own defaults and starts with
    // nothing unsaved.
    void newOrderLoad() {
        OrderWindow::open(Window, 0, {2, QStringLiteral("BookWorld 音像城")});
        QVERIFY(window() && window()->isVisible());
        QCOMPARE(window()->windowTitle(), QStringLiteral("进货订货单"));
        const QDate today = QDate::currentDate();
        auto *number = control<QLineEdit>("txtFields_1");
        // The number is G, the unpadded year, month and day, then a dash, so month 1 and day 5
        // give the year followed by 15-. The tag 0 marks an order the portal has not stored yet.
        QCOMPARE(number->text(),
                 QStringLiteral("G%1%2%3-").arg(today.year()).arg(today.month()).arg(today.day()));
        QCOMPARE(Tag::of(number), QStringLiteral("0"));
        QCOMPARE(Tag::of(control<QLineEdit>("txtFields_2")), QStringLiteral("2"));
        QCOMPARE(control<QLineEdit>("txtFields_2")->text(), QStringLiteral("BookWorld 音像城"));
        // Tag 1 on the buyer box matches the demo firm's id that seedOrder uses as buyer.
        QCOMPARE(Tag::of(control<QLineEdit>("txtFields_3")), QStringLiteral("1"));
        QCOMPARE(control<QDateEdit>("DTPicker1")->date(), today);
        QCOMPARE(control<QDateEdit>("DTPicker2")->date(), today);
        QCOMPARE(lines()->topLevelItemCount(), 0);
        // With no lines, each of the seven totals boxes reads 0.
        window()->RecalcTotals();
        for (int i = 0; i < 7; ++i)
            QCOMPARE(control<QLineEdit>(QStringLiteral("TxtCounts_%1").arg(i))->text(),
                     QStringLiteral("0"));
        QVERIFY(!window()->isDirty());
        // The buyer changes only its own boxes.
        QVERIFY(number->isEnabled());
        QVERIFY(control<QCheckBox>("CheckJHHS")->isEnabled());
        QVERIFY(!control<QCheckBox>("CheckXSHS")->isEnabled());
        QVERIFY(!control<QLineEdit>("txtFields_4")->isEnabled());
        // "Refresh" on a new order only says it was never saved.
        key("Refresh");
        QCOMPARE(MsgBox::log().last().text, QStringLiteral("订单未保存"));
        // Loading again while loaded keeps the order on display.
        OrderWindow::open(Window, 0, {9, QStringLiteral("另一家")});
        QCOMPARE(Tag::of(control<QLineEdit>("txtFields_2")), QStringLiteral("2"));
        QCOMPARE(window()->partner(), (PartnerFirm{2, QStringLiteral("BookWorld 音像城")}));
        // "通知" shows the message window, listening on a free loopback port
        // so that it never takes port 8088 from other tests.
        registerMessagingForms({QHostAddress(QHostAddress::LocalHost), 0});
        key("Call");
        QVERIFY(Forms::isLoaded(QStringLiteral("frmPeer")));
        // It calls the order's supplier.
        auto *peer = dynamic_cast<PartnerMessenger *>(Forms::get(QStringLiteral("frmPeer")));
        QVERIFY(peer);
        QCOMPARE(peer->partner(), 2);
    }

    void newOrderWithTwoPickedGoods() {
        OrderWindow::open(Window, 0, {2, QStringLiteral("BookWorld 音像城")});
        bool picked = false;
        // The handler types quantities into column 2 of two rows, ticks CheckOK and hides the
        // picker. The window takes this as an accepted pick, as the two lines below show.
        ModalAnswer::when(
            QStringLiteral("frmGetXIMU"),
            [](QWidget *picker) {
                auto *list = picker->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
                for (int i = 0; i < list->topLevelItemCount(); ++i) {
                    QTreeWidgetItem *row = list->topLevelItem(i);
                    if (row->text(0) == u"月亮代表我的心") row->setText(2, QStringLiteral("10"));
                    if (row->text(0) == u"梁祝小提琴协奏曲") row->setText(2, QStringLiteral("3"));
                }
                picker->findChild<QCheckBox *>(QStringLiteral("CheckOK"))->setChecked(true);
                picker->hide();
            },
            &picked);
        key("Ximu");
        QVERIFY(picked);
        QCOMPARE(lines()->topLevelItemCount(), 2);
        QVERIFY(window()->isDirty());
        // Cleared after picking, so the count below sees only the save's requests.
        portal_->clearRequests();
        key("Save");
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存成功！！！"));
        const auto adds = portal_->requestsTo(Add);
        // The header goes first and one request follows per line. The header is sent with id=0,
        // and each line carries the id the portal gave the header.
        QCOMPARE(adds.size(), 3);
        QCOMPARE(adds[0].value(u"stother").value_or(QString()), QStringLiteral("id=0"));
        const QString orderId = Tag::of(control<QLineEdit>("txtFields_1"));
        QVERIFY(orderId.toLongLong() > 0);
        QCOMPARE(QString::number(window()->openedOrderId()), orderId);
        for (int i = 1; i <= 2; ++i) {
            QCOMPARE(adds[i].value(u"stother").value_or(QString()),
                     QStringLiteral("id=0 and gohu_id=") + orderId);
            // After the save, each line's key is its portal id followed by " ID".
            QVERIFY(KeyedList::key(lines()->topLevelItem(i - 1)).endsWith(" ID"));
        }
        const QString db = program_->databasePath();
        // Locally, GOHU.R_ID holds the portal id, and the GOKU rows point at it through their own
        // R_ID.
        QCOMPARE(localRows(db, "SELECT R_ID FROM GOHU").size(), 1);
        QCOMPARE(localRows(db, "SELECT R_ID FROM GOKU WHERE R_ID=" + orderId).size(), 2);
        // A second save updates the same records.
        key("Save");
        // Neither store gains rows: the lines now carry ids, so the second save updates them.
        QCOMPARE(portal_->countRows("goku"), qint64(2));
        QCOMPARE(localRows(db, "SELECT id FROM GOKU").size(), 2);
        QVERIFY(!window()->isDirty());

        // The pop-up "目录", cancelled: nothing changes.
        ModalAnswer::when(QStringLiteral("frmGetXIMU"), [](QWidget *picker) {
            picker->findChild<QPushButton *>(QStringLiteral("commandT"))->click();
        });
        control<QAction>("mnuList")->trigger();
        QVERIFY(!window()->isDirty());
        // Accepted with a new quantity: the line is replaced, not added.
        ModalAnswer::when(QStringLiteral("frmGetXIMU"), [](QWidget *picker) {
            auto *list = picker->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                if (list->topLevelItem(i)->text(0) == u"月亮代表我的心")
                    list->topLevelItem(i)->setText(2, QStringLiteral("5"));
            }
            picker->findChild<QPushButton *>(QStringLiteral("commandC"))->click();
        });
        control<QAction>("mnuList")->trigger();
        // Still two lines: the picked goods replace the existing line for goods 37, and its
        // quantity 10 becomes 5.
        QCOMPARE(lines()->topLevelItemCount(), 2);
        QCOMPARE(lines()->topLevelItem(0)->text(2), QStringLiteral("5"));
        QVERIFY(window()->isDirty());
        // The picker's own "Exit" unloads it: not accepted, the lines stay.
        ModalAnswer::when(QStringLiteral("frmGetXIMU"), [](QWidget *picker) {
            picker->findChild<QAction *>(QStringLiteral("Exit"))->trigger();
        });
        key("Ximu");
        QVERIFY(!Forms::isLoaded(QStringLiteral("frmGetXIMU")));
        QCOMPARE(lines()->topLevelItemCount(), 2);
        QCOMPARE(lines()->topLevelItem(0)->text(2), QStringLiteral("5"));
    }

    // Order 5 as seeded: loads header and lines, edits a quantity through the in-place editor, and
    // checks both stores after saving.
    void loadsEditsAndSavesAnOrder() {
        seedOrder(5);
        openOrder(5);
        auto *number = control<QLineEdit>("txtFields_1");
        QCOMPARE(number->text(), QStringLiteral("G2003105-7"));
        QCOMPARE(Tag::of(number), QStringLiteral("5"));
        QCOMPARE(control<QDateEdit>("DTPicker1")->date(), QDate(2003, 1, 5));
        // The ship date cell is no date: its picker keeps its value and the
        // cells after it are still applied.
        QVERIFY(control<QCheckBox>("CheckFH")->isChecked());
        QCOMPARE(control<QComboBox>("ComboFHFS")->currentText(), QStringLiteral("快件"));
        QCOMPARE(control<QLineEdit>("txtFields_4")->text(), QStringLiteral("20"));
        QCOMPARE(lines()->topLevelItemCount(), 2);
        QTreeWidgetItem *first = lines()->topLevelItem(0);
        QVERIFY(KeyedList::key(first).endsWith(" ID"));
        QCOMPARE(first->text(0), QStringLiteral("月亮代表我的心"));
        // Column 9 holds the goods id, column 13 the category and column 0 the name.
        QCOMPARE(first->text(9), QStringLiteral("37"));
        QCOMPARE(first->text(13), QStringLiteral("流行音乐"));
        QVERIFY(!window()->isDirty());
        // Shipped: the order number and date are locked.
        QVERIFY(!number->isEnabled());
        QStringList boxes;
        for (int i = 0; i < 7; ++i)
            boxes << control<QLineEdit>(QStringLiteral("TxtCounts_%1").arg(i))->text();
        // The boxes for the seed: 2 lines, 14 pieces, 362 gross, 56 taken off by discounts (362 −
        // 306), 306 receivable, then 326 with the 20 of other costs added.
        QCOMPARE(boxes, (QStringList{"2", "14", "362", "56", "306", "326", "42.38"}));

        // The quantity editor over the "数量" cell of the first line.
        const QRect row = lines()->visualItemRect(first);
        const QHeaderView *header = lines()->header();
        // The click lands 5 pixels inside the quantity column (2), at the row's vertical centre.
        // Press and release are sent separately to the viewport.
        const QPoint at(header->sectionViewportPosition(2) + 5, row.center().y());
        QTest::mousePress(lines()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(lines()->viewport(), Qt::LeftButton, {}, at);
        auto *editor = control<QLineEdit>("TxtInputSL");
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->text(), QStringLiteral("10"));
        editor->clear();
        QTest::keyClick(editor, Qt::Key_Return);
        // An empty entry is refused with the numeric-entry message, and the editor stays open for
        // another try.
        QCOMPARE(MsgBox::log().last().text, QStringLiteral("必须是数值,请重新输入"));
        QVERIFY(editor->isVisible());
        QTest::keyClicks(editor, QStringLiteral("12"));
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!editor->isVisible());
        // Accepting 12 recomputes the line: amount 12 × 25 = 300. With 50 a pack, all 12 pieces
        // are loose (column 8).
        QCOMPARE(first->text(2), QStringLiteral("12"));
        QCOMPARE(first->text(4), QStringLiteral("300"));
        QCOMPARE(first->text(8), QStringLiteral("12"));
        QVERIFY(window()->isDirty());

        portal_->clearRequests();
        key("Save");
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存成功！！！"));
        QVERIFY(!window()->isDirty());
        const auto adds = portal_->requestsTo(Add);
        QCOMPARE(adds.size(), 3);
        // The buyer's header: its own fields only.
        QCOMPARE(names(adds[0]), (QStringList{"STABLE", "STRUCTN", "STOTHER", "GOSH_ID", "GOSH",
                                              "KEHU_ID", "KEHU", "GOHU_NO", "GHRQ", "JHHS", "SH",
                                              "SHLI", "JINE", "ZHKO", "YNSH", "HEJI", "SHER"}));
        QCOMPARE(adds[0].value(u"stother").value_or(QString()), QStringLiteral("id=5"));
        // The order date goes out as month/day/year without padding. SHLI is the new total, 12 + 4
        // = 16.
        QCOMPARE(adds[0].value(u"GHRQ").value_or(QString()), QStringLiteral("1/5/2003"));
        QCOMPARE(adds[0].value(u"SHLI").value_or(QString()), QStringLiteral("16"));
        // The line's portal id is the first word of its key.
        const QString lineId = KeyedList::key(first).section(u' ', 0, 0);
        QCOMPARE(adds[1].value(u"stother").value_or(QString()),
                 QStringLiteral("id=%1 and gohu_id=5").arg(lineId));
        QCOMPARE(portal_->scalar("SELECT shli FROM goku WHERE id=?", {lineId}).toDouble(), 12.0);
        QCOMPARE(portal_->countRows("goku"), qint64(2));

        const QString db = program_->databasePath();
        // The local header keeps the portal id in R_ID, the shipped flag and the new total.
        QCOMPARE(localRows(db, "SELECT R_ID, GOHU_NO, FH, SHLI FROM GOHU"),
                 (QList<QVariantList>{{5, "G2003105-7", 1, 16}}));
        // The join checks that each local line's GOHU_ID is the local header's own id, not the
        // portal id. Rows are ordered by goods id, so row 0 is goods 37 with its new quantity 12.
        const auto local = localRows(db, "SELECT GOHU.id, GOKU.GOHU_ID, GOKU.XIMU_ID, GOKU.SHLI "
                                         "FROM GOKU JOIN GOHU ON GOHU.R_ID = GOKU.R_ID "
                                         "ORDER BY GOKU.XIMU_ID");
        QCOMPARE(local.size(), 2);
        QCOMPARE(local[0][1], local[0][0]);
        QCOMPARE(local[0][2].toInt(), 37);
        QCOMPARE(local[0][3].toInt(), 12);
        // Saving again updates, never adds.
        key("Save");
        QCOMPARE(localRows(db, "SELECT id FROM GOHU").size(), 1);
        QCOMPARE(localRows(db, "SELECT id FROM GOKU").size(), 2);
        QCOMPARE(portal_->countRows("goku"), qint64(2));
    }

    // The portal answers an empty other-costs cell until the seller saves:
    // the buyer cannot edit it, and it never stops the buyer's save, its
    // refresh-then-save, its print with changes or its close question.
    void emptyOtherCostsNeverBlockTheBuyer() {
        // With other costs cleared on the portal, the box shows empty text and stays disabled for
        // the buyer.
        seedOrder(5);
        QVERIFY(portal_->exec("UPDATE gohu SET feyo = NULL WHERE id = 5"));
        openOrder(5);
        auto *costs = control<QLineEdit>("txtFields_4");
        QCOMPARE(costs->text(), QString());
        QVERIFY(!costs->isEnabled());
        auto *status = control<QLabel>("StatusBar1");
        control<QCheckBox>("CheckJHHS")->setChecked(true);
        key("Save");
        QCOMPARE(status->text(), QStringLiteral("订单保存成功！！！"));
        QCOMPARE(portal_->scalar("SELECT jhhs FROM gohu WHERE id=5").toInt(), 1);

        // Refresh reloads the order first, so the print below starts from a freshly read order
        // with one unsaved tick.
        key("Refresh");
        control<QCheckBox>("CheckSH")->setChecked(true);
        portal_->clearRequests();
        // Printing with changes saves first: the success status and sh = 1 on the portal show it.
        // The report then carries the order number.
        key("Print");
        QCOMPARE(status->text(), QStringLiteral("订单保存成功！！！"));
        QCOMPARE(portal_->scalar("SELECT sh FROM gohu WHERE id=5").toInt(), 1);
        QVERIFY(Report::get(QStringLiteral("rptGOHU")).pages().dump().contains("G2003105-7"));
        Report::closeAllPreviews();

        control<QCheckBox>("CheckSH")->setChecked(false);
        QVERIFY(window()->isDirty());
        bool answered = false;
        // The close question is shown for real and answered Yes. Closing therefore saves the
        // unticked box (sh back to 0) and unloads the window.
        answerRealBox(QMessageBox::Yes, &answered);
        window()->close();
        QVERIFY(answered);
        QCOMPARE(MsgBox::log().last().text, QStringLiteral("数据尚未保存，是否保存"));
        QVERIFY(!Forms::isLoaded(Window));
        QCOMPARE(portal_->scalar("SELECT sh FROM gohu WHERE id=5").toInt(), 0);
    }

    // A refresh that cannot reach the portal keeps the order as shown and
    // its changes unsaved; once the portal answers again the save stores them.
    void failedRefreshKeepsTheOrder() {
        seedOrder(5);
        openOrder(5);
        control<QCheckBox>("CheckJHHS")->setChecked(true);
        // The portal root points at loopback port 9 for the refresh only. It is restored right
        // after, so the later save reaches the emulator.
        const QString portal = Config::WebRoot;
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:9/");
        key("Refresh");
        Config::WebRoot = portal;
        QCOMPARE(lines()->topLevelItemCount(), 2);
        // TxtCounts_1 still shows the 14 pieces of the loaded lines.
        QCOMPARE(control<QLineEdit>("TxtCounts_1")->text(), QStringLiteral("14"));
        QVERIFY(control<QCheckBox>("CheckJHHS")->isChecked());
        QVERIFY(window()->isDirty());
        QCOMPARE(control<QLabel>("StatusBar1")->text(),
                 QStringLiteral("订单读取失败，显示的仍是原来的内容"));
        key("Save");
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存成功！！！"));
        // The save stores the header total of 14 and leaves two lines.
        QCOMPARE(portal_->scalar("SELECT shli FROM gohu WHERE id=5").toDouble(), 14.0);
        QCOMPARE(portal_->countRows("goku"), qint64(2));
    }

    // An order opened while the portal could not be read shows no lines: a
    // save would overwrite the stored order with empty totals, so it is refused.
    void orderThatFailedToLoadIsNotSaved() {
        seedOrder(5);
        const QString portal = Config::WebRoot;
        // With the root redirected, the load fails but the window still opens.
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:9/");
        openOrder(5);
        Config::WebRoot = portal;
        // The empty form says why it is empty.
        QVERIFY(window()->isVisible());
        // Exactly one box appears, and it is the read-failure message.
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().last().text, QStringLiteral("读取失败，请稍后重试"));
        QCOMPARE(lines()->topLevelItemCount(), 0);
        control<QCheckBox>("CheckJHHS")->setChecked(true);
        portal_->clearRequests();
        key("Save");
        QCOMPARE(MsgBox::log().last().text,
                 QStringLiteral("订单未能完整读取，不能保存，请刷新后再试"));
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存失败！！！"));
        // The refused save sends nothing: no add request, the line keeps quantity 10 on the
        // portal, and the local file has no header.
        QVERIFY(portal_->requestsTo(Add).isEmpty());
        QCOMPARE(portal_->scalar("SELECT shli FROM goku WHERE gohu_id=5 AND ximu_id=37").toInt(),
                 10);
        QCOMPARE(localRows(program_->databasePath(), "SELECT id FROM GOHU").size(), 0);
        // A refresh that reads it lets the save through.
        key("Refresh");
        QCOMPARE(lines()->topLevelItemCount(), 2);
        control<QCheckBox>("CheckJHHS")->setChecked(true);
        key("Save");
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存成功！！！"));
        QCOMPARE(portal_->scalar("SELECT shli FROM gohu WHERE id=5").toDouble(), 14.0);
    }

    // Each row gives the column clicked, the x offset into it, a confirmation box to tick first
    // (empty for none), and the one editor expected to open (empty for none).
    void editorOpening_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("offset"); // from the column's left edge, in pixels
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<QString>("editor");
        QTest::newRow("quantity") << 2 << 5 << ""
                                  << "TxtInputSL";
        // Offset 0 is the column's own left boundary and opens nothing; one pixel further opens
        // the quantity editor.
        QTest::newRow("left edge of quantity") << 2 << 0 << ""
                                               << "";
        QTest::newRow("just right of the edge") << 2 << 1 << ""
                                                << "TxtInputSL";
        QTest::newRow("price") << 3 << 5 << ""
                               << "TxtInputJG";
        QTest::newRow("discount") << 5 << 5 << ""
                                  << "TxtInputZK";
        QTest::newRow("amount opens none") << 4 << 5 << ""
                                           << "";
        // A ticked CheckJHHS keeps the quantity editor closed, and a ticked CheckXSHS the price
        // editor.
        QTest::newRow("customer confirmed") << 2 << 5 << "CheckJHHS"
                                            << "";
        QTest::newRow("supplier confirmed") << 3 << 5 << "CheckXSHS"
                                            << "";
    }

    void editorOpening() {
        QFETCH(int, column);
        QFETCH(int, offset);
        QFETCH(QString, confirmed);
        QFETCH(QString, editor);
        seedOrder(5);
        openOrder(5);
        if (!confirmed.isEmpty()) control<QCheckBox>(confirmed)->setChecked(true);
        QTreeWidgetItem *first = lines()->topLevelItem(0);
        const QPoint at(lines()->header()->sectionViewportPosition(column) + offset,
                        lines()->visualItemRect(first).center().y());
        QTest::mousePress(lines()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(lines()->viewport(), Qt::LeftButton, {}, at);
        QStringList open;
        // Collects every visible editor, so the comparison also fails when a click opens two
        // editors, not only a wrong one.
        for (const char *name : {"TxtInputSL", "TxtInputJG", "TxtInputZK"}) {
            if (control<QLineEdit>(QString::fromLatin1(name))->isVisible())
                open << QString::fromLatin1(name);
        }
        QCOMPARE(open, editor.isEmpty() ? QStringList() : QStringList{editor});
        // A right click still offers the pop-up menu.
        QTest::mousePress(lines()->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(lines()->viewport(), Qt::RightButton, {}, at);
        QVERIFY(control<QMenu>("mnuGohu")->isVisible());
        control<QMenu>("mnuGohu")->hide();
        // The menu remembers the goods of the clicked line, 37 for the first.
        QCOMPARE(window()->menuGoodsId(), 37);
    }

    // An entry into a line: taken when the form can total it exactly, else
    // refused with its message while the editor keeps it for correction.
    void lineEntries_data() {
        // Each row gives the column edited, the text typed, the message expected (empty when
        // taken), the seven boxes after Return, and the first line's packs and loose pieces.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("message"); // empty: taken
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("split"); // packs and loose pieces of a taken entry
        // before and asLoaded are the seed's boxes and columns 7 and 8. A refused entry must leave
        // them unchanged.
        const QString range = OrderArithmetic::RangeMessage;
        const QStringList before{"2", "14", "362", "56", "306", "326", "42.38"};
        const QStringList asLoaded{"0", "10"};
        // 3999999990 exceeds 32 bits yet is taken: 3999999990 × 25 + 112 = 99999999862 gross and
        // 99999999806 receivable. 79999999 packs of 50 plus 40 loose make up the quantity.
        QTest::newRow("quantity beyond 32 bits")
            << 2 << "3999999990" << QString()
            << QStringList{"2",           "3999999994",  "99999999862",   "56",
                           "99999999806", "99999999826", "12999999977.38"}
            << QStringList{"79999999", "40"}; // 50 a pack
        // 99999999999 × 25 gives an amount outside the range, so the entry is refused and the
        // boxes stay as loaded.
        QTest::newRow("quantity whose amount leaves the range")
            << 2 << "99999999999" << range << before << asLoaded; // 25 a piece
        QTest::newRow("quantity 1e308") << 2 << "1e308" << range << before << asLoaded;
        // Price 99999999999 times quantity 10 also leaves the range.
        QTest::newRow("amount past the range")
            << 3 << "99999999999" << range << before << asLoaded; // 10 at that price
        QTest::newRow("discount 0")
            << 5 << "0" << QString() << QStringList{"2", "14", "362", "306", "56", "76", "9.88"}
            << asLoaded;
        QTest::newRow("negative discount")
            << 5 << "-0.5" << QStringLiteral("必须是数值，并且在0到1之间，请重新输入") << before
            << asLoaded;
    }
    void lineEntries() {
        QFETCH(int, column);
        QFETCH(QString, entry);
        QFETCH(QString, message);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, split);
        seedOrder(5);
        // fh is cleared, so this order is unshipped while its lines are edited.
        QVERIFY(portal_->exec("UPDATE gohu SET fh = 0 WHERE id = 5"));
        openOrder(5);
        QTreeWidgetItem *first = lines()->topLevelItem(0);
        // Columns 2 to 8 are kept, so the test can show that a refused entry leaves each of them
        // as it was.
        const QStringList cellsBefore{first->text(2), first->text(3), first->text(4),
                                      first->text(5), first->text(6), first->text(7),
                                      first->text(8)};
        const QPoint at(lines()->header()->sectionViewportPosition(column) + 5,
                        lines()->visualItemRect(first).center().y());
        QTest::mousePress(lines()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(lines()->viewport(), Qt::LeftButton, {}, at);
        // Columns other than 2 and 3 use the discount editor; the data only uses columns 2, 3 and
        // 5.
        const char *name = column == 2 ? "TxtInputSL" : column == 3 ? "TxtInputJG" : "TxtInputZK";
        auto *editor = control<QLineEdit>(name);
        QVERIFY(editor->isVisible());
        editor->setText(entry);
        // Cleared after the editor opens, so only boxes raised by Return are counted.
        MsgBox::clearLog();
        QTest::keyClick(editor, Qt::Key_Return);
        QStringList shown;
        for (int i = 0; i < 7; ++i)
            shown << control<QLineEdit>(QStringLiteral("TxtCounts_%1").arg(i))->text();
        QCOMPARE(shown, boxes);
        if (message.isEmpty()) {
            QVERIFY(MsgBox::log().isEmpty());
            QVERIFY(!editor->isVisible());
            // A taken entry is shown exactly as typed, even for a value past 32 bits.
            QCOMPARE(first->text(column), entry);
            QCOMPARE((QStringList{first->text(7), first->text(8)}), split);
            return;
        }
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().last().text, message);
        QVERIFY(editor->isVisible());
        // A refused entry stays in the editor for correction.
        QCOMPARE(editor->text(), entry);
        const QStringList cellsAfter{first->text(2), first->text(3), first->text(4), first->text(5),
                                     first->text(6), first->text(7), first->text(8)};
        QCOMPARE(cellsAfter, cellsBefore);
    }

    // A quantity typed into the goods picker: one whose amount leaves the
    // range is refused there with the order's range message; one beyond 32
    // bits within it reaches the order with its packs and loose pieces, and
    // the order window stays open and saves them.
    void bigQuantityFromThePicker() {
        // A new order; the picker handler types two quantities for goods 37 into the picker's own
        // quantity editor.
        OrderWindow::open(Window, 0, {2, QStringLiteral("BookWorld 音像城")});
        QStringList refused;
        bool picked = false;
        ModalAnswer::when(
            QStringLiteral("frmGetXIMU"),
            [&refused](QWidget *picker) {
                auto *list = picker->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
                auto *quantity = picker->findChild<QLineEdit *>(QStringLiteral("TxtInputSL"));
                // The row is found by its key, "37 ID", not by its position.
                QTreeWidgetItem *row = KeyedList::find(list, QStringLiteral("37 ID"));
                QVERIFY(row);
                const QPoint at(list->header()->sectionViewportPosition(2) + 5, // "数量"
                                list->visualItemRect(row).center().y());
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                QVERIFY(quantity->isVisible());
                // 99999999999 is refused with the range message. 2147483648, one past the largest
                // 32-bit signed integer, is accepted.
                for (const char *entry : {"99999999999", "2147483648"}) {
                    quantity->setText(QString::fromLatin1(entry));
                    QTest::keyClick(quantity, Qt::Key_Return);
                }
                // Collects every message logged so far, that is, those raised inside the picker.
                for (const auto &m : MsgBox::log())
                    refused << m.text;
                picker->findChild<QPushButton *>(QStringLiteral("commandC"))->click();
            },
            &picked);
        key("Ximu");
        QVERIFY(picked);
        QCOMPARE(refused, QStringList{OrderArithmetic::RangeMessage});
        QVERIFY(window() && window()->isVisible());
        QCOMPARE(lines()->topLevelItemCount(), 1);
        QTreeWidgetItem *line = lines()->topLevelItem(0);
        // 2147483648 × 25 = 53687091200. 42949672 packs of 50 make 2147483600, leaving 48 loose.
        QCOMPARE((QStringList{line->text(2), line->text(4), line->text(7), line->text(8)}),
                 (QStringList{"2147483648", "53687091200", "42949672", "48"}));
        key("Save");
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存成功！！！"));
        // The one logged message is still the picker's refusal; the save adds none.
        QCOMPARE(MsgBox::log().size(), 1);
        const QString id = Tag::of(control<QLineEdit>("txtFields_1"));
        // Both stores hold the large values as reals.
        QCOMPARE(portal_->rows("SELECT shli, baxi, ling FROM goku WHERE gohu_id=?", {id}),
                 (QList<QVariantList>{{2147483648.0, 42949672.0, 48.0}}));
        QCOMPARE(localRows(program_->databasePath(), "SELECT SHLI, BAXI, LING FROM GOKU"),
                 (QList<QVariantList>{{2147483648.0, 42949672.0, 48.0}}));

        // A pick within the range alone whose amount takes the order's totals
        // beyond it is left out, with the range message.
        MsgBox::clearLog();
        ModalAnswer::when(QStringLiteral("frmGetXIMU"), [](QWidget *picker) {
            auto *list = picker->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
            KeyedList::find(list, QStringLiteral("38 ID"))
                ->setText(2, QStringLiteral("3000000000")); // 28 a piece
            picker->findChild<QPushButton *>(QStringLiteral("commandC"))->click();
        });
        control<QAction>("mnuList")->trigger();
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().last().text, OrderArithmetic::RangeMessage);
        QCOMPARE(lines()->topLevelItemCount(), 1);
        QCOMPARE(control<QLineEdit>("TxtCounts_2")->text(), QStringLiteral("53687091200"));
        QVERIFY(window()->isVisible());
    }

    // The buyer's window is open while the seller answers the order in its
    // own window (the demo firm is both parties here). The buyer's window,
    // now out of date, says so and sends and stores nothing; refreshed, it
    // saves without undoing the answer.
    void outOfDateWindowKeepsTheOtherPartysAnswer() {
        // The demo firm is made the supplier too and the order is unshipped, so the seller's
        // window can open on the same order.
        seedOrder(7);
        QVERIFY(portal_->exec("UPDATE gohu SET gosh_id = ?, fh = 0 WHERE id = 7",
                              {EmulatorFixture::DemoId}));
        openOrder(7);
        // The helpers take the window as a parameter because two order windows are open at once.
        const auto clickCell = [](OrderWindow *w, int row, int column) {
            auto *list = w->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
            const QPoint at(list->header()->sectionViewportPosition(column) + 5,
                            list->visualItemRect(list->topLevelItem(row)).center().y());
            QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        };
        const auto enter = [](OrderWindow *w, const char *editor, const QString &text) {
            auto *e = w->findChild<QLineEdit *>(QString::fromLatin1(editor));
            QVERIFY(e && e->isVisible());
            e->selectAll();
            QTest::keyClicks(e, text);
            QTest::keyClick(e, Qt::Key_Return);
            QVERIFY(!e->isVisible());
        };
        const auto status = [](OrderWindow *w) {
            return w->findChild<QLabel *>(QStringLiteral("StatusBar1"))->text();
        };
        const QString seller = QStringLiteral("FrmGOHU_XS");
        auto *answer = qobject_cast<OrderWindow *>(OrderWindow::open(seller, 7));
        QVERIFY(answer);
        clickCell(answer, 0, 5);
        enter(answer, "TxtInputZK", QStringLiteral("0.8"));
        answer->findChild<QLineEdit *>(QStringLiteral("txtFields_4"))->setText("5");
        answer->findChild<QCheckBox *>(QStringLiteral("CheckXSHS"))->setChecked(true);
        answer->findChild<QAction *>(QStringLiteral("Save"))->trigger();
        QCOMPARE(status(answer), QStringLiteral("订单保存成功！！！"));
        // Its own save leaves the seller's window up to date.
        answer->findChild<QComboBox *>(QStringLiteral("ComboFHFS"))->setEditText("送货");
        answer->findChild<QAction *>(QStringLiteral("Save"))->trigger();
        QCOMPARE(status(answer), QStringLiteral("订单保存成功！！！"));
        // The seller's window is unloaded, so only the buyer's window remains.
        Forms::unload(seller);
        const QString lineOne =
            QStringLiteral("SELECT zhko FROM goku WHERE gohu_id=7 AND ximu_id=37");
        QCOMPARE(portal_->scalar(lineOne).toDouble(), 0.8);

        clickCell(window(), 1, 2);
        enter(window(), "TxtInputSL", QStringLiteral("6"));
        const QString localLines = QStringLiteral("SELECT XIMU_ID, SHLI, ZHKO FROM GOKU");
        const auto localBefore = localRows(program_->databasePath(), localLines);
        portal_->clearRequests();
        {
            // ModalBoxes answers the boxes in turn with the given buttons and records their texts
            // for seen().
            ModalBoxes boxes({QMessageBox::Ok});
            key("Save");
            QCOMPARE(boxes.seen(), QStringList{"订单已被对方修改，请刷新后再保存"});
        }
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存失败！！！"));
        QVERIFY(window()->isDirty());
        QVERIFY(portal_->requestsTo(Add).isEmpty());
        // Nothing is stored anywhere: the local lines match the snapshot, and the portal keeps the
        // seller's 0.8 and the buyer's old 4.
        QCOMPARE(localRows(program_->databasePath(), localLines), localBefore);
        QCOMPARE(portal_->scalar(lineOne).toDouble(), 0.8);
        QCOMPARE(portal_->scalar("SELECT shli FROM goku WHERE gohu_id=7 AND ximu_id=38").toInt(),
                 4);

        key("Refresh");
        QCOMPARE(control<QLabel>("StatusBar1")->text(),
                 QStringLiteral("请务必用传统方式加以最终确认"));
        QCOMPARE(lines()->topLevelItem(0)->text(5), QStringLiteral("0.8"));
        // The seller confirmed: the lines are closed now; the buyer notes
        // the goods as received.
        control<QCheckBox>("CheckSH")->setChecked(true);
        key("Save");
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存成功！！！"));
        QCOMPARE(portal_->scalar(lineOne).toDouble(), 0.8);
        // 200 and 56 receivable, with the seller's other costs of 5.
        QCOMPARE(portal_->rows("SELECT sh, feyo, ynsh, heji FROM gohu WHERE id=7"),
                 (QList<QVariantList>{{1, 5.0, 256.0, 261.0}}));
    }

    // Order 6 changes hands after loading, so the portal refuses the header and the lines are
    // never sent.
    void refusedHeaderSendsNoLines() {
        seedOrder(6);
        openOrder(6);
        // The order passed to two other firms: the session may no longer write it.
        QVERIFY(portal_->exec("UPDATE gohu SET kehu_id = 3 WHERE id = 6"));
        control<QCheckBox>("CheckJHHS")->setChecked(true);
        QVERIFY(window()->isDirty());
        portal_->clearRequests();
        key("Save");
        // The local copy is written; the message says the portal lacks it.
        const QString localOnly = QStringLiteral("订单已保存到本机，未能保存到网站！！！");
        QCOMPARE(control<QLabel>("StatusBar1")->text(), localOnly);
        // Only the header request goes out.
        QCOMPARE(portal_->requestsTo(Add).size(), 1);
        QCOMPARE(portal_->scalar("SELECT jhhs FROM gohu WHERE id=6").toInt(), 0);
        QCOMPARE(localRows(program_->databasePath(), "SELECT R_ID, JHHS FROM GOHU"),
                 (QList<QVariantList>{{6, 1}}));
        // The window keeps the order's id and stays unsaved, so the close question follows.
        QCOMPARE(Tag::of(control<QLineEdit>("txtFields_1")), QStringLiteral("6"));
        QVERIFY(window()->isDirty());
        // The close question: Yes, and the portal refuses again: the window stays.
        MsgBox::queueAnswer(QMessageBox::Yes);
        window()->close();
        QVERIFY(Forms::isLoaded(Window));
        QCOMPARE(control<QLabel>("StatusBar1")->text(), localOnly);
        // Cancel keeps it too; No closes it.
        MsgBox::queueAnswer(QMessageBox::Cancel);
        window()->close();
        QVERIFY(Forms::isLoaded(Window));
        MsgBox::queueAnswer(QMessageBox::No);
        window()->close();
        QVERIFY(!Forms::isLoaded(Window));
    }

    // With the local file locked by another connection, Save shows two error boxes and then the
    // close question. Answering No unloads the window.
    void lockedDatabaseEndsTheKeyWithTheErrorBoxes() {
        seedOrder(5);
        openOrder(5);
        control<QCheckBox>("CheckSH")->setChecked(true);
        const int timeout = LocalDb::DbConnection::busyTimeout();
        // A short busy timeout makes the program give up on the lock quickly; the old value is
        // restored afterwards.
        LocalDb::DbConnection::setBusyTimeout(100);
        {
            GetData open; // the program has the file open already
            // Another program holds the write lock of DATA.MDB.
            auto other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
            other.setDatabaseName(program_->databasePath());
            QVERIFY(other.open());
            QSqlQuery lock(other);
            // BEGIN EXCLUSIVE takes SQLite's exclusive lock. The program's connection can neither
            // read nor write the file until the rollback.
            QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            MsgBox::clearLog();
            MsgBox::queueAnswer(QMessageBox::Ok); // the two error boxes
            MsgBox::queueAnswer(QMessageBox::Ok);
            MsgBox::queueAnswer(QMessageBox::No); // the close question that follows
            key("Save");
            lock.exec(QStringLiteral("ROLLBACK"));
            other.close();
        }
        // removeDatabase runs after the block, once other and lock are destroyed.
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        LocalDb::DbConnection::setBusyTimeout(timeout);
        QCOMPARE(MsgBox::log().size(), 3);
        QCOMPARE(MsgBox::log()[0].text, QStringLiteral("网络锁定失败，操作无效"));
        // Only the second box's 5: prefix is checked, not the rest of its text.
        QVERIFY(MsgBox::log()[1].text.startsWith(QStringLiteral("5: ")));
        QCOMPARE(MsgBox::log()[2].text, QStringLiteral("数据尚未保存，是否保存"));
        QVERIFY(!Forms::isLoaded(Window));
        // No header reached the local file.
        QCOMPARE(localRows(program_->databasePath(), "SELECT id FROM GOHU").size(), 0);
    }

    void newOrderRefusedIsNotStoredLocally() {
        OrderWindow::open(Window, 0, {2, QStringLiteral("BookWorld 音像城")});
        testSession().OwnFirmId = 3; // the session's firm is 1: the portal refuses the header
        key("Save");
        // Unlike an existing order, a refused new one is not written locally and keeps tag 0.
        QCOMPARE(control<QLabel>("StatusBar1")->text(), QStringLiteral("订单保存失败！！！"));
        QCOMPARE(Tag::of(control<QLineEdit>("txtFields_1")), QStringLiteral("0"));
        QCOMPARE(localRows(program_->databasePath(), "SELECT id FROM GOHU").size(), 0);
    }

    void printsBothFirmsAndLines() {
        // Supplier 2's name gets a single quote, the SQL string delimiter, to check that it
        // reaches the report intact.
        QVERIFY(portal_->exec("UPDATE qyxx SET qiye = ?, yobi = '' WHERE id = 2",
                              {QStringLiteral("O'Neil 音像城")}));
        seedOrder(5);
        openOrder(5);
        key("Save");
        // Opened again for another order: the window, and its print, keep their own.
        QCOMPARE(OrderWindow::open(Window, 999), static_cast<FormBase *>(window()));
        key("Print");
        const Report::Pages pages = Report::get(QStringLiteral("rptGOHU")).pages();
        const QString dump = pages.dump();
        QVERIFY2(dump.contains(QStringLiteral("O'Neil 音像城")), qPrintable(dump));
        QVERIFY(dump.contains(QStringLiteral("上海市徐汇区漕溪北路88号")));
        QVERIFY(dump.contains(QStringLiteral("凯瑞达演示书店")));
        QVERIFY(dump.contains(QStringLiteral("北京市海淀区中关村大街1号")));
        QVERIFY(dump.contains(QStringLiteral("月亮代表我的心")));
        QVERIFY(dump.contains(QStringLiteral("梁祝小提琴协奏曲")));
        QVERIFY(dump.contains(QStringLiteral("G2003105-7")));
        QVERIFY(dump.contains(QStringLiteral("商品订货清单")));
    }

    // A new order has no portal id, so Print only says it was never saved and opens no preview.
    void printRefusesAnUnsavedOrder() {
        OrderWindow::open(Window, 0, {2, QStringLiteral("BookWorld 音像城")});
        key("Print");
        QCOMPARE(MsgBox::log().last().text, QStringLiteral("订单未保存"));
        QVERIFY(!Report::get(QStringLiteral("rptGOHU")).preview());
    }

    void importsTheGoodsOfALine() {
        seedOrder(5);
        openOrder(5);
        QTreeWidgetItem *first = lines()->topLevelItem(0);
        const QPoint at = lines()->visualItemRect(first).center();
        QTest::mousePress(lines()->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(lines()->viewport(), Qt::RightButton, {}, at);
        QCOMPARE(window()->menuGoodsId(), 37);
        control<QMenu>("mnuGohu")->hide();
        // "图书详细信息" shows that goods in the modal details window.
        QString shown;
        bool answered = false;
        // The details window lists the goods in row 0 with the name in column 1, and is closed
        // with commandT.
        ModalAnswer::when(
            QStringLiteral("frmGetXIMUX"),
            [&shown](QWidget *details) {
                shown = details->findChild<QTreeWidget *>(QStringLiteral("ListView1"))
                            ->topLevelItem(0)
                            ->text(1);
                details->findChild<QPushButton *>(QStringLiteral("commandT"))->click();
            },
            &answered);
        control<QAction>("mnuXimux")->trigger();
        QVERIFY(answered);
        QCOMPARE(shown, QStringLiteral("月亮代表我的心"));
        QVERIFY(!Forms::isLoaded(QStringLiteral("frmGetXIMUX")));
        portal_->clearRequests();
        const qint64 goodsBefore = portal_->countRows("ximu");
        control<QAction>("mnuImport")->trigger();
        const auto all = portal_->requests();
        QCOMPARE(MsgBox::log().last().text, QStringLiteral("导入成功"));
        // Import makes three requests: it reads the goods, looks for the same goods in the
        // member's firm, then adds a copy.
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].value(u"STABLE").value_or(QString()), QStringLiteral("XIMU"));
        QCOMPARE(all[0].value(u"STOTHER").value_or(QString()), QStringLiteral("id=37"));
        // Whether the firm holds these goods already: none yet.
        QCOMPARE(all[1].value(u"STOTHER").value_or(QString()),
                 QStringLiteral("qiye_id=1 and ximu='月亮代表我的心' and ximu_no='CD-0001'"));
        // A new record of the member's own firm: the supplier's is never named.
        QCOMPARE(all[2].page, Add);
        QCOMPARE(all[2].value(u"stother").value_or(QString()),
                 QStringLiteral("id=0 and qiye_id=1"));
        QStringList values;
        // Parameters from index 3 onward follow the table, structure and key parameters. Their
        // values start with the member's firm id and name, then the goods number, name and code.
        for (qsizetype i = 3; i < all[2].params.size(); ++i)
            values << all[2].params[i].second;
        QCOMPARE(names(all[2]).mid(3), (QStringList{"QIYE_ID", "QIYE", "XIMU_NO", "XIMU", "XIMU_BH",
                                                    "JIGEX", "ZHKO", "GESH", "LEBI_ID", "LEBI",
                                                    "CHYE_ID", "CHYE", "JISH", "SHXI", "NOTH"}));
        QCOMPARE(values.mid(0, 5),
                 (QStringList{"1", "凯瑞达演示书店", "CD-0001", "月亮代表我的心", "M001"}));
        // The last value sent is True.
        QCOMPARE(values.last(), QStringLiteral("True"));
        QCOMPARE(portal_->countRows("ximu"), goodsBefore + 1);
        const auto copy = portal_->rows(
            "SELECT qiye_id, ximu_no, jigex FROM ximu WHERE ximu = '月亮代表我的心' AND id <> 37");
        QCOMPARE(copy.size(), 1);
        QCOMPARE(copy[0][0].toInt(), 1);
        QCOMPARE(copy[0][1].toString(), QStringLiteral("CD-0001"));
        // The copy has the member's firm and the original's price, and the original still belongs
        // to supplier 2.
        QCOMPARE(copy[0][2].toDouble(),
                 portal_->scalar("SELECT jigex FROM ximu WHERE id = 37").toDouble());
        QCOMPARE(portal_->scalar("SELECT qiye_id FROM ximu WHERE id = 37").toInt(), 2);

        // The same goods again: the firm holds them now, so a real question
        // asks first. "否" stores nothing and says nothing more.
        const QString again =
            QStringLiteral("本企业的目录中已有这种商品（名称、书号相同），是否再导入一份？");
        const QString copies = QStringLiteral("SELECT count(*) FROM ximu WHERE qiye_id = 1 AND "
                                              "ximu = '月亮代表我的心' AND ximu_no = 'CD-0001'");
        portal_->clearRequests();
        // The question lies over the order window (the details window is gone).
        QApplication::setActiveWindow(window());
        // QTRY_COMPARE waits until the activation has taken effect before the import raises its
        // question.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(window()));
        {
            ModalBoxes boxes({QMessageBox::No});
            control<QAction>("mnuImport")->trigger();
            QCOMPARE(boxes.seen(), QStringList{again});
        }
        // Answering No sends no add request and leaves one copy.
        QVERIFY(portal_->requestsTo(Add).isEmpty());
        QCOMPARE(portal_->scalar(copies).toInt(), 1);
        // "是" stores the second copy the member asked for.
        {
            // Yes then Ok answers the question and then the success box, and a second copy is
            // stored.
            ModalBoxes boxes({QMessageBox::Yes, QMessageBox::Ok});
            control<QAction>("mnuImport")->trigger();
            QCOMPARE(boxes.seen(), (QStringList{again, QStringLiteral("导入成功")}));
        }
        QCOMPARE(portal_->scalar(copies).toInt(), 2);

        // Goods that no longer exist: nothing is uploaded.
        first->setText(9, QStringLiteral("99999"));
        portal_->clearRequests();
        control<QAction>("mnuImport")->trigger();
        QCOMPARE(MsgBox::log().last().text, QStringLiteral("导入失败"));
        QCOMPARE(portal_->requestsTo(Add).size(), 0);
    }
};

QTEST_MAIN(TstPurchaseOrder)
#include "tst_purchaseorder.moc"
