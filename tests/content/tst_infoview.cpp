// The information views against the portal emulator and, for pages of other
// sites, a small HTTP server on loopback.
#include "base/config.h"
#include "base/gbk.h"
#include "base/session.h"
#include "content/frminfoview.h"
#include "content/keyeditems.h"
#include "contenttest.h"
#include "emulatorfixture.h"
#include "httptestserver.h"
#include "platform/forms.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace ContentTest;

namespace {
// One type serves both the source list form "FrmView" and the portal tables form "FrmView2".
FrmInfoView *open(const QString &name) {
    return qobject_cast<FrmInfoView *>(Forms::load(name));
}
QTreeWidgetItem *itemByText(QTreeWidget *list, const QString &text) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == text) return list->topLevelItem(i);
    return nullptr;
}
// Each row's cells joined by "|", as many as the list has columns.
QStringList rowsOf(QTreeWidget *list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        // std::max keeps one cell per row even for a list without columns, so such a list still
        // shows its first texts.
        for (int c = 0; c < std::max(1, list->columnCount()); ++c)
            cells << list->topLevelItem(i)->text(c);
        out << cells.join(u'|');
    }
    return out;
}
// Header texts, one per column; an empty list when the list has no columns.
QStringList captions(QTreeWidget *list) {
    QStringList out;
    for (int c = 0; c < list->columnCount(); ++c)
        out << list->headerItem()->text(c);
    return out;
}
} // namespace

// Each test starts with a fresh emulator as the web root and FetchMode 2. Tests that need the
// relay or another server change these after init.
class TestInfoView : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;

    // A source of id 9 whose page is address, with columns captions.
    void addSource(const QString &address, const QString &marker, int ordinal, int cells,
                   const QStringList &columns) {
        // Bound in the order address to wazh, marker to guji, ordinal to wezh, cells to zidu. noth
        // is 1, so the source is among those listed by the noth=true request.
        portal_->exec("INSERT INTO info_fuwu (id, fuwu, wazh, guji, wezh, zidu, noth) "
                      "VALUES (9, '测试来源', ?, ?, ?, ?, 1)",
                      {address, marker, ordinal, cells});
        // Each caption becomes one info_zidu row of width 900 for source 9, in the order given.
        for (int i = 0; i < columns.size(); ++i)
            portal_->exec("INSERT INTO info_zidu (bimi, chdu, fuwu_id) VALUES (?, 900, 9)",
                          {columns[i]});
    }

private slots:
    void initTestCase() { TestEnv::init(); }
    void init() {
        TestEnv::resetState();
        portal_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
        Config::WebRoot = portal_->webRoot();
        testSession().FetchMode = 2;
    }
    void cleanup() {
        TestEnv::unloadForms();
        portal_.reset();
    }

    void openingListsTheSources() {
        FrmInfoView *w = open("FrmView");
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("即时信息"));
        // Nothing picked yet: the right list has no column captions at all.
        QCOMPARE(captions(w->ListView2), QStringList());
        // No header section lies at x=5, which confirms that no column exists at all, not merely
        // one without a caption.
        QVERIFY(w->ListView2->header()->visualIndexAt(5) < 0);
        QCOMPARE(requestLines(*portal_),
                 QStringList{"GET _vti_login/_vti_detail_field_s.asp STABLE=FUWU "
                             "STRDATA=id,fuwu,wazh,guji,wezh,zidu, STOTHER=noth=true"});
        // The five hidden-behind-the-name columns are address, marker, ordinal and cell count.
        // "今日行情|2|3" reads the second table after that marker, three cells per row.
        QCOMPARE(rowsOf(w->ListView1),
                 (QStringList{"图书行情|http://127.0.0.1:" + QString::number(portal_->port()) +
                                  "/info/hangqing.htm|今日行情|2|3",
                              "新书上架|http://127.0.0.1:" + QString::number(portal_->port()) +
                                  "/info/xinshu.htm|新书上架|1|2"}));
        QCOMPARE(KeyedItems::key(w->ListView1->topLevelItem(1)), QStringLiteral("2 ID"));
        QCOMPARE(w->ListView1->columnCount(), 5);
        for (int c = 1; c < 5; ++c)
            QVERIFY(w->ListView1->isColumnHidden(c));
    }

    void aSourceTableDirectAndThroughTheRelay_data() {
        QTest::addColumn<int>("fetchMode");
        QTest::addColumn<QString>("pageRequest");
        QTest::newRow("direct") << 2 << "GET info/hangqing.htm ";
        QTest::newRow("relay") << 1 << "RELAY info/hangqing.htm ";
    }
    void aSourceTableDirectAndThroughTheRelay() {
        QFETCH(int, fetchMode);
        QFETCH(QString, pageRequest);
        testSession().FetchMode = fetchMode;
        FrmInfoView *w = open("FrmView");
        portal_->clearRequests();
        click(w->ListView1, itemByText(w->ListView1, "图书行情"));
        QCOMPARE(captions(w->ListView2), (QStringList{"书名", "价格", "涨跌"}));
        // At 15 twips to a pixel: 2400 / 15 = 160.
        QCOMPARE(w->ListView2->columnWidth(0), 160); // 2400 twips
        // The second table after the marker.
        QCOMPARE(rowsOf(w->ListView2),
                 (QStringList{"红楼梦|18.50|+0.50", "三国演义|20.00|-1.00", "水浒传|19.80|0.00"}));
        const QStringList lines = requestLines(*portal_);
        QVERIFY2(lines.contains(pageRequest), qPrintable(lines.join(u'\n')));
        const int relayed = int(portal_->requestsTo("_vti_comm/review.asp").size());
        QCOMPARE(relayed, fetchMode == 1 ? 2 : 0); // the column list and the page
        // A second click fetches and builds the list again.
        click(w->ListView1, itemByText(w->ListView1, "图书行情"));
        QCOMPARE(w->ListView2->topLevelItemCount(), 3);
        QCOMPARE(w->ListView2->columnCount(), 3);
    }

    // Each case gives a page, the marker to look for, which table after it to read, and how many
    // cells make one row.
    void cutsOfAPage_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<int>("ordinal");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QStringList>("rows");
        const QString page =
            QStringLiteral("<p>价格表</p><table border=1><tr><td>甲</td><td>1</td><td>x</td></tr>"
                           "<tr><td>乙</td><td>2</td><td>y</td></tr></table>");
        QTest::newRow("first cells only") << page << "价格表" << 1 << 1 << QStringList{"甲", "乙"};
        QTest::newRow("more cells than columns")
            << page << "价格表" << 1 << 2 << QStringList{"甲|1", "乙|2"};
        // Cells are counted across the end of a row: 乙 fills the first record, the 2 left in that
        // row is skipped, and the next record starts at 丙.
        QTest::newRow("fewer cells: read on into the next row")
            << QStringLiteral("<p>价格表</p><table border=1><tr><td>甲</td></tr>"
                              "<tr><td>乙</td><td>2</td></tr><tr><td>丙</td><td>3</td></tr>"
                              "</table>")
            << "价格表" << 1 << 2 << QStringList{"甲|乙", "丙|3"};
        // mid(10) drops the first paragraph, whose markup is 3 + 3 + 4 = 10 characters long.
        // Matching the marker is case-sensitive, so no rows are read.
        QTest::newRow("marker in another case") << QStringLiteral("<p>Prices</p>") + page.mid(10)
                                                << "PRICES" << 1 << 2 << QStringList{};
        QTest::newRow("ordinal 0 starts at the marker")
            << page << "价格表" << 0 << 2 << QStringList{"甲|1", "乙|2"};
        QTest::newRow("not enough tables") << page << "价格表" << 2 << 2 << QStringList{};
        QTest::newRow("a row right at the table tag is lost")
            << QStringLiteral("<p>价格表</p><TABLE><tr><td>甲</td><td>1</td></tr>"
                              "<tr><td>乙</td><td>2</td></tr></TABLE>")
            << "价格表" << 1 << 2 << QStringList{"乙|2"};
    }
    void cutsOfAPage() {
        QFETCH(QString, page);
        QFETCH(QString, marker);
        QFETCH(int, ordinal);
        QFETCH(int, cells);
        QFETCH(QStringList, rows);
        // Every request to the server gets the same page, encoded as GBK.
        HttpTestServer site([page](const HttpTestRequest &) {
            HttpTestResponse out;
            out.body = Gbk::encode("<html><body>" + page + "</body></html>");
            return out;
        });
        QStringList columns{"名称", "数值"};
        // columns.mid(0, cells) gives as many captions as there are cells per row: one or two.
        addSource(site.baseUrl() + "prices.htm", marker, ordinal, cells, columns.mid(0, cells));
        FrmInfoView *w = open("FrmView");
        click(w->ListView1, itemByText(w->ListView1, "测试来源"));
        // Exactly one fetch reaches the page's server, at the path the source names.
        QCOMPARE(site.requests().size(), 1);
        QCOMPARE(site.requests().first().path(), QByteArray("/prices.htm"));
        QCOMPARE(rowsOf(w->ListView2), rows);
    }

    void onlyWebAddressesAreOpened_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("ftp") << "ftp://127.0.0.1/prices.htm";
        QTest::newRow("script") << "javascript:alert(1)";
        QTest::newRow("no scheme") << "127.0.0.1/info/hangqing.htm";
    }
    void onlyWebAddressesAreOpened() {
        QFETCH(QString, address);
        // Both fetch modes are tried in each case. The source is added, clicked and removed again
        // in each pass, so the second pass can insert id 9 once more.
        for (const int mode : {1, 2}) {
            testSession().FetchMode = mode;
            addSource(address, "今日行情", 1, 2, {"名称", "数值"});
            FrmInfoView *w = open("FrmView");
            portal_->clearRequests();
            click(w->ListView1, itemByText(w->ListView1, "测试来源"));
            // The columns still come from info_zidu, but the page is never fetched, so there are
            // no rows.
            QCOMPARE(w->ListView2->columnCount(), 2);
            QCOMPARE(w->ListView2->topLevelItemCount(), 0);
            // Only the column list was asked for.
            QCOMPARE(portal_->requests().size(), mode == 1 ? 2 : 1);
            QVERIFY(portal_->requestsTo("info/hangqing.htm").isEmpty());
            Forms::unload("FrmView");
            portal_->exec("DELETE FROM info_fuwu WHERE id = 9");
            portal_->exec("DELETE FROM info_zidu WHERE fuwu_id = 9");
        }
    }

    void aRepeatedRowIdEndsTheTable() {
        // A portal whose table answers a row id twice.
        HttpTestServer server([](const HttpTestRequest &r) {
            HttpTestResponse out;
            const QString rows =
                r.path().contains("_vti_detail.asp")
                    ? QStringLiteral("<tr><td>1</td><td>甲</td><td>a</td></tr>"
                                     "<tr><td>2</td><td>乙</td><td>b</td></tr>"
                                     "<tr><td>1</td><td>丙</td><td>c</td></tr>"
                                     "<tr><td>3</td><td>丁</td><td>d</td></tr>")
                : r.query().contains("FUWU2") || r.query().contains("%46%55%57%55%32")
                    ? QStringLiteral(
                          "<tr><td>5</td><td>表</td><td>0</td><td>3</td><td>T1</td></tr>")
                    : QString();
            out.body = Gbk::encode("start_pos<table>" + rows + "</table>");
            return out;
        });
        Config::WebRoot = server.baseUrl();
        FrmInfoView *w = open("FrmView2");
        QCOMPARE(w->ListView1->topLevelItemCount(), 1);
        click(w->ListView1, w->ListView1->topLevelItem(0));
        // Reading stops at the repeated id 1, so 丙 and 丁 are never listed. The id cell itself is
        // not shown: 甲 is the row's second cell.
        QCOMPARE(rowsOf(w->ListView2), (QStringList{"甲", "乙"}));
        QCOMPARE(w->ListView2->topLevelItem(1)->text(1), QStringLiteral("b"));
    }

    void thePortalTablesView() {
        FrmInfoView *w = open("FrmView2");
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("固定信息"));
        // The list request has no STOTHER filter, so every portal table is listed.
        QCOMPARE(requestLines(*portal_),
                 QStringList{"GET _vti_login/_vti_detail_field_s.asp STABLE=FUWU2 "
                             "STRDATA=id,fuwu,wezh,zidu,biao,"});
        // Each entry shows wezh, zidu and the table name behind its name: 展会信息 reads table ZHHU
        // with 4 cells per row.
        QCOMPARE(rowsOf(w->ListView1), (QStringList{"展会信息|0|4|ZHHU", "政策法规|0|3|FAGU"}));

        portal_->clearRequests();
        click(w->ListView1, itemByText(w->ListView1, "展会信息"));
        // The captions come from ZIDU2 for the entry's id, and the rows from the entry's table
        // with STRUCTN set to its zidu.
        QCOMPARE(requestLines(*portal_),
                 (QStringList{"GET _vti_login/_vti_detail_field_s.asp STABLE=ZIDU2 "
                              "STRDATA=bimi,chdu, STOTHER=FUWU_ID=1",
                              "GET _vti_login/_vti_detail.asp STABLE=ZHHU STRUCTN=4"}));
        // Four cells per row give three captions, because the first cell is the row id that goes
        // into the key ("3 ID").
        QCOMPARE(captions(w->ListView2), (QStringList{"展会名称", "地点", "日期"}));
        QCOMPARE(rowsOf(w->ListView2),
                 (QStringList{"北京国际图书博览会|北京|2003-9-1",
                              "全国图书交易博览会|成都|2003-5-18", "上海书展|上海|2003-8-15"}));
        QCOMPARE(KeyedItems::key(w->ListView2->topLevelItem(2)), QStringLiteral("3 ID"));

        // Another entry replaces columns and rows.
        click(w->ListView1, itemByText(w->ListView1, "政策法规"));
        QCOMPARE(captions(w->ListView2), (QStringList{"法规名称", "发布部门"}));
        QCOMPARE(rowsOf(w->ListView2),
                 (QStringList{"出版管理条例|国务院", "图书出版管理规定|新闻出版总署"}));
    }

    void aTableOfTwoColumnsShowsTheTextOnly() {
        // With zidu 2 a row holds only the id and one text, so column 1 stays empty and STRUCTN is
        // 2.
        portal_->exec("UPDATE info_fuwu2 SET zidu = 2 WHERE id = 2");
        FrmInfoView *w = open("FrmView2");
        click(w->ListView1, itemByText(w->ListView1, "政策法规"));
        QCOMPARE(w->ListView2->topLevelItemCount(), 2);
        QCOMPARE(w->ListView2->topLevelItem(0)->text(0), QStringLiteral("出版管理条例"));
        QVERIFY(w->ListView2->topLevelItem(0)->text(1).isEmpty());
        QCOMPARE(portal_->requestsTo("_vti_login/_vti_detail.asp").last().value(u"STRUCTN"),
                 QStringLiteral("2"));
    }
};

// Runs every private slot of TestInfoView, with init before and cleanup after each test.
QTEST_MAIN(TestInfoView)
#include "tst_infoview.moc"
