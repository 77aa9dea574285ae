// The categories, attribute names and place lists read through their gateway
// against the portal emulator: the request each read sends, the typed rows
// it gives back, and failures as values.
#include "base/config.h"
#include "base/gbk.h"
#include "emulatorfixture.h"
#include "gateways/categorygateway.h"
#include "httptestserver.h"
#include "onlineclient.h"
#include "testenv.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
using Read = std::function<Gateway::PartialRows<LookupRow>()>;
using Place = CategoryGateway::PlaceList;

// Flattens the request's parameters into name, value, name, value, for example {"STABLE", "LEBI",
// "STRDATA", "id,lebi,", ...}, so the order is compared too.
QStringList sent(const RequestLogEntry &entry) {
    QStringList out;
    for (const auto &p : entry.params)
        out << p.first << p.second;
    return out;
}

// id and name of each row, ordered by id, as "id name".
QStringList byId(const QList<LookupRow> &rows) {
    QList<LookupRow> sorted = rows;
    // Ids are compared as numbers, so "10" sorts after "9"; the order in which the gateway gives
    // its rows does not matter.
    std::sort(sorted.begin(), sorted.end(), [](const LookupRow &a, const LookupRow &b) {
        return a.id.toLongLong() < b.id.toLongLong();
    });
    QStringList out;
    for (const LookupRow &row : sorted)
        out << row.id + u' ' + row.name;
    return out;
}
} // namespace

// Lets a std::function sit in a QTest data column and come out through QFETCH.
Q_DECLARE_METATYPE(Read)

class TestCategoryGateway : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;

    // Joins the first two columns of each store row as "id name"; the sql orders by id, which
    // matches byId.
    QStringList store(const QString &sql) const {
        QStringList out;
        for (const QVariantList &row : portal_->rows(sql))
            out << row.at(0).toString() + u' ' + row.at(1).toString();
        return out;
    }

private slots:
    // One emulator serves every test and is started only once; QVERIFY2 prints its error if it
    // does not run.
    void initTestCase() {
        TestEnv::init();
        portal_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
    }
    void init() {
        TestEnv::resetState();
        // The request log is cleared after connecting, so each test counts only the requests it
        // made itself.
        OnlineClient::connect(*portal_);
        portal_->clearRequests();
    }

    void readsSendTheirRequestAndGiveTheStoreRows_data() {
        QTest::addColumn<Read>("read");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("sql"); // id and name of the rows expected, by id
        const QString login = QStringLiteral("_vti_login/_vti_detail_field_s.asp");
        const QString product = QStringLiteral("_vti_product/_vti_detail_field_s.asp");
        // The first argument goes out as P_ID and the second as HAYE_ID; 0 asks for the top level.
        QTest::newRow("first category level")
            << Read([] { return CategoryGateway::categories(0, 3); }) << login
            << QStringList{"STABLE",   "LEBI",    "STRDATA",
                           "id,lebi,", "STOTHER", "P_ID=0 AND HAYE_ID=3"}
            << "SELECT id, lebi FROM lebi WHERE p_id = 0 AND haye_id = 3 ORDER BY id";
        QTest::newRow("subcategories")
            << Read([] { return CategoryGateway::categories(1, 3); }) << login
            << QStringList{"STABLE",   "LEBI",    "STRDATA",
                           "id,lebi,", "STOTHER", "P_ID=1 AND HAYE_ID=3"}
            << "SELECT id, lebi FROM lebi WHERE p_id = 1 AND haye_id = 3 ORDER BY id";
        QTest::newRow("attribute names of services")
            << Read([] { return CategoryGateway::attributeNames(3, 1); }) << login
            << QStringList{"STABLE",   "SHXI",    "STRDATA",
                           "id,shxi,", "STOTHER", "HAYE_ID=3 and xuze=1"}
            << "SELECT id, shxi FROM shxi WHERE haye_id = 3 AND xuze = 1 ORDER BY id";
        // Unlike the other reads, this one goes to the product page and has no xuze condition.
        QTest::newRow("every attribute name of a trade")
            << Read([] { return CategoryGateway::allAttributeNames(3); }) << product
            << QStringList{"STABLE", "SHXI", "STRDATA", "id,shxi,", "STOTHER", "HAYE_ID=3"}
            << "SELECT id, shxi FROM shxi WHERE haye_id = 3 ORDER BY id";
        // The 9 passed here is not sent: provinces go out without any STOTHER.
        QTest::newRow("provinces, no condition")
            << Read([] { return CategoryGateway::places(Place::Provinces, 9); }) << login
            << QStringList{"STABLE", "SHEN", "STRDATA", "id,shen,"}
            << "SELECT id, shen FROM shen ORDER BY id";
        QTest::newRow("areas of a province")
            << Read([] { return CategoryGateway::places(Place::Areas, 9); }) << login
            << QStringList{"STABLE", "AREA", "STRDATA", "id,area,", "STOTHER", "SHEN_ID=9"}
            << "SELECT id, area FROM area WHERE shen_id = 9 ORDER BY id";
        // Province 0 still sends SHEN_ID=0; the store holds no such areas, so both sides are
        // empty.
        QTest::newRow("areas of no province")
            << Read([] { return CategoryGateway::places(Place::Areas, 0); }) << login
            << QStringList{"STABLE", "AREA", "STRDATA", "id,area,", "STOTHER", "SHEN_ID=0"}
            << "SELECT id, area FROM area WHERE shen_id = 0 ORDER BY id";
        QTest::newRow("trades") << Read([] { return CategoryGateway::places(Place::Trades); })
                                << login << QStringList{"STABLE", "HAYE", "STRDATA", "id,haye,"}
                                << "SELECT id, haye FROM haye ORDER BY id";
    }
    void readsSendTheirRequestAndGiveTheStoreRows() {
        QFETCH(Read, read);
        QFETCH(QString, page);
        QFETCH(QStringList, params);
        QFETCH(QString, sql);
        const auto rows = read();
        QVERIFY(rows.ok());
        const auto requests = portal_->requests();
        // Each read is exactly one request.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().page, page);
        QCOMPARE(sent(requests.first()), params);
        QCOMPARE(byId(rows.value), store(sql));
    }

    // The seed holds rows for every list but the areas of no province: the
    // comparisons above are not of empty lists only.
    void seedListsAreNotEmpty() {
        QVERIFY(!CategoryGateway::categories(0, 3).value.isEmpty());
        QVERIFY(!CategoryGateway::attributeNames(3, 0).value.isEmpty());
        // The seed holds 34 provinces and 4 areas in province 9.
        QCOMPARE(CategoryGateway::places(Place::Provinces).value.size(), 34);
        QCOMPARE(CategoryGateway::places(Place::Areas, 9).value.size(), 4);
    }

    // A reply that breaks off keeps the rows read before it and says the read
    // failed; a portal that cannot be reached gives no rows and a failure.
    void failuresAreValues() {
        // After the start_pos marker, the reply holds one whole row (7, 整行) and a row with only an
        // id cell, 8, which is not read.
        HttpTestServer server([](const HttpTestRequest &) {
            HttpTestResponse a;
            a.body = Gbk::encode("start_pos<table><tr><td>7</td><td>整行</td></tr>"
                                 "<tr><td>8</td></tr></table>");
            return a;
        });
        Config::WebRoot = server.baseUrl();
        const auto partial = CategoryGateway::categories(0, 3);
        // The read fails with Transfer, yet the row read before the break is kept in value.
        QVERIFY(!partial.ok());
        QCOMPARE(partial.status.failure(), Gateway::Failure::Transfer);
        QCOMPARE(byId(partial.value), QStringList{"7 整行"});

        // Port 1 is closed, so no reply arrives and no rows are read.
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:1/");
        const auto none = CategoryGateway::places(Place::Trades);
        QCOMPARE(none.status.failure(), Gateway::Failure::Transfer);
        QVERIFY(none.value.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCategoryGateway)
#include "tst_categorygateway.moc"
