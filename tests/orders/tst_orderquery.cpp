// The three order query windows against the portal emulator: the search's
// condition and ordering, the partner list and its pick, the display-only
// check boxes, the hand-over of a pressed row and the order list of a partner.
#include "base/config.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "onlineclient.h"
#include "orders/frmqueryorders.h"
#include "orders/orderwindow.h"
#include "platform/forms.h"
#include "platform/twips.h"
#include "portalsetup.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "ui/keyedlist.h"
#include "ui/splitpane.h"
#include "ui/tag.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
// Requests to this portal page are the only ones reads() looks at; each one names the table it
// reads in its STABLE parameter.
const QString FieldPage = QStringLiteral("_vti_product/_vti_detail_field_s.asp");
// Partner firm id written into every seeded row; the partner list keys its row by it as "2 ID".
constexpr int Partner = 2;
const QString PartnerName = QStringLiteral("华文");

// Upper-cases each parameter name and keeps the request's order, so a comparison checks both which
// parameters were sent and their sequence, whatever their case.
QStringList names(const RequestLogEntry &e) {
    QStringList out;
    for (const auto &p : e.params)
        out << p.first.toUpper();
    return out;
}
} // namespace

// Each test sets window_ to one query form, seeds the emulator, drives the form's controls and
// then checks both the widgets and the requests the emulator logged.
class TstOrderQuery : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;
    // Form name of the window under test; cleanup unloads it only when it is not empty.
    QString window_;

    // Looks the form up afresh through Forms::get on every call, so helpers always reach the form
    // currently loaded under window_.
    FrmQueryOrders *window() const { return Forms::get<FrmQueryOrders>(window_); }
    template <class T> T *control(const QString &name) const {
        return window()->findChild<T *>(name);
    }
    QTreeWidget *orders() const { return control<QTreeWidget>(QStringLiteral("ListView1")); }
    QTreeWidget *partners() const { return control<QTreeWidget>(QStringLiteral("ListView2")); }

    // Orders of the demo firm with the partner: in May 2003, one in April;
    // the flag cells as given.
    void seed() const {
        // The consumer window reads dihu; the purchase and sales windows both read gohu, with the
        // demo firm and the partner in swapped roles.
        const bool consumer = window_ == u"FrmQueryDH_XS";
        const bool sales = window_ == u"FrmQueryGH_XS";
        struct Row {
            int id;
            const char *date;
            const char *flag;
        };
        // Two May orders and one April order: a May search returns 502 (20 May) before 501 (3
        // May), and 503 shows only when April is in range or in a partner's full list.
        const Row rows[] = {
            {501, "2003-05-03", "1"}, {502, "2003-05-20", "0"}, {503, "2003-04-28", "1"}};
        for (const Row &r : rows) {
            if (consumer) {
                QVERIFY(portal_->exec(
                    "INSERT INTO dihu (id, dihu_no, dhrq, qyxx_id, qyxx, yhxx_id, yhxx, fh) "
                    "VALUES (?, ?, ?, ?, '凯瑞达演示书店', ?, ?, ?)",
                    {r.id, QStringLiteral("D-%1").arg(r.id), r.date, EmulatorFixture::DemoId,
                     Partner, PartnerName, r.flag}));
            } else {
                // Sales: the demo firm is the seller (gosh_id) and the partner the buyer
                // (kehu_id). Purchase: the reverse, so row 501 gets gosh_id 2 and kehu_id DemoId.
                const int buyer = sales ? Partner : EmulatorFixture::DemoId;
                const int seller = sales ? EmulatorFixture::DemoId : Partner;
                const QString buyerName = sales ? PartnerName : QStringLiteral("凯瑞达演示书店");
                const QString sellerName = sales ? QStringLiteral("凯瑞达演示书店") : PartnerName;
                // The flag goes into sh for purchase and into fh for sales, with "0" in the other
                // column, matching the sh or fh field each window requests.
                QVERIFY(portal_->exec(
                    "INSERT INTO gohu (id, gohu_no, ghrq, gosh_id, gosh, kehu_id, kehu, sh, fh) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {r.id, QStringLiteral("G-%1").arg(r.id), r.date, seller, sellerName, buyer,
                     buyerName, sales ? "0" : r.flag, sales ? r.flag : "0"}));
            }
        }
    }
    // Compares STABLE exactly, so callers pass the case the window sends ("GOHU", "vGSKH"); a
    // request without STABLE compares as empty and never matches a named table.
    QList<RequestLogEntry> reads(const QString &table) const {
        QList<RequestLogEntry> out;
        for (const RequestLogEntry &e : portal_->requestsTo(FieldPage))
            if (e.value(u"STABLE").value_or(QString()) == table) out << e;
        return out;
    }
    // The click goes to the viewport, the widget that receives the list's mouse events, at the
    // centre of the row's visual rectangle.
    void press(QTreeWidget *list, QTreeWidgetItem *row, Qt::MouseButton button) const {
        const QPoint at = list->visualItemRect(row).center();
        QTest::mouseClick(list->viewport(), button, {}, at);
    }
    // Command2 fills the partner list from the portal; the row keyed "2 ID" is then pressed. A
    // failed QVERIFY here returns only from this helper, though the test is still marked failed.
    void pickPartner() const {
        control<QAbstractButton>(QStringLiteral("Command2"))->click();
        QTreeWidgetItem *row = KeyedList::find(partners(), QStringLiteral("%1 ID").arg(Partner));
        QVERIFY(row);
        press(partners(), row, Qt::LeftButton);
    }

private slots:
    void initTestCase() { TestEnv::init(); }
    // Runs before every test function and data row: a fresh emulator, started and logged in as the
    // demo member, with the emulator's error text shown if start-up fails.
    void init() {
        QVERIFY2(PortalSetUp::start(portal_), qPrintable(portal_->error()));
        QVERIFY(DemoMember::logIn(*portal_));
    }
    // Unloads the query window and every order or messenger window a test may have opened, then
    // destroys the emulator.
    void cleanup() {
        if (!window_.isEmpty()) Forms::unload(window_);
        for (const char *w : {"FrmGOHU_JH", "FrmGOHU_XS", "FrmDIHU_XS", "frmPeer"})
            Forms::unload(QString::fromLatin1(w));
        // Events posted by the unloads are delivered here, while the emulator still exists, before
        // reset() destroys it.
        QCoreApplication::processEvents();
        portal_.reset();
    }

    // Per window kind: title, order table and fields, search condition and ordering, partner view
    // with its fields and term, and the header of the partner column.
    void searchSendsConditionAndOrdering_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("ordering");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("viewFields");
        QTest::addColumn<QString>("partnerTerm");
        QTest::addColumn<QString>("label");
        // Purchase: the demo firm is the buyer (kehu_id=1), so the partner searched for is the
        // supplier in gosh_id and gosh.
        QTest::newRow("purchase")
            << "FrmQueryGH_JH"
            << "商品进货订单"
            << "GOHU"
            << "id,gohu_no,ghrq,gosh,gosh_id,sh,"
            << "kehu_id=1 and ghrq>=#5/1/2003# and ghrq<=#5/31/2003# and gosh_id=2 and gosh like "
               "'%华文%'"
            << "GHRQ DESC"
            << "vGSKH"
            << "gosh_id,gosh,"
            << "KEHU_ID=1"
            << "供商";
        QTest::newRow("sales")
            << "FrmQueryGH_XS"
            << "商品销售订单"
            << "GOHU"
            << "id,gohu_no,ghrq,kehu,kehu_id,fh,"
            << "gosh_id=1 and ghrq>=#5/1/2003# and ghrq<=#5/31/2003# and kehu_id=2 and kehu like "
               "'%华文%'"
            << "GHRQ DESC"
            << "vGSKH"
            << "kehu_id,kehu,"
            << "GOSH_ID=1"
            << "客户";
        QTest::newRow("consumer")
            << "FrmQueryDH_XS"
            << "商品销售订单"
            << "DIHU"
            << "id,dihu_no,dhrq,yhxx,yhxx_id,fh,"
            << "qyxx_id=1 and dhrq>=#5/1/2003# and dhrq<=#5/31/2003# and yhxx_id=2 and yhxx like "
               "'%华文%'"
            << "DHRQ DESC"
            << "vQYYH"
            << "yhxx_id,yhxx,"
            << "QYXX_ID=1"
            << "客户";
    }
    // Checks the freshly opened window, then the partner pick's request, then a May search by
    // picked partner, then a search by typed text.
    void searchSendsConditionAndOrdering() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        window_ = name;
        seed();
        QVERIFY(Forms::load(window_));
        QVERIFY(window()->isVisible());
        QCOMPARE(window()->windowTitle(), caption);
        // Label12 reads 供商 only for the purchase row; sales and consumer show 客户.
        QCOMPARE(control<QLabel>(QStringLiteral("Label12"))->text(),
                 QTest::currentDataTag() == QByteArray("purchase") ? QStringLiteral("供商")
                                                                   : QStringLiteral("客户"));
        QFETCH(QString, label);
        QCOMPARE(orders()->headerItem()->text(2), label);
        QCOMPARE(orders()->topLevelItemCount(), 0);
        QCOMPARE(partners()->topLevelItemCount(), 0);
        // The start date defaults to today, so the 2003 rows are out of range until the dates are
        // set.
        QCOMPARE(control<QDateEdit>(QStringLiteral("DTPickerFrom"))->date(), QDate::currentDate());

        // Each action is preceded by clearing the log, so reads() sees only that action's
        // requests.
        portal_->clearRequests();
        pickPartner();
        QFETCH(QString, view);
        QFETCH(QString, viewFields);
        QFETCH(QString, partnerTerm);
        // Exactly one read of the partner view, with its three parameters in a fixed order.
        const auto partnerReads = reads(view);
        QCOMPARE(partnerReads.size(), 1);
        QCOMPARE(names(partnerReads.at(0)), (QStringList{"STABLE", "STRDATA", "STOTHER"}));
        QCOMPARE(partnerReads.at(0).value(u"STRDATA").value_or(QString()), viewFields);
        QCOMPARE(partnerReads.at(0).value(u"STOTHER").value_or(QString()), partnerTerm);
        QCOMPARE(partners()->topLevelItemCount(), 1);
        QCOMPARE(control<QLineEdit>(QStringLiteral("txtFields"))->text(), PartnerName);
        // Picking a partner puts its name in the text and its list key "2 ID" in the box's tag.
        QCOMPARE(Tag::of(control<QLineEdit>(QStringLiteral("txtFields"))), QStringLiteral("2 ID"));
        QCOMPARE(window()->selectedPartner().id, Partner);
        QCOMPARE(window()->selectedPartner().name, PartnerName);

        // These dates are what the condition's #5/1/2003# and #5/31/2003# terms encode
        // (month/day/year).
        control<QDateEdit>(QStringLiteral("DTPickerFrom"))->setDate(QDate(2003, 5, 1));
        control<QDateEdit>(QStringLiteral("DTPickerTo"))->setDate(QDate(2003, 5, 31));
        portal_->clearRequests();
        control<QPushButton>(QStringLiteral("Command1"))->click();
        QFETCH(QString, table);
        QFETCH(QString, fields);
        QFETCH(QString, condition);
        QFETCH(QString, ordering);
        auto orderReads = reads(table);
        QCOMPARE(orderReads.size(), 1);
        // The order search adds STORDER as a fourth parameter after the three the partner read
        // sends.
        QCOMPARE(names(orderReads.at(0)), (QStringList{"STABLE", "STRDATA", "STOTHER", "STORDER"}));
        QCOMPARE(orderReads.at(0).value(u"STRDATA").value_or(QString()), fields);
        // The request carries "<" and ">" as "&lt;" and "&gt;", as every value.
        condition.replace(QStringLiteral(">"), QStringLiteral("&gt;"))
            .replace(QStringLiteral("<"), QStringLiteral("&lt;"));
        QCOMPARE(orderReads.at(0).value(u"STOTHER").value_or(QString()), condition);
        QCOMPARE(orderReads.at(0).value(u"STORDER").value_or(QString()), ordering);
        // The two May orders, newest first; only "True" ticks.
        QCOMPARE(orders()->topLevelItemCount(), 2);
        QCOMPARE(KeyedList::key(orders()->topLevelItem(0)), QStringLiteral("502 ID"));
        QCOMPARE(KeyedList::key(orders()->topLevelItem(1)), QStringLiteral("501 ID"));
        QCOMPARE(orders()->topLevelItem(0)->checkState(0), Qt::Unchecked);
        QCOMPARE(orders()->topLevelItem(1)->checkState(0), Qt::Checked);
        // Column 2 holds the partner's name and column 3 its id as text.
        QCOMPARE(orders()->topLevelItem(1)->text(2), PartnerName);
        QCOMPARE(orders()->topLevelItem(1)->text(3), QString::number(Partner));
        QVERIFY(!orders()->topLevelItem(0)->icon(0).isNull());
        QVERIFY(!partners()->topLevelItem(0)->icon(0).isNull());

        // Typing drops the id term; the quote is doubled.
        control<QLineEdit>(QStringLiteral("txtFields"))->setText(QStringLiteral("O'N"));
        // Editing the box resets its tag to "0", so the search no longer filters by the picked id.
        QCOMPARE(Tag::of(control<QLineEdit>(QStringLiteral("txtFields"))), QStringLiteral("0"));
        portal_->clearRequests();
        control<QPushButton>(QStringLiteral("Command1"))->click();
        orderReads = reads(table);
        QCOMPARE(orderReads.size(), 1);
        // Removes the "_id=2" term and puts the typed text in the like term, doubling its quote:
        // for purchase, " and gosh_id=2 and gosh like '%华文%'" becomes " and gosh like '%O''N%'".
        QString typed = condition;
        typed.replace(QRegularExpression(QStringLiteral(" and \\w+_id=2 and (\\w+) like '%华文%'")),
                      QStringLiteral(" and \\1 like '%O''N%'"));
        // Proves the pattern matched; otherwise the expected value would silently stay the
        // id-based condition.
        QVERIFY(typed != condition);
        QCOMPARE(orderReads.at(0).value(u"STOTHER").value_or(QString()), typed);
        // No seeded partner name contains O'N, so the search lists nothing.
        QCOMPARE(orders()->topLevelItemCount(), 0);
    }

    // The seeded orders of firm 2 over the first half of 2003, newest first.
    void seededOrdersNewestFirst_data() {
        // These rows come from the emulator's own data, not from seed(); the purchase window finds
        // no orders and no partners for firm 2.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("partnerCount");
        QTest::newRow("purchase") << "FrmQueryGH_JH" << QStringList{} << 0;
        QTest::newRow("sales") << "FrmQueryGH_XS" << QStringList{"9005 ID", "9003 ID", "9001 ID"}
                               << 2;
        QTest::newRow("consumer") << "FrmQueryDH_XS" << QStringList{"9103 ID", "9102 ID", "9101 ID"}
                                  << 2;
    }
    void seededOrdersNewestFirst() {
        QFETCH(QString, name);
        QFETCH(QStringList, keys);
        QFETCH(int, partnerCount);
        // Firm 2's orders, read by its own session.
        QVERIFY(portal_->logInClient(QStringLiteral("10002"), QStringLiteral("test456")));
        // The window takes the own firm from the test session, so the search runs for firm 2
        // instead of the demo firm.
        testSession().OwnFirmId = 2;
        window_ = name;
        QVERIFY(Forms::load(window_));
        control<QDateEdit>(QStringLiteral("DTPickerFrom"))->setDate(QDate(2003, 1, 1));
        control<QDateEdit>(QStringLiteral("DTPickerTo"))->setDate(QDate(2003, 6, 30));
        control<QPushButton>(QStringLiteral("Command1"))->click();
        QStringList listed;
        for (int i = 0; i < orders()->topLevelItemCount(); ++i)
            listed << KeyedList::key(orders()->topLevelItem(i));
        QCOMPARE(listed, keys);
        control<QAbstractButton>(QStringLiteral("Command2"))->click();
        QCOMPARE(partners()->topLevelItemCount(), partnerCount);
    }

    // Expected visible entries of mnuGetx in menu order; only the purchase window offers a new
    // order, and the consumer window has no messenger entry.
    void pressHandsOverAndListsPartnerOrders_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("consumer");
        QTest::addColumn<QStringList>("popupItems");
        QTest::newRow("purchase") << "FrmQueryGH_JH" << false
                                  << QStringList{"mnuGOHU_JH", "mnuListGOHU", "mnuDetailGOHU",
                                                 "mnuPeer"};
        QTest::newRow("sales") << "FrmQueryGH_XS" << false
                               << QStringList{"mnuListGOHU", "mnuDetailGOHU", "mnuPeer"};
        QTest::newRow("consumer") << "FrmQueryDH_XS" << true
                                  << QStringList{"mnuListDIHU", "mnuDetailDIHU"};
    }
    void pressHandsOverAndListsPartnerOrders() {
        QFETCH(QString, name);
        QFETCH(bool, consumer);
        QFETCH(QStringList, popupItems);
        window_ = name;
        seed();
        QVERIFY(Forms::load(window_));
        auto *menu = control<QMenu>(QStringLiteral("mnuGetx"));
        QStringList visible;
        // Separators and hidden actions are left out, so only the entries the user can see are
        // compared.
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && a->isVisible()) visible << a->objectName();
        QCOMPARE(visible, popupItems);

        pickPartner();
        // The partner's orders whatever the dates and the box say.
        control<QLineEdit>(QStringLiteral("txtFields"))->setText(QStringLiteral("nobody"));
        portal_->clearRequests();
        QTreeWidgetItem *partnerRow = partners()->topLevelItem(0);
        QTest::mouseDClick(partners()->viewport(), Qt::LeftButton, {},
                           partners()->visualItemRect(partnerRow).center());
        // All three orders, newest first, so the April order 503 comes last.
        QCOMPARE(orders()->topLevelItemCount(), 3);
        QCOMPARE(KeyedList::key(orders()->topLevelItem(2)), QStringLiteral("503 ID"));

        // A press on an order selects it and its partner; a non-numeric
        // partner cell selects partner 0.
        QTreeWidgetItem *row = orders()->topLevelItem(1);
        press(orders(), row, Qt::LeftButton);
        QCOMPARE(window()->selectedOrderId(), 501);
        // "查看订单明细" opens that order, with its partner, in the kind's order window.
        window()->mnuDetail_Click();
        // Consumer orders open in FrmDIHU_XS, purchase orders in FrmGOHU_JH and sales orders in
        // FrmGOHU_XS.
        const QString orderWindow = consumer                   ? QStringLiteral("FrmDIHU_XS")
                                    : name == u"FrmQueryGH_JH" ? QStringLiteral("FrmGOHU_JH")
                                                               : QStringLiteral("FrmGOHU_XS");
        auto *order = Forms::get<OrderWindow>(orderWindow);
        QVERIFY(order);
        QCOMPARE(order->openedOrderId(), 501);
        QCOMPARE(order->partner().id, Partner);
        QCOMPARE(order->partner().name, PartnerName);
        // "发送消息" calls that partner.
        if (popupItems.contains(QStringLiteral("mnuPeer"))) {
            control<QAction>(QStringLiteral("mnuPeer"))->trigger();
            // dynamic_cast yields null when frmPeer is missing or is not a PartnerMessenger, which
            // fails the next check.
            auto *peer = dynamic_cast<PartnerMessenger *>(Forms::get(QStringLiteral("frmPeer")));
            QVERIFY(peer);
            QCOMPARE(peer->partner(), Partner);
        }
        // With column 3 made non-numeric, the next press gives partner id 0 but still takes the
        // name from column 2.
        row->setText(3, QStringLiteral("x"));
        press(orders(), row, Qt::LeftButton);
        QCOMPARE(window()->selectedPartner().id, 0);
        QCOMPARE(window()->selectedPartner().name, PartnerName);
    }

    // Sizes are given in twips and converted to pixels; checks that the left pane's controls
    // follow its width and that a splitter drag widens it.
    void leftPaneControlsFollowItsWidth() {
        window_ = QStringLiteral("FrmQueryGH_XS");
        QVERIFY(Forms::load(window_));
        for (int width : {9570, 12000}) {
            window()->resize(Twips::toPx(width), Twips::toPx(6885));
            // Form_Resize is called explicitly after resize() so the pane lays out its controls
            // before they are measured.
            window()->splitPane()->Form_Resize();
            // Each control spans the pane width less 100 twips; Command2 sits 285 twips left of
            // that edge. A 2130-twip pane gives 2030-twip controls and Command2 at x 1745.
            const int inner = window()->splitPane()->leftWidth() - 100;
            for (const char *name : {"DTPickerFrom", "DTPickerTo", "txtFields", "ListView2"})
                QCOMPARE(control<QWidget>(QString::fromLatin1(name))->width(), Twips::toPx(inner));
            QCOMPARE(control<QWidget>(QStringLiteral("Command2"))->x(), Twips::toPx(inner - 285));
            QVERIFY(partners()->height() > 0);
            const QWidget *page = partners()->parentWidget();
            // The partner list must end inside its parent page, not below it.
            QVERIFY(partners()->geometry().bottom() <= page->height());
        }
        // A drag of the bar widens the pane and what is inside it.
        SplitPane *split = window()->splitPane();
        // Down, move and up are sent in that order; afterwards the pane must be wider than 2130
        // twips, and txtFields must follow the new width.
        split->Splitter_MouseDown(1, 0);
        split->Splitter_MouseMove(1000);
        split->Splitter_MouseUp(1000);
        QVERIFY(split->leftWidth() > 2130);
        QCOMPARE(control<QWidget>(QStringLiteral("txtFields"))->width(),
                 Twips::toPx(split->leftWidth() - 100));
    }

    // The labels show their whole text; the order list's columns fit its
    // width when the window opens, after a search and after a resize, so
    // that nothing needs sideways scrolling; a cut partner shows whole in
    // its tool tip.
    void labelsAndColumnsFit_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("purchase") << "FrmQueryGH_JH";
        QTest::newRow("sales") << "FrmQueryGH_XS";
        QTest::newRow("consumer") << "FrmQueryDH_XS";
    }
    void labelsAndColumnsFit() {
        QFETCH(QString, name);
        window_ = name;
        seed();
        // A long name forces truncation. All three name columns get it, so whichever table the
        // window reads shows it for order 501.
        const QString longName = QStringLiteral("BookWorld 音像城有限公司华东地区图书音像批发中心");
        for (const char *table : {"gohu SET gosh", "gohu SET kehu", "dihu SET yhxx"})
            QVERIFY(portal_->exec(
                QStringLiteral("UPDATE %1 = ? WHERE id = 501").arg(QString::fromLatin1(table)),
                {longName}));
        QVERIFY(Forms::load(window_));
        for (const char *label : {"Label1", "Label7", "Label12"}) {
            const auto *l = control<QLabel>(QString::fromLatin1(label));
            // Each label is at least as large as its size hint, so no text is clipped.
            QVERIFY2(l->width() >= l->sizeHint().width(), label);
            QVERIFY2(l->height() >= l->sizeHint().height(), label);
        }
        // Visible columns must sum to the viewport width, within 2 px, with no horizontal scroll
        // range. Pending events run first so layout is current.
        const auto fits = [this](const char *when) {
            QCoreApplication::processEvents();
            for (QTreeWidget *list : {orders(), partners()}) {
                int sum = 0;
                for (int c = 0; c < list->columnCount(); ++c)
                    if (!list->isColumnHidden(c)) sum += list->columnWidth(c);
                QVERIFY2(sum <= list->viewport()->width(), when);
                QVERIFY2(sum >= list->viewport()->width() - 2, when);
                QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
            }
            // The date column shows its whole text.
            QVERIFY2(orders()->columnWidth(1) >= orders()->header()->sectionSizeHint(1), when);
            QVERIFY2(orders()->columnWidth(2) > 0, when);
        };
        fits("opened");
        control<QDateEdit>(QStringLiteral("DTPickerFrom"))->setDate(QDate(2003, 4, 1));
        control<QDateEdit>(QStringLiteral("DTPickerTo"))->setDate(QDate(2003, 5, 31));
        control<QPushButton>(QStringLiteral("Command1"))->click();
        // April through May takes in all three seeded orders.
        QCOMPARE(orders()->topLevelItemCount(), 3);
        fits("searched");
        // The cast reaches the public QAbstractItemView declaration of sizeHintForColumn; virtual
        // dispatch still calls the tree view's own version.
        QVERIFY(orders()->columnWidth(1) >=
                static_cast<const QAbstractItemView *>(orders())->sizeHintForColumn(1));
        QTreeWidgetItem *row = KeyedList::find(orders(), QStringLiteral("501 ID"));
        QVERIFY(row);
        QCOMPARE(row->text(2), longName);
        // The full name is kept in the tool tip even when the cell is cut.
        QCOMPARE(row->toolTip(2), longName);
        // The columns are checked after widening and again after narrowing the window.
        for (int width : {12000, 7000}) {
            window()->resize(Twips::toPx(width), Twips::toPx(6885));
            window()->splitPane()->Form_Resize();
            fits(width == 12000 ? "widened" : "narrowed");
        }
    }

    void offlineOnlyThePartnerPickWorks() {
        window_ = QStringLiteral("FrmQueryGH_JH");
        seed();
        QVERIFY(Forms::load(window_));
        pickPartner();
        // Lists all of the partner's orders while still online, so the offline steps start with
        // three rows.
        window()->mnuList_Click();
        QCOMPARE(orders()->topLevelItemCount(), 3);
        // A portal off this machine, with no connection up.
        Config::WebRoot = QStringLiteral("HTTP://192.0.2.1/");
        OnlineClient::goOffline();
        portal_->clearRequests();
        control<QPushButton>(QStringLiteral("Command1"))->click();
        QCOMPARE(orders()->topLevelItemCount(), 3); // not cleared, nothing asked
        // No GOHU read reached the emulator.
        QVERIFY(reads(QStringLiteral("GOHU")).isEmpty());
        // A left click on a partner still copies it; a right click pops nothing up.
        control<QLineEdit>(QStringLiteral("txtFields"))->clear();
        press(partners(), partners()->topLevelItem(0), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(QStringLiteral("txtFields"))->text(), PartnerName);
        // A right click on an order row while offline leaves the popup hidden.
        press(orders(), orders()->topLevelItem(0), Qt::RightButton);
        QVERIFY(!control<QMenu>(QStringLiteral("mnuGetx"))->isVisible());
        // The purchase window's partner button checks the connection first.
        control<QAbstractButton>(QStringLiteral("Command2"))->click();
        // The list keeps the one row from the earlier pick.
        QCOMPARE(partners()->topLevelItemCount(), 1);
        // "退出" does nothing.
        control<QAction>(QStringLiteral("Exit"))->trigger();
        // The window is still loaded after "退出".
        QVERIFY(Forms::isLoaded(window_));
    }

    void popupOverOrderAndPartnerRows() {
        window_ = QStringLiteral("FrmQueryGH_JH");
        seed();
        QVERIFY(Forms::load(window_));
        pickPartner();
        auto *menu = control<QMenu>(QStringLiteral("mnuGetx"));
        // Shorthand for the popup's actions, looked up by name under the window.
        const auto item = [this](const char *name) {
            return control<QAction>(QString::fromLatin1(name));
        };
        // Over a partner row: the list of its orders, no details.
        press(partners(), partners()->topLevelItem(0), Qt::RightButton);
        QVERIFY(menu->isVisible());
        QVERIFY(item("mnuListGOHU")->isEnabled());
        QVERIFY(!item("mnuDetailGOHU")->isEnabled());
        QVERIFY(item("mnuGOHU_JH")->isEnabled());
        // The menu is hidden after each check so the next isVisible reflects only the next press.
        menu->hide();
        // Over an order row: its details, no list.
        window()->mnuList_Click();
        press(orders(), orders()->topLevelItem(0), Qt::RightButton);
        QVERIFY(menu->isVisible());
        QVERIFY(!item("mnuListGOHU")->isEnabled());
        QVERIFY(item("mnuDetailGOHU")->isEnabled());
        menu->hide();
        // An empty spot pops nothing up.
        QTest::mouseClick(orders()->viewport(), Qt::RightButton, {},
                          QPoint(5, orders()->viewport()->height() - 3));
        QVERIFY(!menu->isVisible());
        // "添加新订单" starts a new purchase order with the pressed row's supplier.
        press(orders(), orders()->topLevelItem(0), Qt::LeftButton);
        item("mnuGOHU_JH")->trigger();
        auto *order = Forms::get<OrderWindow>(QStringLiteral("FrmGOHU_JH"));
        QVERIFY(order && order->isVisible());
        // Id 0 means a new, unsaved order; its supplier box carries the bare id "2" as its tag,
        // not the list key "2 ID".
        QCOMPARE(order->openedOrderId(), 0);
        QCOMPARE(order->findChild<QLineEdit *>(QStringLiteral("txtFields_2"))->text(), PartnerName);
        QCOMPARE(Tag::of(order->findChild<QLineEdit *>(QStringLiteral("txtFields_2"))),
                 QString::number(Partner));
    }

    // Only the gohu windows are covered; the consumer window has no row here.
    void doubleClickOpensTheOrder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("orderWindow");
        QTest::newRow("purchase") << "FrmQueryGH_JH"
                                  << "FrmGOHU_JH";
        QTest::newRow("sales") << "FrmQueryGH_XS"
                               << "FrmGOHU_XS";
    }
    void doubleClickOpensTheOrder() {
        QFETCH(QString, name);
        QFETCH(QString, orderWindow);
        window_ = name;
        seed();
        QVERIFY(Forms::load(window_));
        pickPartner();
        window()->mnuList_Click();
        QTreeWidgetItem *row = orders()->topLevelItem(0);
        QVERIFY(row);
        // A double click starts with the press of its first click.
        press(orders(), row, Qt::LeftButton);
        QTest::mouseDClick(orders()->viewport(), Qt::LeftButton, {},
                           orders()->visualItemRect(row).center());
        auto *order = Forms::get<OrderWindow>(orderWindow);
        QVERIFY(order);
        // The top row is 502, the newest of the partner's orders.
        QCOMPARE(order->openedOrderId(), 502);
        QVERIFY(order->isVisible());
        // The order window shows the order number the seed gave it, with the G- or D- prefix for
        // its table.
        QCOMPARE(order->findChild<QLineEdit *>(QStringLiteral("txtFields_1"))->text(),
                 orderWindow == u"FrmDIHU_XS" ? QStringLiteral("D-502") : QStringLiteral("G-502"));
    }
};

QTEST_MAIN(TstOrderQuery)
#include "tst_orderquery.moc"
