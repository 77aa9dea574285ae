// The goods search window against the portal emulator: the category tree,
// the goods, firm and brand searches with their exact conditions, paging,
// sorting, the right-click hand-over and its pop-up menu (detail windows,
// listings, a new purchase order), and odd or failed answers.
#include "app/mdifrmmain.h"
#include "base/config.h"
#include "base/gbk.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "emulatorfixture.h"
#include "httptestserver.h"
#include "lookup/frmselect.h"
#include "lookup/goodslist.h"
#include "modalanswer.h"
#include "onlineclient.h"
#include "orders/orderwindow.h"
#include "pickertest.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/twips.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "ui/keyedlist.h"
#include "ui/pagedlist.h"
#include "ui/splitpane.h"
#include "ui/tag.h"

#include <QAction>
#include <QDate>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {
// The order in which the lists sort texts: the collation of the program's
// (Chinese) locale.
void sortAsShown(QStringList &texts) {
    // std::sort doesn't keep equal texts in any order, which is harmless because equal texts
    // compare equal in QCOMPARE.
    std::sort(texts.begin(), texts.end(),
              [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
}
using PickerTest::keys;
using PickerTest::sent;
// GoodsPage answers one page of goods; CountPage is asked with the same condition and page size,
// but without fields or order, and gives the page count.
const QString GoodsPage = QStringLiteral("_vti_product/_vti_detail_onepage.asp");
const QString CountPage = QStringLiteral("_vti_product/_vti_detail_page.asp");
// Field order fixes the row layout: the id becomes the row's key, and the rest fill columns 0 to 7
// (number, name, price, discount, firm, brand, firm id, brand id).
const QString GoodsFields = QStringLiteral("id,ximu_no,ximu,jigex,zhko,qiye,chye,qiye_id,chye_id,");

QStringList texts(const QTreeWidget *list, int column) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}
void press(QTreeWidget *list, QTreeWidgetItem *item, Qt::MouseButton button = Qt::LeftButton) {
    // Scrolling first puts the item inside the viewport, so the centre of its rectangle is a point
    // the click can hit.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), button, {}, list->visualItemRect(item).center());
}
QTreeWidgetItem *node(QTreeWidget *tree, const QString &text) {
    // MatchRecursive searches every level of the tree; the first match is returned and null when
    // there is none.
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}
QString stother(const RequestLogEntry &e) {
    // A request without STOTHER gives an empty string, so comparisons never touch an empty
    // optional.
    return e.value(u"STOTHER").value_or(QString());
}
} // namespace

// Each test function gets a fresh FrmSelect on an emulator seeded once. Page size 12 and trade 3
// are set before each test, and they show up in the sent parameters as STPAGESIZE 12 and
// HAYE_ID=3.
class TestGoodsSearch : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;

    // Loading the window asks for the first category level; clearing the log after the load leaves
    // only the requests caused by the test's own clicks.
    FrmSelect *open() {
        auto *w = qobject_cast<FrmSelect *>(Forms::load("FrmSelect"));
        portal_->clearRequests();
        return w;
    }
    // The ids the store gives for a published-goods condition, in the
    // portal's order, one page.
    QStringList storeIds(const QString &where, const QVariantList &binds, int limit = 12,
                         int offset = 0) {
        // Builds the keys in the same "<id> ID" form the rows carry, ordered by NOTH,ID as sent in
        // STORDER. For example, limit 12 and offset 12 give the second page. The where text is
        // pasted into the SQL, and its values come from binds.
        QStringList out;
        for (const auto &row : portal_->rows(
                 "SELECT id FROM ximu WHERE noth = 1 AND " + where + " ORDER BY noth, id LIMIT " +
                     QString::number(limit) + " OFFSET " + QString::number(offset),
                 binds))
            out << row.at(0).toString() + " ID";
        return out;
    }
    // Searches firms by name and left-clicks the first firm found, which lists that firm's goods
    // in ListView1 (condition NOTH=TRUE AND QIYE_ID=...).
    void listFirm(FrmSelect *w, const QString &name) {
        w->TxtField2.at(0)->setText(name);
        w->Command2->click();
        QVERIFY(w->ListView2->topLevelItemCount() > 0);
        press(w->ListView2, w->ListView2->topLevelItem(0));
    }

private slots:
    // Runs once. It adds category 100 with no subcategories, goods 901 and 902 with a quote,
    // percent sign and underscore in their names, and goods 903 to 906 whose prices are stored as
    // text.
    void initTestCase() {
        TestEnv::init();
        portal_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
        // A first-level category without subcategories, and goods whose
        // names hold a quote, a percent sign and an underscore.
        portal_->exec("INSERT INTO lebi (id, lebi, p_id, haye_id) VALUES (100, '空类别', 0, 3)");
        portal_->exec("INSERT INTO ximu (id, qiye_id, qiye, chye_id, chye, ximu_no, ximu, noth, "
                      "lebi, shxi) VALUES (901, 3, 'O''Reilly', 2, '蓝天', 'OB-1', 'O''Brien 传', "
                      "1, '传记', '作者9,'), (902, 3, 'O''Reilly', 2, '蓝天', 'OB-2', "
                      "'50%_off 特价', 1, '传记', '作者9,')");
        // Prices whose text order is not their number order.
        portal_->exec("INSERT INTO ximu (id, qiye_id, qiye, ximu, jigex, noth) VALUES "
                      "(903, 4, '价社', '价序百', '100', 1), (904, 4, '价社', '价序九', '9.5', 1), "
                      "(905, 4, '价社', '价序十二', '12', 1), "
                      "(906, 4, '价社', '价序八', '8.25', 1)");
    }
    // The own firm set here is what a new purchase order puts in its third box in
    // popUpStartsANewPurchaseOrder.
    void init() {
        TestEnv::resetState();
        OnlineClient::connect(*portal_);
        Config::PageSize = 12;
        testSession().OwnTradeId = 3;
        testSession().OwnTradeName = QStringLiteral("图书出版");
        testSession().OwnFirmId = EmulatorFixture::DemoId;
        testSession().OwnFirmName = QStringLiteral("凯瑞达演示书店");
        portal_->clearRequests();
    }
    void cleanup() {
        // Pending modal answers are dropped before the forms unload, so an answer one test
        // registered can't act on a window of the next test.
        ModalAnswer::cancelAll();
        TestEnv::unloadForms();
    }

    // Goes through the main menu instead of open(), so the single category request made at loading
    // is counted here.
    void menuOpensItWithTheFirstCategoryLevel() {
        MDIFrmMAIN main;
        main.show();
        main.menuItem("mnuSelect")->trigger();
        auto *w = Forms::get<FrmSelect>("FrmSelect");
        QVERIFY(w);
        QVERIFY(w->frame()->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("商品检索"));
        QVERIFY(
            main.mdiArea()->subWindowList().contains(qobject_cast<QMdiSubWindow *>(w->frame())));
        QCOMPARE(w->TreeView1->topLevelItemCount(), 1);
        QTreeWidgetItem *root = w->TreeView1->topLevelItem(0);
        QCOMPARE(root->text(0), session().OwnTradeName);
        QVERIFY(root->isExpanded());
        QStringList expected;
        for (const auto &row :
             portal_->rows("SELECT lebi FROM lebi WHERE p_id = 0 AND haye_id = 3 ORDER BY lebi"))
            expected << row.at(0).toString();
        QStringList shown;
        for (int i = 0; i < root->childCount(); ++i)
            shown << root->child(i)->text(0);
        // The store's ORDER BY is not the lists' collation, so the expected names are sorted the
        // way the tree shows them.
        sortAsShown(expected);
        QCOMPARE(shown, expected);
        const auto requests = portal_->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(sent(requests.first()), (QStringList{"STABLE", "LEBI", "STRDATA", "id,lebi,",
                                                      "STOTHER", "P_ID=0 AND HAYE_ID=3"}));
        // No goods are listed yet, so the load-more button stays hidden.
        QVERIFY(!w->pages->button()->isVisible());
        // The item again while it is open: nothing new.
        main.menuItem("mnuSelect")->trigger();
        QCOMPARE(Forms::get<FrmSelect>("FrmSelect"), w);
        // Triggering the item again only brings back the loaded window; the request count stays at
        // 1.
        QCOMPARE(portal_->requests().size(), 1);
    }

    // Pressing a first-level category sends three requests: its subcategories, page 1 of its
    // goods, and the page count, with the same condition in both goods requests.
    void categoryPressesListGoods() {
        FrmSelect *w = open();
        QTreeWidgetItem *first = node(w->TreeView1, "社会科学");
        QVERIFY(first);
        const QString id = QString::number(KeyedList::idOf(KeyedList::key(first)));
        press(w->TreeView1, first);
        auto requests = portal_->requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(sent(requests.at(0)), (QStringList{"STABLE", "LEBI", "STRDATA", "id,lebi,",
                                                    "STOTHER", "P_ID=" + id + " AND HAYE_ID=3"}));
        // The category listing writes the condition in upper case; the typed searches below write
        // it in lower case.
        const QString condition = "NOTH=TRUE AND LEBI_ID=" + id;
        QCOMPARE(requests.at(1).page, GoodsPage);
        QCOMPARE(sent(requests.at(1)),
                 (QStringList{"STABLE", "XIMU", "STRDATA", GoodsFields, "STOTHER", condition,
                              "STPAGE", "1", "STPAGESIZE", "12", "STORDER", "NOTH,ID"}));
        QCOMPARE(requests.at(2).page, CountPage);
        QCOMPARE(sent(requests.at(2)),
                 (QStringList{"STABLE", "XIMU", "STOTHER", condition, "STPAGESIZE", "12"}));
        QVERIFY(first->childCount() > 0);
        QVERIFY(first->isExpanded());

        // A category with children is not asked again; a second-level one
        // lists its goods at once.
        portal_->clearRequests();
        press(w->TreeView1, first);
        QCOMPARE(portal_->requestsTo("_vti_login/_vti_detail_field_s.asp").size(), 0);
        QTreeWidgetItem *second = node(w->TreeView1, "文学");
        QVERIFY(second);
        portal_->clearRequests();
        press(w->TreeView1, second);
        requests = portal_->requests();
        QCOMPARE(requests.size(), 2);
        const qint64 literature = KeyedList::idOf(KeyedList::key(second));
        QCOMPARE(stother(requests.at(0)), "NOTH=TRUE AND LEBI_ID=" + QString::number(literature));
        // The listed keys must match the store's first page for that category, in store order.
        QCOMPARE(keys(w->ListView1), storeIds("lebi_id = ?", {literature}));
        // Columns: number, name, price, discount, firm, brand, the two ids.
        QTreeWidgetItem *row = w->ListView1->topLevelItem(0);
        const auto cells = portal_->rows(
            "SELECT ximu_no, ximu, qiye, chye, qiye_id, chye_id FROM ximu WHERE id = ?",
            {KeyedList::idOf(KeyedList::key(row))});
        // Columns 2 and 3 (price, discount) are not compared here; the other six cells are
        // compared against the store.
        QCOMPARE(row->text(0), cells.at(0).at(0).toString());
        QCOMPARE(row->text(1), cells.at(0).at(1).toString());
        QCOMPARE(row->text(4), cells.at(0).at(2).toString());
        QCOMPARE(row->text(5), cells.at(0).at(3).toString());
        QCOMPARE(row->text(6), cells.at(0).at(4).toString());
        QCOMPARE(row->text(7), cells.at(0).at(5).toString());
        QVERIFY(w->ListView1->isColumnHidden(6));
        QVERIFY(w->ListView1->isColumnHidden(7));

        // The root does nothing; a category without children asks each time.
        portal_->clearRequests();
        // The root is the trade itself, and pressing it sends nothing.
        press(w->TreeView1, w->TreeView1->topLevelItem(0));
        QVERIFY(portal_->requests().isEmpty());
        QTreeWidgetItem *empty = node(w->TreeView1, "空类别");
        QVERIFY(empty);
        press(w->TreeView1, empty);
        press(w->TreeView1, empty);
        int asked = 0;
        for (const auto &r : portal_->requests())
            asked += stother(r) == "P_ID=100 AND HAYE_ID=3";
        QCOMPARE(asked, 2);
        // Category 100 has no goods, so listing it leaves the goods list empty in place of the
        // earlier literature rows.
        QCOMPARE(w->ListView1->topLevelItemCount(), 0);
    }

    void goodsSearchConditions_data() {
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("found");
        // The rows cover a plain name, a doubled single quote, % and _ passed unchanged, all three
        // boxes joined with "and", and empty boxes left out. An empty "found" skips the row check.
        QTest::newRow("name") << QStringList{"红楼", "", ""} << "noth=true and ximu like '%红楼%'"
                              << "红楼梦";
        QTest::newRow("quote doubled")
            << QStringList{"O'Brien", "", ""} << "noth=true and ximu like '%O''Brien%'"
            << "O'Brien 传";
        QTest::newRow("percent and underscore as typed")
            << QStringList{"50%_off", "", ""} << "noth=true and ximu like '%50%_off%'"
            << "50%_off 特价";
        QTest::newRow("all three")
            << QStringList{"传", "传记", "作者9"}
            << "noth=true and ximu like '%传%' and lebi like '%传记%' and shxi like '%作者9%'"
            << "O'Brien 传";
        QTest::newRow("category and attributes, blanks kept")
            << QStringList{"", " 文学", "作者1,"}
            << "noth=true and lebi like '% 文学%' and shxi like '%作者1,%'"
            << "";
        // A 500-character entry is sent whole inside the condition.
        QTest::newRow("500 characters") << QStringList{QString(500, u'书'), "", ""}
                                        << "noth=true and ximu like '%" + QString(500, u'书') + "%'"
                                        << "";
    }
    void goodsSearchConditions() {
        QFETCH(QStringList, boxes);
        QFETCH(QString, condition);
        QFETCH(QString, found);
        FrmSelect *w = open();
        // Comparing the store's row count before and after shows the search writes nothing.
        const qint64 before = portal_->countRows("ximu");
        for (int k = 0; k < 3; ++k)
            w->TxtField1.at(k)->setText(boxes.at(k));
        w->Command1->click();
        const auto pages = portal_->requestsTo(GoodsPage);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(stother(pages.first()), condition);
        QCOMPARE(portal_->requestsTo(CountPage).size(), 1);
        QCOMPARE(stother(portal_->requestsTo(CountPage).first()), condition);
        if (!found.isEmpty()) QVERIFY(texts(w->ListView1, 1).contains(found));
        // The window keeps the exact condition it sent.
        QCOMPARE(w->condition(), condition);
        QCOMPARE(portal_->countRows("ximu"), before);
    }

    // Fills only the third box to get rows and the load-more button, then empties it and searches
    // again.
    void allBoxesEmptyClearsWithoutRequest() {
        FrmSelect *w = open();
        w->TxtField1.at(2)->setText("作者");
        w->Command1->click();
        QVERIFY(w->ListView1->topLevelItemCount() > 0);
        QVERIFY(w->pages->button()->isVisible());
        w->TxtField1.at(2)->clear();
        portal_->clearRequests();
        w->Command1->click();
        QCOMPARE(w->ListView1->topLevelItemCount(), 0);
        QVERIFY(portal_->requests().isEmpty());
        // No page of the earlier search can be appended to the empty list.
        QVERIFY(!w->pages->button()->isVisible());
    }

    // Tab 2 searches firms by name (qiye) and address (dizh); tab 3 searches brands by name (ximu)
    // and introduction (jish). An empty box is left out of the condition, and quotes are doubled.
    void firmAndBrandSearchConditions_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("condition");
        QTest::newRow("firm name") << 2 << "演示"
                                   << ""
                                   << "qiye like '%演示%'";
        QTest::newRow("firm address") << 2 << ""
                                      << "海淀"
                                      << "dizh like '%海淀%'";
        QTest::newRow("firm both") << 2 << "O'R"
                                   << "北京"
                                   << "qiye like '%O''R%' and dizh like '%北京%'";
        QTest::newRow("brand name") << 3 << "红星"
                                    << ""
                                    << "ximu like '%红星%'";
        QTest::newRow("brand introduction") << 3 << ""
                                            << "九十年代"
                                            << "jish like '%九十年代%'";
        QTest::newRow("brand both") << 3 << "Tom's"
                                    << "品牌"
                                    << "ximu like '%Tom''s%' and jish like '%品牌%'";
    }
    void firmAndBrandSearchConditions() {
        QFETCH(int, tab);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, condition);
        FrmSelect *w = open();
        // A reference to the tab's box list, so the two setText calls fill that tab's two boxes.
        const auto &boxes = tab == 2 ? w->TxtField2 : w->TxtField3;
        QTreeWidget *list = tab == 2 ? w->ListView2 : w->ListView3;
        boxes.at(0)->setText(first);
        boxes.at(1)->setText(second);
        (tab == 2 ? w->Command2 : w->Command3)->click();
        const auto requests = portal_->requests();
        QCOMPARE(requests.size(), 1);
        if (tab == 2)
            QCOMPARE(sent(requests.first()),
                     (QStringList{"STABLE", "QYXX", "STRDATA", "id,qiye,", "STOTHER", condition}));
        else
            QCOMPARE(sent(requests.first()),
                     (QStringList{"STABLE", "mumu", "STRDATA", "id,ximu,", "STOTHER", condition}));
        // Firms are read through the login page and brands through the product page.
        QCOMPARE(requests.first().page,
                 tab == 2 ? QStringLiteral("_vti_login/_vti_detail_field_s.asp")
                          : QStringLiteral("_vti_product/_vti_detail_field_s.asp"));
        QVERIFY(list->topLevelItemCount() > 0);
        // Both boxes empty: the list is cleared, nothing is asked.
        boxes.at(0)->clear();
        boxes.at(1)->clear();
        portal_->clearRequests();
        (tab == 2 ? w->Command2 : w->Command3)->click();
        QCOMPARE(list->topLevelItemCount(), 0);
        QVERIFY(portal_->requests().isEmpty());
    }

    void firmGoodsPageByPage() {
        FrmSelect *w = open();
        listFirm(w, "凯瑞达演示");
        const qint64 published = portal_->countRows("ximu", "qiye_id = 1 AND noth = 1");
        // Ceiling division: for example, 30 published goods give (30 + 11) / 12 = 3 pages.
        const qint64 pageCount = (published + 11) / 12;
        QCOMPARE(pageCount, qint64(3)); // the seed gives the demo firm three pages
        QCOMPARE(stother(portal_->requestsTo(GoodsPage).first()),
                 QStringLiteral("NOTH=TRUE AND QIYE_ID=1"));
        QToolButton *more = w->pages->button();
        QCOMPARE(more->objectName(), QStringLiteral("Command5"));
        QStringList tips{more->toolTip()};
        QList<int> rows{w->ListView1->topLevelItemCount()};
        QVERIFY(more->isVisible());
        for (int i = 0; i < 2; ++i) {
            more->click();
            tips << more->toolTip();
            rows << w->ListView1->topLevelItemCount();
        }
        // The tool tip is the share of pages loaded, without rounding: 1/3 shows 33%, 2/3 shows
        // 66%, 3/3 shows 100%.
        QCOMPARE(tips, (QStringList{"33%", "66%", "100%"}));
        QCOMPARE(rows, (QList<int>{12, 24, int(published)}));
        // After three pages the rows equal every published goods of firm 1, in store order.
        QCOMPARE(keys(w->ListView1), storeIds("qiye_id = 1", {}, 100));
        // Each row remembers its page; the count was asked once.
        QCOMPARE(w->ListView1->topLevelItem(12)->data(0, Qt::UserRole + 2).toLongLong(), 2);
        // Loading further pages doesn't ask for the count again.
        QCOMPARE(portal_->requestsTo(CountPage).size(), 1);
        const int before = portal_->requests().size();
        // A click after the last page hides the button and sends no request.
        more->click();
        QVERIFY(!more->isVisible());
        QCOMPARE(portal_->requests().size(), before);
        // A listing of one page hides the button.
        w->TxtField3.at(0)->setText("红星");
        w->Command3->click();
        // Listing a brand's goods replaces the firm's; the brand has a single page, so the button
        // stays hidden.
        press(w->ListView3, w->ListView3->topLevelItem(0));
        QCOMPARE(stother(portal_->requestsTo(GoodsPage).last()),
                 "NOTH=TRUE AND CHYE_ID=" + QString::number(KeyedList::idOf(
                                                KeyedList::key(w->ListView3->topLevelItem(0)))));
        QVERIFY(!more->isVisible());
        // The firm and brand lists stay as they were.
        QVERIFY(w->ListView2->topLevelItemCount() > 0);
        QVERIFY(w->ListView3->topLevelItemCount() > 0);
    }

    // Each listed row shows the cells of its answer row, with the goods icon,
    // its key and its page. Its key takes no more room than its text (the
    // answer's cells share large blocks of text), and a value set later
    // replaces the row's own.
    void listedRowsShowTheirCells() {
        // The store query wraps each cell in ifnull, so a NULL cell compares as the empty text the
        // row shows.
        FrmSelect *w = open();
        listFirm(w, "凯瑞达演示");
        QTreeWidget *list = w->ListView1;
        QCOMPARE(list->topLevelItemCount(), 12);
        const auto stored = portal_->rows(
            "SELECT ifnull(ximu_no, ''), ifnull(ximu, ''), ifnull(qiye, ''), ifnull(chye, ''), "
            "ifnull(qiye_id, ''), ifnull(chye_id, ''), id FROM ximu WHERE noth = 1 AND "
            "qiye_id = 1 ORDER BY id LIMIT 12");
        QCOMPARE(stored.size(), 12);
        for (int i = 0; i < 12; ++i) {
            const QTreeWidgetItem *row = list->topLevelItem(i);
            const QVariantList &s = stored.at(i);
            QCOMPARE((QStringList{row->text(0), row->text(1), row->text(4), row->text(5),
                                  row->text(6), row->text(7)}),
                     (QStringList{s[0].toString(), s[1].toString(), s[2].toString(),
                                  s[3].toString(), s[4].toString(), s[5].toString()}));
            // Column 8 receives nothing from the answer row and stays empty.
            QVERIFY(row->text(8).isEmpty());
            QVERIFY(!row->icon(0).isNull());
            QCOMPARE(GoodsList::pageOf(row), qint64(1));
            const QString key = KeyedList::key(row);
            QCOMPARE(key, s[6].toString() + " ID");
            // A capacity within 16 of the size shows the key holds its own small buffer, not a
            // share of the answer's text.
            QVERIFY2(key.capacity() <= key.size() + 16,
                     qPrintable(QString::number(key.capacity())));
        }

        // Each setter below changes only its own part of row 3: the name changes while the price
        // stays, and the page, icon, key and an extra role each read back what was set.
        QTreeWidgetItem *row = list->topLevelItem(3);
        const QString price = row->text(2);
        row->setText(1, QStringLiteral("改过的名称"));
        row->setData(0, GoodsList::PageRole, 7);
        row->setIcon(0, QIcon());
        KeyedList::setKey(row, QStringLiteral("77 ID"));
        row->setData(0, Qt::UserRole + 9, QStringLiteral("另一值"));
        QCOMPARE(row->text(1), QStringLiteral("改过的名称"));
        // The model index for row 3, column 1 shows the new name, so the item and the model agree.
        QCOMPARE(list->model()->index(3, 1).data().toString(), QStringLiteral("改过的名称"));
        QCOMPARE(row->text(2), price);
        QCOMPARE(GoodsList::pageOf(row), qint64(7));
        QVERIFY(row->icon(0).isNull());
        QCOMPARE(KeyedList::key(row), QStringLiteral("77 ID"));
        QCOMPARE(row->data(0, Qt::UserRole + 9).toString(), QStringLiteral("另一值"));
    }

    void columnClicksSortByText() {
        FrmSelect *w = open();
        listFirm(w, "凯瑞达演示");
        QHeaderView *header = w->ListView1->header();
        // Clicks 5 px inside the section at half the header's height, which lands on that column's
        // header.
        auto clickColumn = [&](int c) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(c) + 5, header->height() / 2));
        };
        auto sortedTexts = [&](int c, bool ascending) {
            QStringList t = texts(w->ListView1, c);
            sortAsShown(t);
            if (!ascending) std::reverse(t.begin(), t.end());
            return t;
        };
        // The first click on a column sorts it ascending, a second click on the same column sorts
        // it descending, and a click on another column starts ascending again.
        clickColumn(2);
        QCOMPARE(texts(w->ListView1, 2), sortedTexts(2, true));
        clickColumn(2);
        QCOMPARE(texts(w->ListView1, 2), sortedTexts(2, false));
        clickColumn(1);
        QCOMPARE(texts(w->ListView1, 1), sortedTexts(1, true));
        // Pages loaded later join the order.
        w->pages->button()->click();
        QCOMPARE(w->ListView1->topLevelItemCount(), 24);
        QCOMPARE(texts(w->ListView1, 1), sortedTexts(1, true));
    }

    void rightClickHandsOverTheRow() {
        FrmSelect *w = open();
        listFirm(w, "BookWorld");
        QTreeWidgetItem *row = w->ListView1->topLevelItem(1);
        // A left click on a row takes nothing.
        press(w->ListView1, row);
        // Before any right-click the hand-over holds a default PartnerFirm and goods id 0.
        QCOMPARE(w->handedOver().firm, PartnerFirm());
        QCOMPARE(w->handedOver().goodsId, 0);
        QVERIFY(!w->mnuGetx->isVisible());
        press(w->ListView1, row, Qt::RightButton);
        const FrmSelect::RowHandOver taken = w->handedOver();
        // The firm name comes from column 4, its id from column 6, the brand id from column 7, and
        // the goods id from the row's key.
        QCOMPARE(taken.firm.name, row->text(4));
        QCOMPARE(taken.firm.id, row->text(6).toInt());
        QVERIFY(taken.firm.id > 0);
        QCOMPARE(taken.brandId, row->text(7).toInt());
        QCOMPARE(taken.goodsId, int(KeyedList::idOf(KeyedList::key(row))));
        QVERIFY(w->mnuGetx->isVisible());
        QStringList items;
        for (QAction *a : w->mnuGetx->actions())
            items << (a->isSeparator() ? a->objectName() : a->objectName() + ":" + a->text());
        QCOMPARE(items, (QStringList{"mnuXimux:商品详细内容", "mnuChyex:品牌详细内容",
                                     "mnuQiyex:企业详细内容", "mnuTemp1", "mnuXimuy:同名商品目录",
                                     "mnuChyey:同品牌商品", "mnuQiyey:同企业商品", "mnuTemp2",
                                     "mnuGOHU_JH:添加新订单"}));
        w->mnuGetx->hide();
        // A right-click on empty space does nothing.
        QTest::mouseClick(w->ListView1->viewport(), Qt::RightButton, {},
                          QPoint(10, w->ListView1->viewport()->height() - 3));
        QCOMPARE(w->handedOver().firm, taken.firm);
        QCOMPARE(w->handedOver().brandId, taken.brandId);
        QCOMPARE(w->handedOver().goodsId, taken.goodsId);
        QVERIFY(!w->mnuGetx->isVisible());
    }

    void popUpDetailWindows_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        // Goods name is column 1, brand column 5, firm column 4; each is the first value the
        // detail window shows.
        QTest::addColumn<int>("column"); // the row's cell the window shows first
        QTest::newRow("goods") << "mnuXimux"
                               << "frmGetXIMUX" << 1;
        QTest::newRow("brand") << "mnuChyex"
                               << "frmGetCYXXX" << 5;
        QTest::newRow("firm") << "mnuQiyex"
                              << "frmGetQYXXX" << 4;
    }
    void popUpDetailWindows() {
        QFETCH(QString, item);
        QFETCH(QString, window);
        QFETCH(int, column);
        FrmSelect *w = open();
        listFirm(w, "BookWorld");
        QTreeWidgetItem *row = w->ListView1->topLevelItem(2);
        const QString expected = row->text(column);
        press(w->ListView1, row, Qt::RightButton);
        w->mnuGetx->hide();
        // Two rounds: each one opens the window modally, reads the first value through the
        // registered answer, exits, and must find the window unloaded afterwards.
        for (int opening = 0; opening < 2; ++opening) {
            QString shown;
            bool answered = false;
            // The answer runs when the named window is shown modally. It reads row 0, column 1 and
            // then clicks exit, so trigger() returns; answered records that it ran.
            ModalAnswer::when(
                window,
                [&](QWidget *d) {
                    shown = d->findChild<QTreeWidget *>("ListView1")->topLevelItem(0)->text(1);
                    d->findChild<QPushButton *>("commandT")->click();
                },
                &answered);
            w->mnuGetx->findChild<QAction *>(item)->trigger();
            QVERIFY(answered);
            QCOMPARE(shown, expected);
            QVERIFY(!Forms::isLoaded(window));
        }
    }

    void popUpListings_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("condition");
        // These listings use exact equality in upper case, unlike the LIKE searches; the name
        // keeps its doubled quote. Goods 901 has brand 2 and firm 3.
        QTest::newRow("same name") << "mnuXimuy"
                                   << "O'Brien"
                                   << "NOTH=TRUE AND XIMU='O''Brien 传'";
        QTest::newRow("same brand") << "mnuChyey"
                                    << "O'Brien"
                                    << "NOTH=TRUE AND CHYE_ID=2";
        QTest::newRow("same firm") << "mnuQiyey"
                                   << "O'Brien"
                                   << "NOTH=TRUE AND QIYE_ID=3";
    }
    void popUpListings() {
        QFETCH(QString, item);
        QFETCH(QString, search);
        QFETCH(QString, condition);
        FrmSelect *w = open();
        w->TxtField1.at(0)->setText(search);
        w->Command1->click();
        // "O'Brien" matches only goods 901, so the menu is read from that single row.
        QCOMPARE(w->ListView1->topLevelItemCount(), 1);
        press(w->ListView1, w->ListView1->topLevelItem(0), Qt::RightButton);
        w->mnuGetx->hide();
        portal_->clearRequests();
        QAction *action = w->mnuGetx->findChild<QAction *>(item);
        action->trigger();
        const auto pages = portal_->requestsTo(GoodsPage);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(stother(pages.first()), condition);
        QVERIFY(w->ListView1->topLevelItemCount() > 0);
        // The listing cleared the row the menu came from: the item has no row
        // to read any more and asks nothing.
        portal_->clearRequests();
        action->trigger();
        QVERIFY(portal_->requests().isEmpty());
    }

    void popUpStartsANewPurchaseOrder() {
        FrmSelect *w = open();
        listFirm(w, "BookWorld");
        QTreeWidgetItem *row = w->ListView1->topLevelItem(0);
        const QString firm = row->text(4);
        const QString firmId = row->text(6);
        press(w->ListView1, row, Qt::RightButton);
        w->mnuGetx->hide();
        w->mnuGetx->findChild<QAction *>("mnuGOHU_JH")->trigger();
        auto *order = Forms::get<OrderWindow>("FrmGOHU_JH");
        QVERIFY(order);
        QCOMPARE(order->openedOrderId(), 0);
        QVERIFY(order->isVisible());
        QVERIFY(order->isWindow());
        QVERIFY(!order->isShownModal());
        QCOMPARE(order->windowTitle(), QStringLiteral("进货订货单"));
        auto box = [order](int k) {
            return order->findChild<QLineEdit *>("txtFields_" + QString::number(k));
        };
        const QDate today = QDate::currentDate();
        // Box 1 holds the new order number, tagged 0; arg() on int gives month and day without
        // leading zeros.
        QCOMPARE(Tag::of(box(1)), QStringLiteral("0"));
        QCOMPARE(box(1)->text(),
                 QString("G%1%2%3-").arg(today.year()).arg(today.month()).arg(today.day()));
        // Box 2 takes the supplier from the right-clicked row (its tag is the firm id, its text
        // the firm name); box 3 takes the member's own firm from the session.
        QCOMPARE(Tag::of(box(2)), firmId);
        QCOMPARE(box(2)->text(), firm);
        QCOMPARE(Tag::of(box(3)), QString::number(session().OwnFirmId));
        QCOMPARE(box(3)->text(), session().OwnFirmName);
        QCOMPARE(order->findChild<QDateEdit *>("DTPicker1")->date(), today);
        QCOMPARE(order->findChild<QDateEdit *>("DTPicker2")->date(), today);
        // A freshly filled order is not yet marked as changed.
        QVERIFY(!order->isDirty());

        // Another firm's row while the order is open: the order stays.
        w->TxtField1.at(0)->setText("O'Brien");
        w->Command1->click();
        press(w->ListView1, w->ListView1->topLevelItem(0), Qt::RightButton);
        w->mnuGetx->hide();
        w->mnuGetx->findChild<QAction *>("mnuGOHU_JH")->trigger();
        // The same order window comes back and keeps its first supplier, although the hand-over
        // now holds another firm.
        QCOMPARE(Forms::get<OrderWindow>("FrmGOHU_JH"), order);
        QCOMPARE(box(2)->text(), firm);
        QVERIFY(w->handedOver().firm.id != firmId.toInt());
        // The order's goods key lists its supplier's goods, not those of the
        // firm the search took since; "通知" calls its supplier too.
        portal_->clearRequests();
        bool picked = false;
        // The registered answer closes the goods picker at once; picked shows the picker really
        // opened.
        ModalAnswer::when(
            "frmGetXIMU",
            [](QWidget *picker) { picker->findChild<QPushButton *>("commandT")->click(); },
            &picked);
        order->findChild<QAction *>("Ximu")->trigger();
        QVERIFY(picked);
        const auto supplierPages = portal_->requestsTo(GoodsPage);
        QCOMPARE(supplierPages.size(), 1);
        // The picker lists the order's supplier, using its id in a lower-case condition.
        QCOMPARE(stother(supplierPages.first()), "noth=true and qiye_id=" + firmId);
        order->findChild<QAction *>("Call")->trigger();
        auto *peer = dynamic_cast<PartnerMessenger *>(Forms::get("frmPeer"));
        QVERIFY(peer);
        QCOMPARE(peer->partner(), firmId.toInt());
        // Closing the search leaves the order open.
        w->Toolbar1->actions().first()->trigger();
        QVERIFY(!Forms::isLoaded("FrmSelect"));
        QVERIFY(Forms::isLoaded("FrmGOHU_JH"));
    }

    // The message window calls only a member handed to it: opened from the
    // main menu after a right-click here, it looks nobody up.
    void messageWindowIgnoresTheSearchRow() {
        MDIFrmMAIN main;
        main.show();
        FrmSelect *w = open();
        listFirm(w, "BookWorld");
        press(w->ListView1, w->ListView1->topLevelItem(0), Qt::RightButton);
        w->mnuGetx->hide();
        QVERIFY(w->handedOver().firm.id > 0);
        portal_->clearRequests();
        main.menuItem("mnuPeer")->trigger();
        FormBase *peer = Forms::get("frmPeer");
        QVERIFY(peer);
        QTRY_VERIFY(peer->isActiveWindow());
        // The message window opens with partner 0 and sends no firm request.
        QCOMPARE(dynamic_cast<PartnerMessenger *>(peer)->partner(), 0);
        QVERIFY(portal_->requestsTo("_vti_login/_vti_detail_field_s.asp").isEmpty());
    }

    void oddAnswers() {
        // The first goods answer row has all nine cells and the second only three; the count page
        // answers a non-number; every other path gets status 500.
        HttpTestServer server([](const HttpTestRequest &r) {
            HttpTestResponse a;
            if (r.path().endsWith("_vti_detail_onepage.asp"))
                a.body = Gbk::encode(
                    "start_pos<table><tr><td>x1</td><td>N1</td><td>名</td><td>1</td><td>1</td>"
                    "<td>某企业</td><td>某品牌</td><td>abc</td><td></td></tr>"
                    "<tr><td>7</td><td>N2</td><td>名2</td></tr></table>");
            else if (r.path().endsWith("_vti_detail_page.asp"))
                a.body = Gbk::encode("start_pos<table><tr><td>many</td></tr></table>");
            else
                a.status = 500;
            return a;
        });
        FrmSelect *w = open();
        // The web root changes after the window has loaded its categories from the emulator, so
        // the tree still has children to press later.
        Config::WebRoot = server.baseUrl();
        w->TxtField1.at(0)->setText("名");
        w->Command1->click();
        // The whole row is listed, the short one that follows is not.
        QCOMPARE(w->ListView1->topLevelItemCount(), 1);
        // A count of "many" shows no load-more button.
        QVERIFY(!w->pages->button()->isVisible());
        press(w->ListView1, w->ListView1->topLevelItem(0), Qt::RightButton);
        w->mnuGetx->hide();
        QCOMPARE(w->handedOver().firm.name, QStringLiteral("某企业"));
        // Mapping the cells onto GoodsFields, the id "x1", firm id "abc" and empty brand id are
        // not numbers, and each is handed over as 0; the firm name comes from the text cell.
        QCOMPARE(w->handedOver().firm.id, 0);
        QCOMPARE(w->handedOver().brandId, 0);
        QCOMPARE(w->handedOver().goodsId, 0);

        // Failed requests: nothing listed, no crash.
        Config::WebRoot = "HTTP://127.0.0.1:1/";
        w->TxtField2.at(0)->setText("a");
        w->Command2->click();
        QCOMPARE(w->ListView2->topLevelItemCount(), 0);
        w->Command1->click();
        QCOMPARE(w->ListView1->topLevelItemCount(), 0);
        press(w->TreeView1, w->TreeView1->topLevelItem(0)->child(0));
        QCOMPARE(w->ListView1->topLevelItemCount(), 0);
    }

    // Prices of one, two and three digits: as texts "100" would come first.
    void priceColumnSortsAsNumbers() {
        FrmSelect *w = open();
        w->TxtField1.at(0)->setText("价序");
        w->Command1->click();
        QCOMPARE(w->ListView1->topLevelItemCount(), 4);
        // Reads the shown prices as numbers, so the comparisons below test numeric order.
        auto prices = [w] {
            QList<double> out;
            for (const QString &price : texts(w->ListView1, 2))
                out << price.toDouble();
            return out;
        };
        // The column-click handler is called directly, without a header click. Compared as text,
        // the order would be 100, 12, 8.25, 9.5.
        w->ListView1_ColumnClick(2);
        QCOMPARE(prices(), (QList<double>{8.25, 9.5, 12, 100}));
        w->ListView1_ColumnClick(2);
        QCOMPARE(prices(), (QList<double>{100, 12, 9.5, 8.25}));
        // After the descending sort the first row is the 100-price goods.
        QCOMPARE(texts(w->ListView1, 1).first(), QStringLiteral("价序百"));
    }

    // An empty list is never left without a word: the status bar says that
    // nothing was found, or that the portal could not be read; rows found
    // later clear it.
    void emptyResultsSaySo_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("said");
        QTest::newRow("goods") << 1 << "没有找到符合条件的商品";
        QTest::newRow("firms") << 2 << "没有找到符合条件的企业";
        QTest::newRow("brands") << 3 << "没有找到符合条件的品牌";
    }
    void emptyResultsSaySo() {
        QFETCH(int, tab);
        QFETCH(QString, said);
        FrmSelect *w = open();
        // Arrays indexed by tab - 1 pick the tab's name box, search button and list.
        const QList<QLineEdit *> boxes[] = {w->TxtField1, w->TxtField2, w->TxtField3};
        QPushButton *buttons[] = {w->Command1, w->Command2, w->Command3};
        QTreeWidget *lists[] = {w->ListView1, w->ListView2, w->ListView3};
        QLineEdit *name = boxes[tab - 1].at(0);
        QPushButton *search = buttons[tab - 1];
        QTreeWidget *list = lists[tab - 1];
        name->setText("无此名称");
        search->click();
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(w->StatusBar1->currentMessage(), said);
        name->setText(tab == 2 ? "凯瑞达" : tab == 3 ? "蓝天" : "红楼");
        search->click();
        QVERIFY(list->topLevelItemCount() > 0);
        // A search that finds rows clears the earlier message.
        QCOMPARE(w->StatusBar1->currentMessage(), QString());
        // Searching again against an unreachable root empties the list and shows the read-failure
        // message.
        Config::WebRoot = "HTTP://127.0.0.1:1/";
        search->click();
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("读取失败，请稍后重试"));
    }

    // Offline, every click that would read the portal says so in the status
    // bar and reads nothing.
    void offlineClicksSaySo_data() {
        QTest::addColumn<QString>("click");
        QTest::newRow("goods search") << "Command1";
        QTest::newRow("firm search") << "Command2";
        QTest::newRow("brand search") << "Command3";
        QTest::newRow("load more") << "Command5";
        QTest::newRow("category") << "TreeView1";
        QTest::newRow("goods row") << "ListView1";
        QTest::newRow("toolbar exit") << "Exit";
    }
    void offlineClicksSaySo() {
        QFETCH(QString, click);
        FrmSelect *w = open();
        // Lists a firm's goods first, so the load-more button and a goods row exist to click.
        listFirm(w, "凯瑞达演示");
        QVERIFY(w->pages->button()->isVisible());
        portal_->clearRequests();
        // The web root is moved off the emulator as well, so the empty request log shows that
        // nothing was sent.
        Config::WebRoot = "HTTP://192.0.2.1/";
        OnlineClient::goOffline();
        // Every box gets text, because a search with all boxes empty sends nothing anyway, and
        // that would hide what being offline does.
        for (QLineEdit *box : w->TxtField1 + w->TxtField2 + w->TxtField3)
            box->setText("红");
        const int rows = w->ListView1->topLevelItemCount();
        if (click == "TreeView1")
            press(w->TreeView1, w->TreeView1->topLevelItem(0)->child(0));
        else if (click == "ListView1")
            press(w->ListView1, w->ListView1->topLevelItem(0), Qt::RightButton);
        else if (click == "Exit")
            w->Toolbar1->actions().first()->trigger();
        else if (click == "Command5")
            w->pages->button()->click();
        else
            w->findChild<QPushButton *>(click)->click();
        // Even the toolbar exit leaves the window loaded while offline, and every click leaves the
        // rows and the menu as they were.
        QVERIFY(Forms::isLoaded("FrmSelect"));
        QVERIFY(!w->mnuGetx->isVisible());
        QCOMPARE(w->ListView1->topLevelItemCount(), rows);
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("网络连接失败！！！"));
        QVERIFY(portal_->requests().isEmpty());
    }

    // At its designed size every goods column, the firm and the brand at the
    // right among them, is in view, in the designed proportions; a wider
    // window widens them.
    void goodsColumnsFitTheList() {
        FrmSelect *w = open();
        // Sets the frame to the designed size and calls the pane layout directly; processing
        // events then applies the new geometry before anything is measured.
        w->frame()->resize(Twips::toPx(9570), Twips::toPx(6885));
        w->splitPane()->Form_Resize();
        QCoreApplication::processEvents();
        QTreeWidget *l = w->ListView1;
        QHeaderView *header = l->header();
        auto rightEdge = [&](int c) {
            return header->sectionViewportPosition(c) + header->sectionSize(c);
        };
        QVERIFY(l->viewport()->width() > 0);
        // Columns 0 to 5 are the visible ones; 6 and 7 are hidden and not checked for position.
        for (int c = 0; c < 6; ++c)
            QVERIFY2(rightEdge(c) <= l->viewport()->width(), qPrintable(QString::number(c)));
        QVERIFY(rightEdge(5) > l->viewport()->width() * 9 / 10);
        // Firm and brand each get the name's width, and price is narrower than discount.
        QCOMPARE(header->sectionSize(4), header->sectionSize(1));
        QCOMPARE(header->sectionSize(5), header->sectionSize(1));
        QVERIFY(header->sectionSize(2) < header->sectionSize(3));
        QVERIFY(l->isColumnHidden(6) && l->isColumnHidden(7));
        const int before = header->sectionSize(4);
        // Widening by 400 px must widen the firm column and still keep the brand column inside the
        // viewport.
        w->frame()->resize(w->frame()->width() + 400, w->frame()->height());
        w->splitPane()->Form_Resize();
        QCoreApplication::processEvents();
        QVERIFY(header->sectionSize(4) > before);
        QVERIFY(rightEdge(5) <= l->viewport()->width());
    }

    void splitterKeepsTheTabsFrom630() {
        FrmSelect *w = open();
        w->frame()->resize(Twips::toPx(9570), Twips::toPx(6885));
        SplitPane *split = w->splitPane();
        split->Form_Resize();
        // The mouse-up argument is taken as a move from the bar's position, so 630 - bar drops it
        // exactly at 630. For example, a bar at 3000 moves by -2370.
        const int bar = split->barLeft();
        // Dropped exactly at 630 twips the bar stays there.
        split->Splitter_MouseDown(1, 0);
        split->Splitter_MouseUp(630 - bar);
        // The expected left pane width is 630 less the gap, plus 1.
        QCOMPARE(split->leftWidth(), 630 - SplitPane::gap() + 1);
    }
};

// Builds the application and runs each private slot; initTestCase runs once, and init and cleanup
// run around every test function and data row.
QTEST_MAIN(TestGoodsSearch)
#include "tst_goodssearch.moc"
