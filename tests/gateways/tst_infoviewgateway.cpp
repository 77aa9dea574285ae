// The information views through their gateway: sources and public tables,
// their columns, a public table's rows and the table cut out of a page.
#include "cataloguetest.h"
#include "gateways/infoviewgateway.h"

#include <QTest>

using namespace CatalogueTest;
using View = InfoViewGateway::View;

// Setup starts a fresh catalogue before each test and stops it after, so no test sees another
// test's rows.
class TestInfoViewGateway : public QObject {
    Q_OBJECT
    Setup setup_;

    // Collects each row the gateway hands over. The callback returns true for every row.
    QList<InfoViewGateway::Row> entries(View view) {
        QList<InfoViewGateway::Row> rows;
        InfoViewGateway::entries(view, [&](const InfoViewGateway::Row &r) {
            rows << r;
            return true;
        });
        return rows;
    }

private slots:
    void init() { QVERIFY(setup_.start()); }
    void cleanup() { setup_.stop(); }

    void publicTablesTheirColumnsAndRows() {
        const QList<InfoViewGateway::Row> tables = entries(View::PortalTables);
        // The catalogue holds two public tables. Their texts come back in column order, the last
        // being the table's code, ZHHU.
        QCOMPARE(tables.size(), 2);
        QCOMPARE(tables[0].id, QStringLiteral("1"));
        QCOMPARE(tables[0].texts, (QStringList{"展会信息", "0", "4", "ZHHU"}));

        QList<InfoViewGateway::Column> columns;
        QVERIFY(InfoViewGateway::columns(View::PortalTables, 1,
                                         [&](const InfoViewGateway::Column &c) { columns << c; }));
        QCOMPARE(columns.size(), 3);
        QCOMPARE(columns[0].caption, QStringLiteral("展会名称"));
        QCOMPARE(columns[0].width, 3000);

        QList<InfoViewGateway::Row> rows;
        // The rows of ZHHU are read with the argument 4 and come back three rows long, each row's
        // cells given as text.
        QVERIFY(InfoViewGateway::portalTable(QStringLiteral("ZHHU"), 4,
                                             [&](const InfoViewGateway::Row &r) {
                                                 rows << r;
                                                 return true;
                                             }));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].texts, (QStringList{"北京国际图书博览会", "北京", "2003-9-1"}));
    }

    void aSourcesTableIsCutOutOfItsPage() {
        const QList<InfoViewGateway::Row> sources = entries(View::Sources);
        // The sources read gives two entries. The second text of each is the page address, checked
        // here to end in the info page's path.
        QCOMPARE(sources.size(), 2); // the source not shown is left out
        const QString address = sources[0].texts.value(1);
        QVERIFY(address.endsWith(QStringLiteral("/info/hangqing.htm")));
        const Gateway::Result<QList<QStringList>> table =
            InfoViewGateway::sourceTable(address, QStringLiteral("今日行情"), 2, 3);
        QVERIFY(table);
        QCOMPARE(table->size(), 3);
        QCOMPARE(table->first(), (QStringList{"红楼梦", "18.50", "+0.50"}));

        // A page without that many tables after the marker, or without the marker.
        QCOMPARE(InfoViewGateway::sourceTable(address, QStringLiteral("今日行情"), 9, 3).failure(),
                 Gateway::Failure::Refused);
        QCOMPARE(InfoViewGateway::sourceTable(address, QStringLiteral("无此标记"), 1, 3).failure(),
                 Gateway::Failure::Refused);
        // An address that is not a web one is not fetched at all.
        setup_.portal->clearRequests();
        // A file address fails as Invalid, and the empty request log shows that nothing was
        // fetched.
        QCOMPARE(InfoViewGateway::sourceTable(QStringLiteral("file:///etc/passwd"),
                                              QStringLiteral("今日行情"), 1, 3)
                     .failure(),
                 Gateway::Failure::Invalid);
        QVERIFY(setup_.portal->requests().isEmpty());
        // A web address nothing answers fails as Transfer, unlike the Refused of a page that was
        // read.
        QCOMPARE(InfoViewGateway::sourceTable(QStringLiteral("http://127.0.0.1:9/x.htm"),
                                              QStringLiteral("今日行情"), 1, 3)
                     .failure(),
                 Gateway::Failure::Transfer);
    }
};

QTEST_GUILESS_MAIN(TestInfoViewGateway)
#include "tst_infoviewgateway.moc"
