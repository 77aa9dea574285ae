// The store's reads keep their statements prepared between requests: the
// rows written straight into an answer stay those of a fresh read through
// another connection, past the number of kept statements, after writes and
// after the table gains a column.
#include "answer.h"
#include "condition.h"
#include "gbkcodec.h"
#include "portalstore.h"
#include "querytext.h"
#include "tabledef.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

namespace {
const TableDef &goodsTable() {
    return *PortalTables::find(u"_vti_product", u"XIMU");
}

// The rows of the data answer the store writes for the request's parts.
QList<QStringList> answered(PortalStore &store, const QString &fields, const QString &where,
                            qint64 limit = -1) {
    const TableDef &goods = goodsTable();
    const auto columns = QueryText::fieldList(fields, goods);
    const auto condition = Condition::parse(where, goods);
    const auto order = QueryText::ordering(u"NOTH,ID", goods);
    if (!columns || !condition || !order) return {{QStringLiteral("request not understood")}};
    TableAnswer out;
    if (!store.selectInto(out, goods, *columns, *condition, *order, limit, 0))
        return {{QStringLiteral("failed: ") + store.lastError()}};
    const QString text = PortalGbk::decode(out.finish().body).value_or(QString());
    QList<QStringList> rows;
    for (QString row : text.split(QStringLiteral("<tr>")).mid(1)) {
        row = row.left(row.indexOf(QStringLiteral("</tr>")));
        QStringList cells;
        for (const QString &cell : row.split(QStringLiteral("<td>")).mid(1))
            cells << cell.left(cell.indexOf(QStringLiteral("</td>")));
        rows << cells;
    }
    return rows;
}

// The same rows read through a connection of the test's own, as the answer
// words them.
QList<QStringList> fresh(PortalStore &store, const QString &fields, const QString &where,
                         qint64 limit = -1) {
    const TableDef &goods = goodsTable();
    const auto columns = QueryText::fieldList(fields, goods);
    const auto condition = Condition::parse(where, goods);
    const auto order = QueryText::ordering(u"NOTH,ID", goods);
    PortalStore other(store.dataDir());
    if (!columns || !condition || !order || !other.connect()) return {};
    return other.select(goods, *columns, *condition, *order, limit, 0)
        .value_or(QList<QStringList>());
}

bool write(PortalStore &store, const QString &sql) {
    PortalStore other(store.dataDir());
    return other.connect() && other.exec(sql);
}
} // namespace

class TestPortalStoreReads : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<PortalStore> store_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        store_ = std::make_unique<PortalStore>(dir_.path());
        QVERIFY2(store_->open(), qPrintable(store_->lastError()));
        for (int i = 1; i <= 30; ++i) {
            QVERIFY(store_->exec(QStringLiteral("INSERT INTO ximu (id, qiye_id, ximu, jigex, noth) "
                                                "VALUES (?, ?, ?, ?, ?)"),
                                 {i, i % 3, QStringLiteral("商品%1").arg(i), 1.5 * i, i % 4 != 0}));
        }
    }

    // More request shapes than the store keeps prepared, each asked twice:
    // a statement dropped while kept elsewhere, or kept with the bindings of
    // an earlier request, answers other rows (or fails under the sanitizer).
    void manyShapesAnswerTheirOwnRows() {
        const QStringList fields{QStringLiteral("id,ximu,"), QStringLiteral("id,jigex,noth,"),
                                 QStringLiteral("ximu,id,qiye_id,")};
        for (int pass = 0; pass < 2; ++pass) {
            for (qsizetype shape = 0; shape < PortalStore::MaxKeptStatements + 6; ++shape) {
                const QString f = fields[shape % fields.size()];
                // The limit is bound; the shape differs by the condition's text.
                const QString where =
                    QStringLiteral("qiye_id=%1").arg((shape + pass) % 3) +
                    QStringLiteral(" and noth=true").repeated(int(shape / fields.size()));
                const auto rows = answered(*store_, f, where, 5 + shape % 4);
                QVERIFY(!rows.isEmpty());
                QCOMPARE(rows, fresh(*store_, f, where, 5 + shape % 4));
            }
        }
    }

    // Rows written by another connection between two reads of one shape are
    // in the second read: a kept statement holds no snapshot of the first.
    void aKeptStatementSeesLaterWrites() {
        const QString f = QStringLiteral("id,ximu,jigex,");
        const QString where = QStringLiteral("qiye_id=2");
        const auto before = answered(*store_, f, where);
        QVERIFY(write(*store_, QStringLiteral("INSERT INTO ximu (id, qiye_id, ximu, jigex, noth) "
                                              "VALUES (500, 2, '新到商品', 9.25, 1)")));
        QVERIFY(write(*store_, QStringLiteral("UPDATE ximu SET ximu = '改名' WHERE id = 2")));
        const auto after = answered(*store_, f, where);
        QCOMPARE(after, fresh(*store_, f, where));
        QCOMPARE(after.size(), before.size() + 1);
        QVERIFY(after.contains(QStringList{"500", "新到商品", "9.25"}));
        QVERIFY(after.contains(QStringList{"2", "改名", "3"}));
    }

    // The table gains a column and an index from another connection (as a
    // newer emulator's open() does): the kept statement is prepared anew.
    void aKeptStatementFollowsSchemaChanges() {
        const QString f = QStringLiteral("id,ximu,");
        const QString where = QStringLiteral("qiye_id=1");
        QVERIFY(!answered(*store_, f, where).isEmpty());
        QVERIFY(write(*store_, QStringLiteral("ALTER TABLE ximu ADD COLUMN later TEXT")));
        QVERIFY(write(*store_, QStringLiteral("CREATE INDEX ximu_later ON ximu (later)")));
        QVERIFY(write(*store_, QStringLiteral("DELETE FROM ximu WHERE id = 1")));
        const auto rows = answered(*store_, f, where);
        QCOMPARE(rows, fresh(*store_, f, where));
        QVERIFY(!rows.contains(QStringList{"1", "商品1"}));
        QCOMPARE(store_->count(goodsTable(), *Condition::parse(where, goodsTable())),
                 qint64(rows.size()));
    }

    // A count and a failed read leave their statements usable.
    void countsAndFailuresKeepStatementsUsable() {
        const auto where =
            Condition::parse(QStringLiteral("noth=true and qiye_id=0"), goodsTable());
        QVERIFY(where);
        const auto first = store_->count(goodsTable(), *where);
        QVERIFY(first && *first > 0);
        QVERIFY(write(*store_, QStringLiteral("INSERT INTO ximu (id, qiye_id, ximu, noth) "
                                              "VALUES (501, 0, '再来', 1)")));
        QCOMPARE(store_->count(goodsTable(), *where), std::optional<qint64>(*first + 1));
        // A read of a table that is gone fails with a reason, and the store
        // reads on once it is back.
        QVERIFY(write(*store_, QStringLiteral("ALTER TABLE ximu RENAME TO ximu_away")));
        QCOMPARE(store_->count(goodsTable(), *where), std::nullopt);
        QVERIFY(!store_->lastError().isEmpty());
        QVERIFY(answered(*store_, QStringLiteral("id,"), QStringLiteral("qiye_id=0"))
                    .first()
                    .first()
                    .startsWith(QStringLiteral("failed: ")));
        QVERIFY(write(*store_, QStringLiteral("ALTER TABLE ximu_away RENAME TO ximu")));
        QCOMPARE(store_->count(goodsTable(), *where), std::optional<qint64>(*first + 1));
    }

    // The plan of a search asks the index how many rows hold each trigram
    // of the term: a term nearly every row holds is scanned, a rare one read
    // through the index. That count is a read like the others: the bound on
    // a read's time stops it part-way, and a count stopped is not kept.
    void theIndexCountOfAPlanKeepsToTheTimeBound() {
        QTemporaryDir dir;
        PortalStore store(dir.path());
        QVERIFY2(store.open(), qPrintable(store.lastError()));
        constexpr int Goods = 20000;
        QVERIFY(store.exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < ?) INSERT INTO ximu (id, qiye_id, ximu, noth) "
                           "SELECT i, 1, CASE WHEN i % 100 = 0 THEN '稀有珍品' ELSE "
                           "'普通商品' END || i, 1 FROM n"),
            {Goods}));
        const TableDef &goods = goodsTable();
        PortalStore bounded(dir.path());
        QVERIFY(bounded.connect());
        bounded.startReadMeter(std::chrono::microseconds(1));
        const auto route = bounded.substringRoute(goods);
        route(QStringLiteral("ximu"), QStringLiteral("%普通商品%"));
        QVERIFY(bounded.readBoundHit());
        bounded.endReadMeter();

        // Unbounded, on the same connection: the counts are whole, and
        // those stopped before were not kept.
        QVERIFY(!route(QStringLiteral("ximu"), QStringLiteral("%普通商品%")));
        QVERIFY(route(QStringLiteral("ximu"), QStringLiteral("%稀有珍品%")));
        QVERIFY(!bounded.readBoundHit());
        // Either way the rows found are the same.
        const auto fields = QueryText::fieldList(u"id,", goods);
        for (const QString &term : {QStringLiteral("普通商品1"), QStringLiteral("稀有珍品1")}) {
            const auto where =
                Condition::parse(QStringLiteral("ximu like '%%1%'").arg(term), goods, route);
            QVERIFY(where);
            QCOMPARE(bounded.count(goods, *where),
                     std::optional<qint64>(
                         store
                             .select(goods, *fields,
                                     *Condition::parse(QStringLiteral("ximu like '%%1%'").arg(term),
                                                       goods),
                                     QString())
                             ->size()));
        }
    }
};

QTEST_MAIN(TestPortalStoreReads)
#include "tst_portal_storereads.moc"
