// The goods, firm and brand detail windows against the portal emulator: the
// record request, the values under their labels, the attribute rows of the
// goods window, a fresh fetch at every opening and a missing record.
#include "base/config.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "emulatorfixture.h"
#include "lookup/detailwindow.h"
#include "onlineclient.h"
#include "pickertest.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "ui/keyedlist.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
using PickerTest::sent;
// Looks the list up by object name among all of the window's descendants; every window these tests
// open is expected to hold one, since the result is used without a check.
QTreeWidget *listOf(QWidget *w) {
    return w->findChild<QTreeWidget *>("ListView1");
}
// Collects the texts of column c for the rows from `from` onward; a negative count means "to the
// last row". For 20 rows, from 0 and count 7 give rows 0 to 6, and count 30 gives all 20.
QStringList column(QWidget *w, int c, int from = 0, int count = -1) {
    QStringList out;
    QTreeWidget *l = listOf(w);
    // The min keeps the loop inside the list when count reaches past its end: 5 rows, from 2,
    // count 10 gives end 5, so rows 2, 3 and 4.
    const int end =
        count < 0 ? l->topLevelItemCount() : std::min(l->topLevelItemCount(), from + count);
    for (int i = from; i < end; ++i)
        out << l->topLevelItem(i)->text(c);
    return out;
}
} // namespace

// Each test function starts from a reset state with the client connected to the emulator, the
// member in trade 3, and empty message box and request logs. Loaded forms are unloaded afterwards,
// so a window opened in one test is never found loaded in the next.
class TestDetailWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;

    // The record as the portal answers the window's own field list.
    QStringList answered(const QString &page, const QString &table, const QString &fields, int id) {
        // Sends the page the same three parameters the window sends, so the expected values are
        // whatever the portal answers for that field list, not values read straight from the
        // store.
        const auto reply =
            portal_->get(page + "?" +
                         EmulatorFixture::query({{"STABLE", table},
                                                 {"STRDATA", fields},
                                                 {"STOTHER", "id=" + QString::number(id)}}));
        const auto rows = EmulatorFixture::table(reply.text());
        // Takes the last parsed row; an unparsable reply or a table without rows gives an empty
        // list, which the caller's size check then rejects.
        return rows && !rows->isEmpty() ? rows->last() : QStringList();
    }

private slots:
    // Runs once for all test functions, so the emulator and the inserted goods 900, whose value
    // string has twelve comma-separated pieces, are shared by every test.
    void initTestCase() {
        TestEnv::init();
        portal_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
        // Goods with more values than trade 3 has attribute names.
        portal_->exec(
            "INSERT INTO ximu (id, qiye_id, ximu, shxi, noth) VALUES (900, 1, 'many', ?, 1)",
            {"v1,v2,v3,v4,v5,v6,v7,v8,v9,v10,v11,tail"});
    }
    // Clearing the request log here lets each test count only the requests its own windows make.
    void init() {
        TestEnv::resetState();
        OnlineClient::connect(*portal_);
        testSession().OwnTradeId = 3;
        MsgBox::clearLog();
        portal_->clearRequests();
    }
    void cleanup() { TestEnv::unloadForms(); }

    // The field lists keep their trailing comma as sent. Each window has fewer labels than fields
    // (goods: 7 labels, 9 fields), so only the first labels.size() values of the record are
    // compared.
    void showsTheRecordAndFetchesAtEachOpening_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("id");
        QTest::newRow("goods") << "frmGetXIMUX"
                               << "商品详细信息"
                               << "_vti_product/_vti_detail_field_s.asp"
                               << "XIMU"
                               << "ximu,ximu_bh,ximu_no,lebi,gesh,jigex,zhko,jish,shxi,"
                               << QStringList{"名称", "编号", "编码", "类别",
                                              "包箱", "价格", "折扣"}
                               << 2;
        QTest::newRow("firm")
            << "frmGetQYXXX"
            << "发行商详细信息"
            << "_vti_login/_vti_detail_field_s.asp"
            << "QYXX"
            << "qiye,dizh,yobi,fuzh,lixi,dihu,chzh,shji,huji,zhye,email,khyh,yhzh,"
               "shha,jish,"
            << QStringList{"名称", "地址", "邮编", "负责人",   "联系人",   "电话", "传真", "手机",
                           "呼机", "主页", "信箱", "开户银行", "银行帐户", "税号", "介绍"}
            << 2;
        QTest::newRow("brand") << "frmGetCYXXX"
                               << "品牌详细信息"
                               << "_vti_product/_vti_detail_field_s.asp"
                               << "MUMU"
                               << "ximu,ximu_no,jigex,zhko,jish,"
                               << QStringList{"名称", "编号", "价格", "说明", "介绍"} << 3;
    }
    void showsTheRecordAndFetchesAtEachOpening() {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QFETCH(QString, page);
        QFETCH(QString, table);
        QFETCH(QString, fields);
        QFETCH(QStringList, labels);
        QFETCH(int, id);
        // The portal is asked once before any window opens; clearing the log just after keeps that
        // request out of the window's count.
        const QStringList record = answered(page, table, fields, id);
        QVERIFY(record.size() >= labels.size());
        QVERIFY(!record.first().isEmpty());
        portal_->clearRequests();

        // Two openings: after the first one request for the table is expected and after the second
        // two, which shows that the window fetches again after being unloaded.
        for (int opening = 1; opening <= 2; ++opening) {
            FormBase *w = DetailWindow::open(window, id);
            QVERIFY(w);
            QCOMPARE(w->windowTitle(), caption);
            QCOMPARE(column(w, 0, 0, labels.size()), labels);
            QCOMPARE(column(w, 1, 0, labels.size()), record.mid(0, labels.size()));
            // Label rows carry no key.
            QCOMPARE(KeyedList::key(listOf(w)->topLevelItem(0)), QString());
            // Opened again while loaded, for another record: it keeps its own
            // and fetches nothing.
            QCOMPARE(DetailWindow::open(window, id + 1), w);
            // The second open call for id + 1 returned the loaded window, which still reports the
            // first id.
            QCOMPARE(qobject_cast<DetailWindow *>(w)->recordId(), id);
            QList<RequestLogEntry> requests;
            // Filtered on STABLE because the goods window also asks the SHXI table on the same
            // page, as goodsWindowSpreadsTheValueString shows.
            for (const auto &r : portal_->requestsTo(page))
                if (r.value(u"STABLE") == table) requests << r;
            QCOMPARE(requests.size(), opening);
            QVERIFY(MsgBox::log().isEmpty());
            // The parameters are compared as one flat list of name, value, name, value, in the
            // order they were sent.
            QCOMPARE(sent(requests.last()), (QStringList{"STABLE", table, "STRDATA", fields,
                                                         "STOTHER", "id=" + QString::number(id)}));
            // "退出[&E]" unloads the window: the next opening fetches again.
            w->findChild<QPushButton *>("commandT")->click();
            QVERIFY(!Forms::isLoaded(window));
        }
    }

    void goodsWindowSpreadsTheValueString_data() {
        QTest::addColumn<int>("goods");
        QTest::newRow("fewer values than names") << 1;
        QTest::newRow("more values than names") << 900;
    }
    // Row 1 has fewer values than trade 3 has attribute names and row 900 more, so both ends of
    // the spreading are checked against the store's value string and name rows.
    void goodsWindowSpreadsTheValueString() {
        QFETCH(int, goods);
        const QString valueString =
            portal_->scalar("SELECT shxi FROM ximu WHERE id = ?", {goods}).toString();
        const auto names = portal_->rows("SELECT id, shxi FROM shxi WHERE haye_id = 3 ORDER BY id");
        // More than five names, so the check covers a good run of rows after the seventh label.
        QVERIFY(names.size() > 5);
        FormBase *w = DetailWindow::open("frmGetXIMUX", goods);
        QVERIFY(w);
        QCOMPARE(w->findChild<QLineEdit *>("Text1")->text(), valueString);
        // One row per attribute name of the member's trade, all sets, after
        // the seven label rows; values piece by piece.
        const QStringList pieces = valueString.split(',');
        QTreeWidget *l = listOf(w);
        // The int() cast is needed because names.size() is qsizetype while topLevelItemCount() is
        // int.
        QCOMPARE(l->topLevelItemCount(), 7 + int(names.size()));
        for (int k = 0; k < names.size(); ++k) {
            QTreeWidgetItem *row = l->topLevelItem(7 + k);
            QCOMPARE(KeyedList::key(row), names.at(k).at(0).toString() + " ID");
            QCOMPARE(row->text(0), names.at(k).at(1).toString().trimmed());
            // Text after the last comma is not a piece.
            const QString expected = k < pieces.size() - 1 ? pieces.at(k) : QString();
            QCOMPARE(row->text(1), expected);
        }
        const auto attributeRequests = portal_->requestsTo("_vti_product/_vti_detail_field_s.asp");
        // Two requests reach this page: the goods record and then the SHXI names for HAYE_ID=3,
        // which is the last one.
        QCOMPARE(attributeRequests.size(), 2);
        QCOMPARE(sent(attributeRequests.last()),
                 (QStringList{"STABLE", "SHXI", "STRDATA", "id,shxi,", "STOTHER", "HAYE_ID=3"}));
    }

    void goodsIntroductionOnItsOwnTab() {
        FormBase *w = DetailWindow::open("frmGetXIMUX", 1);
        QVERIFY(w);
        auto *tabs = w->findChild<QTabWidget *>("SSTab1");
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(1), QStringLiteral("介绍"));
        auto *intro = w->findChild<QPlainTextEdit *>("Text2");
        QCOMPARE(intro->parentWidget(), tabs->widget(1));
        const QString jish = portal_->scalar("SELECT jish FROM ximu WHERE id = 1").toString();
        // The 4 skips the "<br>" itself: in "a<br>b" the marker starts at 1, so mid(5) gives "b".
        const QString lastLine = jish.mid(jish.lastIndexOf("<br>") + 4);
        QVERIFY(!lastLine.isEmpty());
        QVERIFY(intro->toPlainText().endsWith(lastLine));
        QVERIFY(!intro->toPlainText().contains("<br>"));
        // The third tab is expected to hold no child objects at all.
        QVERIFY(tabs->widget(2)->children().isEmpty());
    }

    void missingRecordLeavesTheValuesEmpty_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("id");
        QTest::newRow("goods id 0") << "frmGetXIMUX" << 0;
        QTest::newRow("goods unknown") << "frmGetXIMUX" << 99999;
        QTest::newRow("firm id 0") << "frmGetQYXXX" << 0;
        QTest::newRow("brand unknown") << "frmGetCYXXX" << 99999;
    }
    // Ids 0 and 99999 have no record; each value cell is expected empty and exactly one message
    // box is logged.
    void missingRecordLeavesTheValuesEmpty() {
        QFETCH(QString, window);
        QFETCH(int, id);
        FormBase *w = DetailWindow::open(window, id);
        QVERIFY(w);
        for (const QString &value : column(w, 1))
            QCOMPARE(value, QString());
        // Only the goods window has Text1; when it is present it keeps its designed text, because
        // no value was written to it.
        if (auto *text1 = w->findChild<QLineEdit *>("Text1"))
            QCOMPARE(text1->text(), QStringLiteral("Text1"));
        // The empty form says why.
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("没有找到这条记录"));
    }

    // A firm's introduction far wider than its column is wrapped over as
    // many lines as it takes and is the cell's tool tip as a whole; short
    // values keep one line.
    void longIntroductionIsShownWhole() {
        const QString intro = QString(40, u'介') + QStringLiteral(" the firm's introduction ") +
                              QString(80, u'绍') + QStringLiteral("完");
        portal_->exec("UPDATE qyxx SET jish = ? WHERE id = 2", {intro});
        FormBase *w = DetailWindow::open("frmGetQYXXX", 2);
        QVERIFY(w);
        w->show();
        QTreeWidget *l = listOf(w);
        // Index 14 is the last of the firm window's fifteen labels, the introduction row.
        QTreeWidgetItem *introRow = l->topLevelItem(14);
        QCOMPARE(introRow->text(0), QStringLiteral("介绍"));
        QCOMPARE(introRow->text(1), intro);
        QCOMPARE(introRow->toolTip(1), intro);
        const int line = l->fontMetrics().height();
        const int valueWidth = l->columnWidth(1);
        // Wider than four column widths, so the row needs at least five lines and the height check
        // below can't pass with one line.
        QVERIFY(l->fontMetrics().horizontalAdvance(intro) > 4 * valueWidth);
        // At least the lines the text takes at that width.
        const int needed = l->fontMetrics().horizontalAdvance(intro) / valueWidth + 1;
        QVERIFY2(l->visualItemRect(introRow).height() >= needed * line,
                 qPrintable(QString::number(l->visualItemRect(introRow).height())));
        // The first row holds a short value and must stay under two lines high.
        QVERIFY(l->visualItemRect(l->topLevelItem(0)).height() < 2 * line);
        QVERIFY(MsgBox::log().isEmpty());
    }

    void escapeClosesLikeExit() {
        FormBase *w = DetailWindow::open("frmGetCYXXX", 1);
        QVERIFY(w);
        w->show();
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(!Forms::isLoaded("frmGetCYXXX"));
    }

    void failedRequestSaysSo() {
        // The web root points at port 1 on the loopback address, where the request is expected to
        // fail; the window still opens, with empty values and one message.
        Config::WebRoot = "HTTP://127.0.0.1:1/";
        FormBase *w = DetailWindow::open("frmGetQYXXX", 1);
        QVERIFY(w);
        QCOMPARE(column(w, 1).join(QString()), QString());
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("读取失败，请稍后重试"));
    }
};

// Builds the application object and runs the private slots in order: initTestCase once, then init
// and cleanup around each test function and each data row.
QTEST_MAIN(TestDetailWindows)
#include "tst_detailwindows.moc"
