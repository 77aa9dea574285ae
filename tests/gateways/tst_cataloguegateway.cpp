// Goods, brands, pictures and services on the portal, through their gateway:
// the requests each family sends, the typed rows and records it reads, the
// refusals and failures it returns, and the local copy it keeps in DATA.MDB.
#include "cataloguetest.h"
#include "gateways/cataloguegateway.h"
#include "localdb/getdata.h"

#include <QTest>

using namespace CatalogueTest;
using Family = CatalogueGateway::Family;
using Fields = CatalogueGateway::Fields;

Q_DECLARE_METATYPE(CatalogueGateway::Family)

namespace {
// The page every save in these tests is logged against; lastNames reads only requests to this
// page, whatever family saved.
const QString kSavePage = QStringLiteral("_vti_product/_vti_add.asp");

// The names of the parameters of the last request to page, in order.
QStringList lastNames(const EmulatorFixture &portal, const QString &method) {
    // Cleared at each matching entry, so only the names of the last request with that method
    // remain; with no match the list stays empty.
    QStringList names;
    const QList<RequestLogEntry> entries = portal.requestsTo(kSavePage);
    for (const RequestLogEntry &e : entries)
        if (e.method == method) {
            names.clear();
            for (const auto &p : e.params)
                names << p.first;
        }
    return names;
}

// A record as a window fills it: every box's text, the category, brand,
// province and area boxes with their ids.
Fields newRecord(const QString &name) {
    // Boxes 0 to 11 are inserted first so every index a family reads exists, even where its text
    // is empty.
    Fields f;
    for (int i = 0; i <= 11; ++i)
        f.insert(i, {QString(), QString()});
    f[1].text = QStringLiteral("NO-1");
    f[2].text = name;
    f[3].text = QStringLiteral("12.5");
    f[4].text = QStringLiteral("1");
    f[5].text = QStringLiteral("6");
    // Boxes 6 to 8 carry a name as text and an id as tag: box 6 goes out as "北京市" with tag "1",
    // and the goods read-back expects that same pair.
    f[6] = {QStringLiteral("北京市"), QStringLiteral("1")};
    f[7] = {QStringLiteral("海淀区"), QStringLiteral("4")};
    f[8] = {QStringLiteral("流行音乐"), QStringLiteral("14")};
    return f;
}

// Reads the local copy of portal record rid from DATA.MDB, with four columns in a fixed order:
// firm, name, price and the flag, which the tests index as 0 to 3.
QList<QVariantList> localRows(const QString &table, qint64 rid) {
    GetData db;
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE R_ID=?").arg(table);
    // "FUWU" reads through GetFUWU and any other table through GetXIMU; rid is bound as a
    // parameter, and the table name is spliced in from the test constants.
    auto rs = table == u"FUWU" ? db.GetFUWU(sql, {rid}) : db.GetXIMU(sql, {rid});
    QList<QVariantList> out;
    for (; !rs->eof(); rs->moveNext())
        out << QVariantList{rs->value("QIYE_ID"), rs->value("XIMU"), rs->value("JIGEX"),
                            rs->value("NOTH")};
    return out;
}
} // namespace

// Each test gets a fresh emulator, DATA.MDB and signed-in session, so saves in one test never show
// up in another.
class TestCatalogueGateway : public QObject {
    Q_OBJECT
    Setup setup_;

private slots:
    // start() fails when the emulator does not run or the demo member cannot sign in, and QVERIFY
    // then stops the test before any gateway call.
    void init() { QVERIFY(setup_.start()); }
    void cleanup() { setup_.stop(); }

    // Each row gives the family, its portal table, the box that holds the name, and the exact
    // parameter names the save request carries, in order; pictures keep their name in box 1 and
    // send no structn.
    void aSavedRecordReadsBack_data() {
        QTest::addColumn<Family>("family");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("nameField");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("goods") << Family::Goods << "ximu" << 2
                               << QStringList{"stable", "structn", "stother", "QIYE_ID",
                                              "QIYE",   "LEBI_ID", "CHYE_ID", "XIMU_NO",
                                              "XIMU",   "GESH",    "LEBI",    "CHYE",
                                              "SHXI",   "JIGEX",   "ZHKO",    "NOTH"};
        QTest::newRow("brands") << Family::Brands << "mumu" << 2
                                << QStringList{"stable",  "structn", "stother", "QIYE_ID", "QIYE",
                                               "SHEN_ID", "AREA_ID", "LEBI_ID", "XIMU_NO", "XIMU",
                                               "GESH",    "SHEN",    "AREA",    "LEBI",    "SHXI",
                                               "JIGEX",   "ZHKO",    "NOTH"};
        QTest::newRow("pictures") << Family::Pictures << "tupi" << 1
                                  << QStringList{"stable", "stother", "QIYE_ID", "QIYE",
                                                 "XIMU",   "ZHKO",    "NOTH"};
        QTest::newRow("services") << Family::Services << "fuwu" << 2
                                  << QStringList{"stable", "structn", "stother", "QIYE_ID",
                                                 "QIYE",   "XIMU_NO", "XIMU",    "SHXI",
                                                 "JIGEX",  "ZHKO",    "NOTH"};
    }
    void aSavedRecordReadsBack() {
        QFETCH(Family, family);
        QFETCH(QString, table);
        QFETCH(int, nameField);
        QFETCH(QStringList, sent);
        const CatalogueGateway gateway(family);
        Fields record = newRecord(QStringLiteral("新书"));
        // The apostrophe and the spaces have to survive the save and the read-back, since the name
        // is compared exactly below.
        record[nameField].text = QStringLiteral("新书 O'Neil");
        const Gateway::Result<qint64> id = gateway.save(0, record, true);
        QVERIFY(id);
        QVERIFY(id.value() > 0);
        // Only the parameter names and their order are checked here; the values are checked by
        // reading the record back.
        QCOMPARE(lastNames(*setup_.portal, QStringLiteral("GET")), sent);
        // The new row is stored under the demo firm's id, the one Setup signs in with.
        QCOMPARE(setup_.portal
                     ->scalar(QStringLiteral("SELECT qiye_id FROM %1 WHERE id=?").arg(table),
                              {id.value()})
                     .toLongLong(),
                 qint64(EmulatorFixture::DemoId));

        // The introduction carries a CRLF line break; the read-back only checks that its second
        // line arrived.
        QVERIFY(gateway.postText(id.value(), CatalogueGateway::Text::Introduction,
                                 QStringLiteral("第一行\r\n第二行")));
        QVERIFY(
            gateway.postText(id.value(), CatalogueGateway::Text::Message, QStringLiteral("留言")));

        const Gateway::Result<Fields> back = gateway.record(id.value());
        QVERIFY(back);
        QCOMPARE(back->value(nameField).text, std::optional<QString>(record[nameField].text));
        // The texts land in the boxes the family shows them in.
        const int intro = family == Family::Brands ? 10 : 8;
        const int message = family == Family::Brands ? 11 : 10;
        QVERIFY(back->value(intro).text->contains(QStringLiteral("第二行")));
        QCOMPARE(back->value(message).text, std::optional<QString>(QStringLiteral("留言")));
        if (family == Family::Goods) {
            // Ids come back as the tags of the category and brand boxes,
            // names as their texts; a box without an id keeps its tag unset.
            QCOMPARE(back->value(6).tag, std::optional<QString>(QStringLiteral("1")));
            QCOMPARE(back->value(7).tag, std::optional<QString>(QStringLiteral("4")));
            QCOMPARE(back->value(6).text, std::optional<QString>(QStringLiteral("北京市")));
            QVERIFY(!back->value(1).tag.has_value());
        }

        // Saved again under its id: the same record changes.
        record[nameField].text = QStringLiteral("改名");
        // Saving with a non-zero id updates that record, and the id returned is the same one.
        const Gateway::Result<qint64> again = gateway.save(id.value(), record, false);
        QVERIFY(again);
        QCOMPARE(again.value(), id.value());
        QCOMPARE(gateway.record(id.value())->value(nameField).text,
                 std::optional<QString>(QStringLiteral("改名")));
    }

    void refusalsAndFailuresAreValues() {
        const CatalogueGateway brands(Family::Brands);
        // Brand 1 is another firm's: the portal answers 0 and nothing changes.
        const Gateway::Result<qint64> foreign =
            brands.save(1, newRecord(QStringLiteral("夺")), true);
        // A refusal is a failed Result, not an exception; the seeded brand name "红星" below shows
        // the row was left as it was.
        QVERIFY(!foreign);
        QCOMPARE(foreign.failure(), Gateway::Failure::Refused);
        QCOMPARE(
            setup_.portal->scalar(QStringLiteral("SELECT ximu FROM mumu WHERE id=1")).toString(),
            QStringLiteral("红星"));
        // A record the portal does not hold.
        QCOMPARE(brands.record(99999).failure(), Gateway::Failure::Refused);

        // From here on every request goes to a closed port, so each call must fail with Transfer.
        Setup::unreachable();
        const CatalogueGateway goods(Family::Goods);
        QCOMPARE(goods.record(1).failure(), Gateway::Failure::Transfer);
        QCOMPARE(goods.save(0, newRecord(QStringLiteral("书")), true).failure(),
                 Gateway::Failure::Transfer);
        // pageCount gives no value at all when the transfer fails, not a zero.
        QVERIFY(!goods.pageCount(10).has_value());
        int rows = 0;
        QCOMPARE(
            goods.listPage(1, 10, [&](const CatalogueGateway::ListRow &) { ++rows; }).failure(),
            Gateway::Failure::Transfer);
        // A failed listPage never calls its row callback.
        QCOMPARE(rows, 0);
    }

    void listRowsAreTheFirmsOwn() {
        const CatalogueGateway services(Family::Services);
        // Counted straight in the emulator's store; at least three rows are needed so that a page
        // of two is full and more than one page exists.
        const qint64 own =
            setup_.portal->countRows(QStringLiteral("fuwu"), QStringLiteral("qiye_id=1"));
        QVERIFY(own >= 3);
        // Pages round up: 3 rows at 2 per page give (3 + 1) / 2 = 2 pages, and 4 rows also give 2.
        QCOMPARE(services.pageCount(2), std::optional<qint64>((own + 1) / 2));
        QList<CatalogueGateway::ListRow> page;
        QVERIFY(services.listPage(1, 2, [&](const CatalogueGateway::ListRow &r) { page << r; }));
        QCOMPARE(page.size(), 2);
        QList<CatalogueGateway::ListRow> all;
        // wholeList collects the rows of every page, so its count must equal the store's count.
        QVERIFY(services.wholeList([&](const CatalogueGateway::ListRow &r) { all << r; }));
        QCOMPARE(all.size(), int(own));
        // The hidden service comes as a typed row like the others.
        const auto hidden =
            std::find_if(all.cbegin(), all.cend(), [](const auto &r) { return r.id == u"3"; });
        QVERIFY(hidden != all.cend());
        QCOMPARE(hidden->name, QStringLiteral("图书代购"));
        QCOMPARE(hidden->level, QStringLiteral("0"));
        QVERIFY(!hidden->shown);
        QVERIFY(std::count_if(all.cbegin(), all.cend(), [](const auto &r) { return r.shown; }) >=
                2);
        // The first row of page 1 heads the whole list too, so both reads come back in the same
        // order.
        QCOMPARE(page.first().id, all.first().id);
    }

    // Only goods and services are listed, since these two families write a local row, in XIMU and
    // FUWU.
    void theLocalCopyFollowsThePortalId_data() {
        QTest::addColumn<Family>("family");
        QTest::addColumn<QString>("table");
        QTest::newRow("goods") << Family::Goods << "XIMU";
        QTest::newRow("services") << Family::Services << "FUWU";
    }
    void theLocalCopyFollowsThePortalId() {
        QFETCH(Family, family);
        QFETCH(QString, table);
        const CatalogueGateway gateway(family);
        // The padded name and price read back as "本地书" and 12.5, which shows saveLocal trims the
        // boxes before it writes them.
        Fields record = newRecord(QStringLiteral("  本地书  "));
        record[3].text = QStringLiteral(" 12.5 ");
        // 41 stands for the portal id; it is stored as R_ID, which is how localRows finds the row
        // again.
        QVERIFY(gateway.saveLocal(41, record, true));
        QList<QVariantList> rows = localRows(table, 41);
        QCOMPARE(rows.size(), 1);
        // The local firm column takes the session's OwnLocalId (kLocalId, 7), not the portal firm
        // id.
        QCOMPARE(rows[0][0].toInt(), kLocalId);
        QCOMPARE(rows[0][1].toString(), QStringLiteral("本地书"));
        QCOMPARE(rows[0][2].toDouble(), 12.5);
        // The flag passed to saveLocal reads back in NOTH: true here, and false after the second
        // save.
        QVERIFY(rows[0][3].toBool());
        // Saved again: the same row, not a second one.
        record[2].text = QStringLiteral("又一版");
        // The same R_ID updates the row in place, so one row remains.
        QVERIFY(gateway.saveLocal(41, record, false));
        rows = localRows(table, 41);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][1].toString(), QStringLiteral("又一版"));
        QVERIFY(!rows[0][3].toBool());
        // No stored id: nothing is written.
        QVERIFY(gateway.saveLocal(0, record, true));
        QVERIFY(localRows(table, 0).isEmpty());
    }

    void familiesWithoutALocalTableWriteNone() {
        for (Family family : {Family::Brands, Family::Pictures}) {
            // Brands and pictures report success, yet neither local table gets a row for 42.
            QVERIFY(CatalogueGateway(family).saveLocal(42, newRecord(QStringLiteral("无")), true));
            QVERIFY(localRows(QStringLiteral("XIMU"), 42).isEmpty());
            QVERIFY(localRows(QStringLiteral("FUWU"), 42).isEmpty());
        }
    }

    void aLocalColumnRefusingItsValueFailsAsLocalDb() {
        // The price column takes numbers only: a text in it is the
        // database's to refuse, and the failure says why.
        Fields record = newRecord(QStringLiteral("书"));
        record[3].text = QStringLiteral("abc");
        // The price box "abc" reaches the database, which rejects it; saveLocal reports LocalDb
        // with a non-empty detail and leaves no row for 43.
        const Gateway::Status saved = CatalogueGateway(Family::Goods).saveLocal(43, record, true);
        QVERIFY(!saved);
        QCOMPARE(saved.failure(), Gateway::Failure::LocalDb);
        QVERIFY(!saved.detail().isEmpty());
        QVERIFY(localRows(QStringLiteral("XIMU"), 43).isEmpty());
    }
};

// Runs under a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCatalogueGateway)
#include "tst_cataloguegateway.moc"
