// The member's goods and services in DATA.MDB, through their gateway: rows
// read and written, the upload to the portal under the id kept with a row,
// refusals that keep that id, and the goods report's data.
#include "cataloguetest.h"
#include "gateways/localcataloguegateway.h"
#include "localdb/getdata.h"
#include "sessionwriter.h"

#include <QTest>

using namespace CatalogueTest;
using Family = LocalCatalogueGateway::Family;
using Fields = LocalCatalogueGateway::Fields;

// Declaring the metatype lets Family serve directly as a QTest data column.
Q_DECLARE_METATYPE(LocalCatalogueGateway::Family)

namespace {
// Fills boxes 0 to 9 so that every index exists. Box 1 has surrounding blanks that come back
// trimmed, boxes 6 and 7 carry a tag beside their text, and box 8 holds a CR LF line break.
Fields goodsFields(const QString &name) {
    Fields f;
    for (int i = 0; i <= 9; ++i)
        f.insert(i, {QString(), QString()});
    f[1].text = QStringLiteral(" NO-7 ");
    f[2].text = name;
    f[3].text = QStringLiteral("18.5");
    f[4].text = QStringLiteral("0.9"); // the goods' discount, a service's description
    f[5].text = QStringLiteral("20");
    f[6] = {QStringLiteral("文学"), QStringLiteral("2")};
    f[7] = {QStringLiteral("中华书局"), QStringLiteral("3")};
    f[8].text = QStringLiteral("介绍\r\n第二行");
    return f;
}

// The portal id kept with local row id.
qint64 portalIdOf(Family family, const QString &id) {
    // Reads R_ID from XIMU or FUWU by the local id. It gives -1 when no row has that id, so a
    // missing row never matches a real portal id.
    GetData db;
    const QString sql = QStringLiteral("SELECT R_ID FROM %1 WHERE ID=?")
                            .arg(family == Family::Goods ? "XIMU" : "FUWU");
    auto rs =
        family == Family::Goods ? db.GetXIMU(sql, {id.toInt()}) : db.GetFUWU(sql, {id.toInt()});
    return rs->eof() ? -1 : rs->value("R_ID").toLongLong();
}
} // namespace

class TestLocalCatalogueGateway : public QObject {
    Q_OBJECT
    Setup setup_;

    // Gives the last GET sent to the add page, or an empty entry if none was sent. Other methods
    // to that page are skipped.
    RequestLogEntry lastSave() const {
        RequestLogEntry last;
        for (const RequestLogEntry &e : setup_.portal->requestsTo("_vti_product/_vti_add.asp"))
            if (e.method == u"GET") last = e;
        return last;
    }

private slots:
    void init() { QVERIFY(setup_.start()); }
    void cleanup() { setup_.stop(); }

    void aSavedRowIsListedAndReadTrimmed_data() {
        QTest::addColumn<Family>("family");
        QTest::newRow("goods") << Family::Goods;
        QTest::newRow("services") << Family::Services;
    }
    // Saving with id 0 creates a row and returns its new id. Saving again under that id must
    // return the same id and change that row.
    void aSavedRowIsListedAndReadTrimmed() {
        QFETCH(Family, family);
        LocalCatalogueGateway gateway(family);
        QVERIFY(gateway.load());
        const Gateway::Result<QString> id =
            gateway.saveLocal(0, goodsFields(QStringLiteral("  新书  ")), true);
        QVERIFY(id);
        QVERIFY(id->toInt() > 0);
        // Saved again under its id: the same row.
        QCOMPARE(gateway.saveLocal(id->toInt(), goodsFields(QStringLiteral("再版")), false).value(),
                 id.value());

        // A second gateway reads the store afresh, so the checks below see what was saved rather
        // than the first gateway's own copy.
        LocalCatalogueGateway other(family);
        const Gateway::Result<QList<LocalCatalogueGateway::Row>> rows = other.load();
        QVERIFY(rows);
        QCOMPARE(rows->size(), 1);
        QCOMPARE(rows->first().id, id.value());
        QCOMPARE(rows->first().name, QStringLiteral("再版"));
        QVERIFY(!rows->first().shown);
        const Gateway::Result<Fields> record = other.record(id->toInt());
        QVERIFY(record);
        // " NO-7 " comes back trimmed, while the line break in box 8 comes back as CR LF.
        QCOMPARE(record->value(1).text, std::optional<QString>(QStringLiteral("NO-7")));
        QCOMPARE(record->value(8).text, std::optional<QString>(QStringLiteral("介绍\r\n第二行")));
        // Goods keep the category's and the brand's ids with their names.
        const bool goods = family == Family::Goods;
        QCOMPARE(record->value(6).tag.has_value(), goods);
        if (goods) {
            QCOMPARE(record->value(6).tag, std::optional<QString>(QStringLiteral("2")));
            QCOMPARE(record->value(7).text, std::optional<QString>(QStringLiteral("中华书局")));
        }
        // An id 100 past the saved one is not in the read rows, and asking for it fails as
        // Refused.
        QCOMPARE(other.record(id->toInt() + 100).failure(), Gateway::Failure::Refused);
        // Another member's rows are not listed.
        testSession().OwnLocalId = kLocalId + 1;
        QVERIFY(LocalCatalogueGateway(family).load()->isEmpty());
    }

    void theUploadKeepsThePortalIdWithTheRow() {
        LocalCatalogueGateway gateway(Family::Goods);
        QVERIFY(gateway.load());
        Fields fields = goodsFields(QStringLiteral("上传书"));
        const QString id = gateway.saveLocal(0, fields, true).value();
        // A row that was never uploaded keeps portal id 0.
        QCOMPARE(portalIdOf(Family::Goods, id), 0);

        const Gateway::Result<qint64> portalId = gateway.upload(fields, true);
        QVERIFY(portalId);
        QVERIFY(portalId.value() > 0);
        // The first upload stores the portal's new id in the local row's R_ID.
        QCOMPARE(portalIdOf(Family::Goods, id), portalId.value());
        QCOMPARE(
            setup_.portal
                ->scalar(QStringLiteral("SELECT ximu FROM ximu WHERE id=?"), {portalId.value()})
                .toString(),
            QStringLiteral("上传书"));
        // An empty attribute text is left out, so the portal keeps its own.
        QVERIFY(!lastSave().value(u"SHXI"));
        // The introduction from box 8 is uploaded on its own call after the record.
        QVERIFY(gateway.uploadIntroduction(fields[8].text.value()));

        // The second upload changes the same portal record.
        fields[2].text = QStringLiteral("改名书");
        fields[9].text = QStringLiteral("作者,出版社,");
        // The changed fields are saved locally before the second upload. That upload must reuse
        // the stored portal id and rename the same portal record.
        QVERIFY(gateway.saveLocal(id.toInt(), fields, true));
        QCOMPARE(gateway.upload(fields, true).value(), portalId.value());
        // With box 9 now holding text, SHXI is sent.
        QVERIFY(lastSave().value(u"SHXI"));
        QCOMPARE(
            setup_.portal
                ->scalar(QStringLiteral("SELECT ximu FROM ximu WHERE id=?"), {portalId.value()})
                .toString(),
            QStringLiteral("改名书"));
    }

    void aRefusedUploadKeepsTheIdTheRowHad() {
        const Fields fields = goodsFields(QStringLiteral("别家的书"));
        QString id;
        {
            LocalCatalogueGateway gateway(Family::Goods);
            QVERIFY(gateway.load());
            id = gateway.saveLocal(0, fields, true).value();
        }
        // The row names a portal record of another firm (goods 37 are firm 2's).
        {
            // The local row is pointed at portal goods 37 directly through GetData, before any
            // gateway reads it.
            GetData db;
            auto rs = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU WHERE ID=?"), {id.toInt()});
            rs->setValue(QStringLiteral("R_ID"), 37);
            rs->update();
        }
        LocalCatalogueGateway gateway(Family::Goods);
        QVERIFY(gateway.load());
        QVERIFY(gateway.record(id.toInt()));
        const Gateway::Result<qint64> refused = gateway.upload(fields, true);
        // The portal refuses the upload, and the row's R_ID stays 37. Goods 37's name must not
        // become this row's name.
        QCOMPARE(refused.failure(), Gateway::Failure::Refused);
        QCOMPARE(portalIdOf(Family::Goods, id), 37);
        QVERIFY(
            setup_.portal->scalar(QStringLiteral("SELECT ximu FROM ximu WHERE id=37")).toString() !=
            QStringLiteral("别家的书"));

        // When the portal cannot be reached, the upload fails as Transfer and still leaves R_ID at
        // 37.
        Setup::unreachable();
        QCOMPARE(gateway.upload(fields, true).failure(), Gateway::Failure::Transfer);
        QCOMPARE(portalIdOf(Family::Goods, id), 37);
    }

    // Where the portal keeps a number, the upload sends nothing but a
    // number: the field is named and nothing goes out. Box 4 is a free
    // remark in both families and goes out as typed, empty or not.
    void anUploadSendsNumbersOnly_data() {
        QTest::addColumn<Family>("family");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("named"); // -1: uploaded
        QTest::newRow("goods remark text") << Family::Goods << 4 << "买十送一" << -1;
        QTest::newRow("goods remark empty") << Family::Goods << 4 << "" << -1;
        // " 0.8 " is a remark, so it is sent as typed, blanks included, and never checked as a
        // number.
        QTest::newRow("goods remark number") << Family::Goods << 4 << " 0.8 " << -1;
        QTest::newRow("goods price") << Family::Goods << 3 << "12元" << 3;
        // A box holding only a blank is not a number, so the pack size box 5 is named.
        QTest::newRow("goods pack size empty") << Family::Goods << 5 << " " << 5;
        QTest::newRow("service price") << Family::Services << 3 << "abc" << 3;
        QTest::newRow("service description") << Family::Services << 4 << "说明" << -1;
    }
    void anUploadSendsNumbersOnly() {
        QFETCH(Family, family);
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(int, named);
        LocalCatalogueGateway gateway(family);
        QVERIFY(gateway.load());
        Fields fields = goodsFields(QStringLiteral("数值书"));
        QVERIFY(gateway.saveLocal(0, fields, true));
        fields[field].text = text;
        setup_.portal->clearRequests();
        // notANumber names the first box it finds that is not a number. value_or(-1) turns "none"
        // into the -1 the data uses for "uploaded".
        QCOMPARE(gateway.notANumber(fields).value_or(-1), named);
        const Gateway::Result<qint64> uploaded = gateway.upload(fields, true);
        if (named >= 0) {
            // A named box stops the upload as Invalid before any request reaches the add page.
            QCOMPARE(uploaded.failure(), Gateway::Failure::Invalid);
            QVERIFY(setup_.portal->requestsTo("_vti_product/_vti_add.asp").isEmpty());
            return;
        }
        QVERIFY(uploaded);
        const RequestLogEntry sent = lastSave();
        // ZHKO must carry box 4 exactly as typed. An empty box sends an empty value, which "(not
        // sent)" would fail to match.
        QCOMPARE(sent.value(u"ZHKO").value_or(QStringLiteral("(not sent)")),
                 fields[4].text.value_or(QString()));
    }

    void rowsMustBeReadFirst() {
        LocalCatalogueGateway gateway(Family::Goods);
        // Before load, reading, saving and uploading all fail as LocalDb, without touching the
        // store or the portal.
        QCOMPARE(gateway.record(1).failure(), Gateway::Failure::LocalDb);
        QCOMPARE(gateway.saveLocal(0, goodsFields(QStringLiteral("书")), true).failure(),
                 Gateway::Failure::LocalDb);
        QCOMPARE(gateway.upload(goodsFields(QStringLiteral("书")), true).failure(),
                 Gateway::Failure::LocalDb);
    }

    void aRefusedLocalValueKeepsTheStoredRow() {
        LocalCatalogueGateway gateway(Family::Goods);
        QVERIFY(gateway.load());
        Fields fields = goodsFields(QStringLiteral("原书"));
        const QString id = gateway.saveLocal(0, fields, true).value();
        fields[2].text = QStringLiteral("新名");
        fields[3].text = QStringLiteral("abc"); // the price column takes numbers only
        const Gateway::Result<QString> refused = gateway.saveLocal(id.toInt(), fields, true);
        // A price the column cannot take makes the save fail as LocalDb, with a detail text. A
        // fresh read still shows the old name, so no part of the save was kept.
        QCOMPARE(refused.failure(), Gateway::Failure::LocalDb);
        QVERIFY(!refused.status().detail().isEmpty());
        QCOMPARE(LocalCatalogueGateway(Family::Goods).load()->first().name, QStringLiteral("原书"));
    }

    // A row another window changed since this one read it is not
    // overwritten, and the failure says so apart from other refusals.
    void aRowChangedElsewhereIsToldApart() {
        LocalCatalogueGateway first(Family::Goods);
        QVERIFY(first.load());
        const QString id = first.saveLocal(0, goodsFields(QStringLiteral("原书")), true).value();
        LocalCatalogueGateway second(Family::Goods);
        QVERIFY(second.load());
        // The second gateway saves the row after the first gateway read it, so the first gateway's
        // copy is now out of date.
        QVERIFY(second.saveLocal(id.toInt(), goodsFields(QStringLiteral("别处改名")), true));
        const Gateway::Result<QString> stale =
            first.saveLocal(id.toInt(), goodsFields(QStringLiteral("本窗改名")), true);
        // The first gateway's save fails as Stale, not as Refused or LocalDb, and the other
        // window's name stays in the store.
        QCOMPARE(stale.failure(), Gateway::Failure::Stale);
        QCOMPARE(LocalCatalogueGateway(Family::Goods).load()->first().name,
                 QStringLiteral("别处改名"));
    }

    void theReportReadsTheMembersGoods() {
        LocalCatalogueGateway gateway(Family::Goods);
        QVERIFY(gateway.load());
        gateway.saveLocal(0, goodsFields(QStringLiteral("甲书")), true);
        gateway.saveLocal(0, goodsFields(QStringLiteral("乙书")), true);
        // The report data holds only this member's goods: the two rows saved here.
        const Gateway::Result<Report::DataPtr> data = LocalCatalogueGateway::catalogueReport();
        QVERIFY(data);
        QCOMPARE(data.value()->rowCount(), 2);
        const int name = data.value()->fieldIndex(QStringLiteral("XIMU"));
        QVERIFY(name >= 0);
        QStringList names{data.value()->value(0, name).toString(),
                          data.value()->value(1, name).toString()};
        names.sort();
        // The names are sorted before the comparison, so the report's row order does not matter.
        QCOMPARE(names, (QStringList{"乙书", "甲书"}));
        // Every column the report shows is in the data.
        const auto columns = LocalCatalogueGateway::reportColumns();
        // Every column the report shows must exist in the data; a missing one is named in the
        // failure message.
        for (const QString &c : {columns.number, columns.name, columns.price, columns.perBox})
            QVERIFY2(data.value()->fieldIndex(c) >= 0, qPrintable(c));
    }
};

QTEST_GUILESS_MAIN(TestLocalCatalogueGateway)
#include "tst_localcataloguegateway.moc"
