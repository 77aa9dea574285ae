// The reads of goods, brands and firms through their gateway against the
// portal emulator: the listings' conditions and the goods they give, the
// firm and brand searches, the paged pickers' pages, a supplier's goods in
// every fetch mode, the detail records, and failures as values.
#include "base/config.h"
#include "base/gbk.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "gateways/goodssearchgateway.h"
#include "httptestserver.h"
#include "onlineclient.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QSet>
#include <QTest>

#include <memory>

namespace {
using Gs = GoodsSearchGateway;
const QString GoodsPage = QStringLiteral("_vti_product/_vti_detail_onepage.asp");
const QString CountPage = QStringLiteral("_vti_product/_vti_detail_page.asp");
const QString GoodsFields = QStringLiteral("id,ximu_no,ximu,jigex,zhko,qiye,chye,qiye_id,chye_id,");

// Flattens a logged request's parameters into name, value, name, value, so that one comparison
// checks the names, their values and their order. For example, STABLE=XIMU followed by
// STPAGESIZE=2 becomes {"STABLE", "XIMU", "STPAGESIZE", "2"}.
QStringList sent(const RequestLogEntry &entry) {
    QStringList out;
    for (const auto &p : entry.params)
        out << p.first << p.second;
    return out;
}
// Gathers the id of each row into a set, so that the comparison with the store ignores the order
// of the rows and counts a repeated id once.
template <class Row> QSet<QString> ids(const QList<Row> &rows) {
    QSet<QString> out;
    for (const Row &row : rows)
        out.insert(row.id);
    return out;
}
} // namespace

// One emulator serves the whole class and keeps its rows between tests. Before each test, init
// reconnects and empties the request log, so the request counts a test checks are its own.
class TestGoodsSearchGateway : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;

    // Reads the expected answer straight from the emulator's store. It takes the first column of
    // every row as text, so it lines up with the string ids the gateway hands back.
    QSet<QString> storeIds(const QString &sql, const QVariantList &binds = {}) const {
        QSet<QString> out;
        for (const QVariantList &row : portal_->rows(sql, binds))
            out.insert(row.at(0).toString());
        return out;
    }

private slots:
    // Starts the emulator once. It then adds goods 950, whose name holds a quote, so that the
    // quote-doubling cases have a record to find.
    void initTestCase() {
        TestEnv::init();
        portal_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
        // Goods 950 belongs to firm 1 and brand 2 and has noth = 1. The firm, brand and supplier
        // listings therefore include it. In the SQL text, 'O''Brien' stores the name O'Brien.
        portal_->exec("INSERT INTO ximu (id, qiye_id, qiye, chye_id, chye, ximu, lebi, ximu_no, "
                      "jigex, zhko, noth) VALUES (950, 1, '凯瑞达演示书店', 2, '商务印书馆', "
                      "'O''Brien 传', '传记', 'NO-950', 12.5, '0.9', 1)");
    }
    // The request log is cleared after connecting. Any request made while connecting is then kept
    // out of the exact counts the tests check, such as the two requests of a listing.
    void init() {
        TestEnv::resetState();
        OnlineClient::connect(*portal_);
        portal_->clearRequests();
    }

    // Each row holds a listing built by the gateway, the exact STOTHER text the gateway must send
    // for it, and an equivalent store WHERE clause that yields the goods the reply must hold.
    void listingsAskForTheirGoods_data() {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("condition"); // as sent
        QTest::addColumn<QString>("where");     // the same goods in the store
        QTest::newRow("category") << Gs::inCategory(2) << "NOTH=TRUE AND LEBI_ID=2"
                                  << "noth = 1 AND lebi_id = 2";
        QTest::newRow("firm") << Gs::ofFirm(1) << "NOTH=TRUE AND QIYE_ID=1"
                              << "noth = 1 AND qiye_id = 1";
        QTest::newRow("brand") << Gs::ofBrand(2) << "NOTH=TRUE AND CHYE_ID=2"
                               << "noth = 1 AND chye_id = 2";
        // The quote in the name is doubled in the sent condition, so the name stays one string
        // literal.
        QTest::newRow("same name, quote doubled")
            << Gs::named("O'Brien 传") << "NOTH=TRUE AND XIMU='O''Brien 传'"
            << "noth = 1 AND ximu = 'O''Brien 传'";
        // The matching conditions are sent in lower case, while the plain listings use upper case.
        // The comparison is exact, so this case difference is checked too.
        QTest::newRow("name, category and attributes")
            << Gs::matching("传", "传记", "")
            << "noth=true and ximu like '%传%' and lebi like '%传记%'"
            << "noth = 1 AND ximu LIKE '%传%' AND lebi LIKE '%传记%'";
        // Empty name and category texts add no term, and the attribute text goes out with its
        // trailing comma as typed.
        QTest::newRow("attributes only, blanks kept")
            << Gs::matching("", "", "作者1,") << "noth=true and shxi like '%作者1,%'"
            << "noth = 1 AND shxi LIKE '%作者1,%'";
        // The quote is doubled inside the like term, so the rest of the text stays within the
        // literal. The final row count check confirms the store lost no rows.
        QTest::newRow("a quote inside a like term")
            << Gs::matching("'; delete from ximu --", "", "")
            << "noth=true and ximu like '%''; delete from ximu --%'"
            << "noth = 1 AND ximu LIKE '%''; delete from ximu --%'";
    }
    void listingsAskForTheirGoods() {
        QFETCH(QString, listing);
        QFETCH(QString, condition);
        QFETCH(QString, where);
        // The goods count is taken before the reads and checked again at the end, so a listing
        // that changed the store would fail the test.
        const qint64 stored = portal_->countRows("ximu");
        const auto goods = Gs::goodsPage(listing, 1, 100);
        QVERIFY(goods.ok());
        // A page size of 2 makes the expected count a rounded-up half: three matching goods give
        // (3 + 1) / 2 = 2 pages.
        const auto count = Gs::goodsPageCount(listing, 2);
        QVERIFY(count.ok());
        const auto requests = portal_->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).page, GoodsPage);
        // The page read names the table, the fields, the condition, the page, its size and the
        // order NOTH,ID, in exactly this sequence.
        QCOMPARE(sent(requests.at(0)),
                 (QStringList{"STABLE", "XIMU", "STRDATA", GoodsFields, "STOTHER", condition,
                              "STPAGE", "1", "STPAGESIZE", "100", "STORDER", "NOTH,ID"}));
        QCOMPARE(requests.at(1).page, CountPage);
        // The count read sends no fields and no page number, only the table, the condition and the
        // page size.
        QCOMPARE(sent(requests.at(1)),
                 (QStringList{"STABLE", "XIMU", "STOTHER", condition, "STPAGESIZE", "2"}));
        const QSet<QString> expected = storeIds("SELECT id FROM ximu WHERE " + where);
        QCOMPARE(ids(goods.value), expected);
        // value_or(-1) makes a count that came back empty fail the comparison, instead of matching
        // a store with no goods.
        QCOMPARE(count.value.value_or(-1), qint64((expected.size() + 1) / 2));
        QCOMPARE(portal_->countRows("ximu"), stored);
    }

    // Each cell of a goods row lands in its own field.
    void goodsRowsAreTyped() {
        // The name listing must find only goods 950 from initTestCase, which the size check of 1
        // confirms.
        const auto goods = Gs::goodsPage(Gs::named("O'Brien 传"), 1, 10);
        QVERIFY(goods.ok());
        QCOMPARE(goods.value.size(), 1);
        const GoodsHit &hit = goods.value.first();
        QCOMPARE(hit.id, QStringLiteral("950"));
        QCOMPARE(hit.number, QStringLiteral("NO-950"));
        QCOMPARE(hit.name, QStringLiteral("O'Brien 传"));
        // The price arrives as text, so it is compared as a number. 12.5 stored as jigex must read
        // back as 12.5.
        QCOMPARE(hit.price.toDouble(), 12.5);
        QCOMPARE(hit.discount, QStringLiteral("0.9"));
        QCOMPARE(hit.firm, QStringLiteral("凯瑞达演示书店"));
        QCOMPARE(hit.brand, QStringLiteral("商务印书馆"));
        QCOMPARE(hit.firmId, QStringLiteral("1"));
        QCOMPARE(hit.brandId, QStringLiteral("2"));
        // The shown cells follow the order of GoodsFields without the id, so every field except
        // the row's id appears in the view.
        QCOMPARE(hit.shownCells(), (QStringList{hit.number, hit.name, hit.price, hit.discount,
                                                hit.firm, hit.brand, hit.firmId, hit.brandId}));
    }

    // Empty search texts produce an empty listing and unsearched firm and brand results, and send
    // no request at all.
    void emptyTextsSearchNothing() {
        QVERIFY(Gs::matching("", "", "").isEmpty());
        QVERIFY(!Gs::firms("", "").searched);
        QVERIFY(!Gs::brands("", "").searched);
        QVERIFY(portal_->requests().isEmpty());
    }

    // The firms column picks the firm search or the brand search, first and second are the two
    // search texts, condition is the exact STOTHER, and sql yields the expected ids from the
    // store.
    void firmAndBrandSearches_data() {
        QTest::addColumn<bool>("firms");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("sql");
        QTest::newRow("firm by name") << true << "演示"
                                      << ""
                                      << "qiye like '%演示%'"
                                      << "SELECT id FROM qyxx WHERE qiye LIKE '%演示%'";
        // With both texts given, the name term and the address term are joined by "and", and the
        // quote in "O'R" is doubled.
        QTest::newRow("firm by name and address")
            << true << "O'R"
            << "北京"
            << "qiye like '%O''R%' and dizh like '%北京%'"
            << "SELECT id FROM qyxx WHERE qiye LIKE '%O''R%' AND dizh LIKE '%北京%'";
        // An empty first text drops the name term, so only the introduction term on jish is sent.
        QTest::newRow("brand by introduction") << false << ""
                                               << "出版"
                                               << "jish like '%出版%'"
                                               << "SELECT id FROM mumu WHERE jish LIKE '%出版%'";
    }
    void firmAndBrandSearches() {
        QFETCH(bool, firms);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, condition);
        QFETCH(QString, sql);
        // Either search returns a Search value: searched tells whether any request was made, and
        // rows holds the read and its status.
        const Gs::Search found = firms ? Gs::firms(first, second) : Gs::brands(first, second);
        QVERIFY(found.searched);
        QVERIFY(found.rows.ok());
        const auto requests = portal_->requests();
        QCOMPARE(requests.size(), 1);
        // Firm searches go to the login folder and brand searches to the product folder. The table
        // names also differ in case, QYXX against mumu, and the sent list checks this.
        QCOMPARE(requests.first().page,
                 firms ? QStringLiteral("_vti_login/_vti_detail_field_s.asp")
                       : QStringLiteral("_vti_product/_vti_detail_field_s.asp"));
        QCOMPARE(sent(requests.first()),
                 (QStringList{"STABLE", firms ? "QYXX" : "mumu", "STRDATA",
                              firms ? "id,qiye," : "id,ximu,", "STOTHER", condition}));
        QCOMPARE(ids(found.rows.value), storeIds(sql));
    }

    // The picker list travels as an int because the column type is int. head holds the STABLE
    // value, then the STRDATA value.
    void pickerPages_data() {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("head"); // STABLE, STRDATA
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("sql");
        QTest::newRow("brands") << int(Gs::PickerList::Brands) << "_vti_product/"
                                << QStringList{"MUMU", "id,ximu,"} << "NOTH=TRUE"
                                << "SELECT id FROM mumu WHERE noth = 1";
        // The last argument of both picker calls, 3, appears only in the manufacturers' condition,
        // HAYE_ID=3. The brands send NOTH=TRUE whatever it is.
        QTest::newRow("manufacturers of the trade")
            << int(Gs::PickerList::Manufacturers) << "_vti_login/"
            << QStringList{"CYXX", "id,qiye,"} << "HAYE_ID=3"
            << "SELECT id FROM cyxx WHERE haye_id = 3";
    }
    void pickerPages() {
        QFETCH(int, list);
        QFETCH(QString, folder);
        QFETCH(QStringList, head);
        QFETCH(QString, condition);
        QFETCH(QString, sql);
        const auto which = Gs::PickerList(list);
        // The count is read before the page, and the request order checked below depends on this.
        const auto count = Gs::pickerPageCount(which, 3, 3);
        const auto page = Gs::pickerPage(which, 1, 100, 3);
        QVERIFY(count.ok());
        QVERIFY(page.ok());
        const auto requests = portal_->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).page, folder + "_vti_detail_page.asp");
        // In the picker count, STPAGESIZE comes before STOTHER, the reverse of the goods count's
        // order.
        QCOMPARE(sent(requests.at(0)),
                 (QStringList{"STABLE", head.at(0), "STPAGESIZE", "3", "STOTHER", condition}));
        QCOMPARE(requests.at(1).page, folder + "_vti_detail_onepage.asp");
        QCOMPARE(sent(requests.at(1)),
                 (QStringList{"STABLE", head.at(0), "STRDATA", head.at(1), "STPAGE", "1",
                              "STPAGESIZE", "100", "STOTHER", condition}));
        const QSet<QString> expected = storeIds(sql);
        // A non-empty expected set keeps the page comparison from passing on two empty sets.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(ids(page.value), expected);
        // A page size of 3 rounds up: four entries give (4 + 2) / 3 = 2 pages.
        QCOMPARE(count.value.value_or(-1), qint64((expected.size() + 2) / 3));
    }

    // A supplier's goods by the session's fetch mode: directly, through the
    // review relay, or registered with the close relay and read twice; no
    // request at all in a mode the client does not know.
    void supplierGoodsInEveryFetchMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("requests");
        // Each row gives the FetchMode value, the page that mode uses, and how many requests must
        // reach it. Mode 3 has no page and must send nothing.
        QTest::newRow("direct") << 2 << GoodsPage << 1;
        QTest::newRow("review relay") << 1 << "_vti_comm/review.asp" << 1;
        QTest::newRow("close relay") << 0 << "_vti_comm/close.asp" << 3;
        QTest::newRow("no mode") << 3 << "" << 0;
    }
    void supplierGoodsInEveryFetchMode() {
        QFETCH(int, mode);
        QFETCH(QString, page);
        QFETCH(int, requests);
        // The gateway takes the fetch mode from the test session, so it is set before the read.
        testSession().FetchMode = mode;
        const auto goods = Gs::supplierGoodsPage(1, 1, 100);
        // In an unknown mode, the read fails as Transfer with no rows and sends no request.
        if (page.isEmpty()) {
            QCOMPARE(goods.status.failure(), Gateway::Failure::Transfer);
            QVERIFY(goods.value.isEmpty());
            QVERIFY(portal_->requests().isEmpty());
            return;
        }
        QVERIFY(goods.ok());
        // Only requests to the mode's own page are counted. The close relay must reach close.asp
        // three times.
        QCOMPARE(portal_->requestsTo(page).size(), requests);
        // The expected goods are firm 1's shown goods, which include goods 950 added in
        // initTestCase.
        QCOMPARE(ids(goods.value), storeIds("SELECT id FROM ximu WHERE qiye_id = 1 AND noth = 1"));
        // The columns are selected in the order of the fields compared below, for goods 1, which
        // the result must hold first.
        const auto row = portal_->rows("SELECT ximu, lebi, jigex, zhko, gesh, ximu_bh, ximu_no "
                                       "FROM ximu WHERE id = 1");
        const SupplierGoods &first = goods.value.first();
        QCOMPARE(first.id, QStringLiteral("1"));
        QCOMPARE(first.name, row.at(0).at(0).toString());
        QCOMPARE(first.category, row.at(0).at(1).toString());
        QCOMPARE(first.price.toDouble(), row.at(0).at(2).toDouble());
        QCOMPARE(first.discountNote, row.at(0).at(3).toString());
        QCOMPARE(first.pieces, row.at(0).at(4).toString());
        QCOMPARE(first.code, row.at(0).at(5).toString());
        QCOMPARE(first.number, row.at(0).at(6).toString());
    }

    void supplierPageCount() {
        testSession().FetchMode = 2;
        // Direct mode with four goods per page: five matching goods would give (5 + 3) / 4 = 2
        // pages.
        const auto count = Gs::supplierGoodsPageCount(1, 4);
        QVERIFY(count.ok());
        const qint64 goods = portal_->countRows("ximu", "qiye_id = 1 AND noth = 1");
        QCOMPARE(count.value.value_or(-1), qint64((goods + 3) / 4));
        // The supplier count sends its condition in lower case, with STOTHER before STPAGESIZE.
        QCOMPARE(sent(portal_->requestsTo(CountPage).first()),
                 (QStringList{"STABLE", "XIMU", "STOTHER", "noth=true and qiye_id=1", "STPAGESIZE",
                              "4"}));
    }

    // The kind travels as an int. Each sql line selects the stored values in the order of the
    // record's labels, so value k matches label k.
    void detailRecords_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sql"); // the values under the labels, in label order
        QTest::newRow("goods") << int(Gs::Detail::Goods)
                               << "SELECT ximu, ximu_bh, ximu_no, lebi, gesh, jigex, zhko FROM "
                                  "ximu WHERE id = 1";
        QTest::newRow("firm") << int(Gs::Detail::Firm)
                              << "SELECT qiye, dizh, yobi, fuzh, lixi, dihu, chzh, shji, huji, "
                                 "zhye, email, khyh, yhzh, shha, jish FROM qyxx WHERE id = 1";
        QTest::newRow("brand") << int(Gs::Detail::Brand)
                               << "SELECT ximu, ximu_no, jigex, zhko, jish FROM mumu WHERE id = 1";
    }
    void detailRecords() {
        QFETCH(int, kind);
        QFETCH(QString, sql);
        const auto records = Gs::detail(Gs::Detail(kind), 1);
        QVERIFY(records.ok());
        // A detail read by id 1 must give exactly one record.
        QCOMPARE(records.value.size(), 1);
        const DetailRecord &record = records.value.first();
        const QVariantList stored = portal_->rows(sql).first();
        // The record holds one value for every stored column, so the loop below covers every
        // value.
        QCOMPARE(record.values.size(), stored.size());
        for (int k = 0; k < stored.size(); ++k) {
            // Prices come back as the portal writes numbers.
            const QVariant value = stored.at(k);
            if (value.typeId() == QMetaType::Double)
                QCOMPARE(record.values.at(k).toDouble(), value.toDouble());
            else // line breaks travel as "<br>" and are read back as CR LF
                QCOMPARE(record.values.at(k), value.toString().replace("<br>", "\r\n"));
        }
        // Only goods carry attribute values and an introduction. Firm and brand records must leave
        // both empty.
        if (Gs::Detail(kind) == Gs::Detail::Goods) {
            QCOMPARE(record.attributeValues,
                     portal_->scalar("SELECT shxi FROM ximu WHERE id = 1").toString());
            QVERIFY(!record.introduction.isEmpty());
        } else {
            QVERIFY(record.introduction.isEmpty());
            QVERIFY(record.attributeValues.isEmpty());
        }
        // value_or(QString()) makes a read that sent no STOTHER fail against "id=1".
        QCOMPARE(portal_->requests().last().value(u"STOTHER").value_or(QString()),
                 QStringLiteral("id=1"));
    }

    // No such record is a read without rows, not a failure; a portal that
    // cannot be reached is a failure.
    void missingAndUnreachable() {
        // An id the store lacks gives a successful read with no record.
        const auto none = Gs::detail(Gs::Detail::Brand, 99999);
        QVERIFY(none.ok());
        QVERIFY(none.value.isEmpty());
        // WebRoot points at loopback port 1, where the reads below cannot reach a portal, so each
        // one must fail as Transfer.
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:1/");
        for (const auto &failed :
             {Gs::detail(Gs::Detail::Goods, 1).status, Gs::goodsPage(Gs::ofFirm(1), 1, 10).status,
              Gs::goodsPageCount(Gs::ofFirm(1), 10).status})
            QCOMPARE(failed.failure(), Gateway::Failure::Transfer);
        // A failed count carries no value, not a zero, so a caller can tell it apart from an empty
        // list.
        const auto count = Gs::pickerPageCount(Gs::PickerList::Brands, 10, 3);
        QCOMPARE(count.status.failure(), Gateway::Failure::Transfer);
        QVERIFY(!count.value.has_value());
    }

    // Rows before a reply breaks off are kept with the failure; a count that
    // is not a number reads as 0.
    void brokenRepliesKeepWhatWasRead() {
        // The page reply holds two rows. The first has all nine cells; the second stops after
        // three, so the read breaks there. Every other page gets a count cell that is not a
        // number.
        HttpTestServer server([](const HttpTestRequest &r) {
            HttpTestResponse a;
            if (r.path().endsWith("_vti_detail_onepage.asp"))
                a.body = Gbk::encode(
                    "start_pos<table><tr><td>x1</td><td>N1</td><td>名</td><td>1</td><td>1</td>"
                    "<td>某企业</td><td>某品牌</td><td>abc</td><td></td></tr>"
                    "<tr><td>7</td><td>N2</td><td>名2</td></tr></table>");
            else
                a.body = Gbk::encode("start_pos<table><tr><td>many</td></tr></table>");
            return a;
        });
        Config::WebRoot = server.baseUrl();
        // The complete first row survives the failure. Its cells are kept as the text sent: id
        // "x1" and firm id "abc".
        const auto goods = Gs::goodsPage(Gs::ofFirm(1), 1, 10);
        QCOMPARE(goods.status.failure(), Gateway::Failure::Transfer);
        QCOMPARE(goods.value.size(), 1);
        QCOMPARE(goods.value.first().id, QStringLiteral("x1"));
        QCOMPARE(goods.value.first().firmId, QStringLiteral("abc"));
        // The count reply "many" gives a successful read with the count 0, not a failure.
        const auto count = Gs::goodsPageCount(Gs::ofFirm(1), 10);
        QVERIFY(count.ok());
        QCOMPARE(count.value.value_or(-1), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestGoodsSearchGateway)
#include "tst_goodssearchgateway.moc"
