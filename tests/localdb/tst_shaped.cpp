// Shaped record sets (parent and child queries related by columns) and the saved queries of
// the order statistics, on a small set of local orders.
#include "localdb/getdata.h"
#include "localdb/programend.h"
#include "localdb/shapedrecordset.h"
#include "testenv.h"

#include <QDate>
#include <QTest>

#include <optional>

using namespace LocalDb;

namespace {
// Member 12 buys from suppliers 57 and 58 and sells to customer 90.
struct Line {
    // Only the goods, category, quantity and price below are read by addOrder; each goes into one
    // GOKU line of the order.
    int order;
    int goodsId;
    QString goods;
    // One category, 儿童'读物, carries a single quote, so the wizard queries later have to match it
    // when it comes back as a bound parameter.
    QString category;
    // A negative quantity stands for goods returned: order 1002 has -3, which the month command's
    // thsl column picks up.
    double qty, price;
};

// Writes one GOHU header and then its GOKU lines, each read back later by R_ID. Both record sets
// are opened on the rows of this R_ID, and each id is used once in this test. The header's id,
// read after its update, becomes every line's GOHU_ID.
void addOrder(GetData &db, int portalId, int supplierId, const QString &supplier, int customerId,
              const QString &customer, const QDate &date, const QList<Line> &lines) {
    // Nothing is made final until commit at the end, so the header and its lines go in together.
    Transaction tx(db);
    auto head = db.GetGOHU(QStringLiteral("SELECT * FROM GOHU WHERE R_ID=?"), {portalId});
    head->addNew();
    head->setValue(QStringLiteral("R_ID"), portalId);
    head->setValue(QStringLiteral("gosh_id"), supplierId);
    head->setValue(QStringLiteral("gosh"), supplier);
    head->setValue(QStringLiteral("kehu_id"), customerId);
    head->setValue(QStringLiteral("kehu"), customer);
    head->setValue(QStringLiteral("GOHU_NO"), QStringLiteral("G%1").arg(portalId));
    head->setValue(QStringLiteral("GHRQ"), date);
    head->update();
    auto rows = db.GetGOKU(QStringLiteral("SELECT * FROM GOKU WHERE R_ID=?"), {portalId});
    for (const Line &l : lines) {
        rows->addNew();
        rows->setValue(QStringLiteral("R_ID"), portalId);
        // This relies on update having filled in the header's id; ordersRelateTheirLines checks
        // that each line's gohu_id equals its order's ID.
        rows->setValue(QStringLiteral("GOHU_ID"), head->value(QStringLiteral("id")));
        rows->setValue(QStringLiteral("XIMU_ID"), l.goodsId);
        rows->setValue(QStringLiteral("XIMU"), l.goods);
        rows->setValue(QStringLiteral("LEBI"), l.category);
        rows->setValue(QStringLiteral("SHLI"), l.qty);
        rows->setValue(QStringLiteral("JIGE"), l.price);
        // Worked example: 2 at 10 gives JINE 20 and YNSH 18, ninety percent of the amount.
        rows->setValue(QStringLiteral("JINE"), l.qty * l.price);
        rows->setValue(QStringLiteral("YNSH"), l.qty * l.price * 0.9);
        rows->update();
    }
    tx.commit();
}

// Walks the set from first to eof and collects the field's text in row order, leaving the cursor
// at eof.
QStringList column(RecordSet &rs, const QString &field) {
    QStringList out;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        out << rs.text(field);
    return out;
}

// Purchases of member 12 by month: month, goods of the month, lines of that goods in that
// month, related by two column pairs; return columns computed per line.
ShapeCommand monthCommand() {
    // Casting the year and month to INTEGER drops leading zeros: 2003-05-03 gives 2003年5月, not
    // 2003年05月, so every level builds the same key text for the same month.
    const QString month =
        QStringLiteral("CAST(strftime('%Y', gohu.ghrq) AS INTEGER) || '年' || "
                       "CAST(strftime('%m', gohu.ghrq) AS INTEGER) || '月' AS month_id");
    // Joins each line to its header and keeps purchases of member 12; each level binds 12 to its
    // own placeholder.
    const QString own = QStringLiteral(" FROM gohu, goku WHERE gohu.ID = goku.gohu_ID AND "
                                       "gohu.kehu_id = ?");
    // Each level lists its alias, SQL, parameters, relation pairs (parent column, child column)
    // and child levels. The top level has no relation. The third level pairs month_id with
    // MONTH_ID, so relation column names must match regardless of case. thsl is a line's quantity
    // when it is negative and 0 otherwise.
    return ShapeCommand{
        QStringLiteral("Cmdgoku_month"),
        QStringLiteral("SELECT DISTINCT ") + month + QStringLiteral(" FROM gohu WHERE kehu_id = ?"),
        {12},
        {},
        {{QStringLiteral("Cmdgoku_month_ximu"),
          QStringLiteral("SELECT DISTINCT ") + month + QStringLiteral(", goku.ximu_id, goku.ximu") +
              own,
          {12},
          {{QStringLiteral("month_id"), QStringLiteral("month_id")}},
          {{QStringLiteral("Cmdgoku_month_ximu_goku"),
            QStringLiteral("SELECT ") + month +
                QStringLiteral(", goku.ximu_id, gohu.ghrq, goku.SHLI, goku.JINE, "
                               "CASE WHEN goku.SHLI < 0 THEN goku.SHLI ELSE 0 END AS thsl") +
                own,
            {12},
            {{QStringLiteral("month_id"), QStringLiteral("MONTH_ID")},
             {QStringLiteral("ximu_id"), QStringLiteral("ximu_id")}},
            {}}}}}};
}
} // namespace

// dir_ and db_ are optional so they are built in initTestCase, after TestEnv::init, and torn down
// in cleanupTestCase.
class TestShaped : public QObject {
    Q_OBJECT
    std::optional<TempProgramDir> dir_;
    std::optional<GetData> db_;

private slots:
    void initTestCase() {
        TestEnv::init();
        // Any attempt to end the program during these tests becomes a test failure instead.
        ProgramEnd::setHook([](int) { QFAIL("the program was ended"); });
        // The program directory is set up before the database that lives in it.
        dir_.emplace();
        db_.emplace();
        GetData &db = *db_;
        // Orders 1001, 1002 and 1004 are purchases by member 12, and 1004 has no lines. Order 1003
        // is a sale by 12 to customer 90, so the kehu_id = 12 filters leave it out.
        addOrder(db, 1001, 57, QStringLiteral("甲供商"), 12, QStringLiteral("本公司"),
                 QDate(2003, 5, 3),
                 {{0, 501, QStringLiteral("童话"), QStringLiteral("儿童'读物"), 2, 10},
                  {0, 502, QStringLiteral("字典"), QStringLiteral("工具书"), 1, 30}});
        addOrder(db, 1002, 58, QStringLiteral("乙供商"), 12, QStringLiteral("本公司"),
                 QDate(2003, 10, 1),
                 {{0, 601, QStringLiteral("地图"), QStringLiteral("工具书"), -3, 10}});
        addOrder(db, 1003, 12, QStringLiteral("本公司"), 90, QStringLiteral("丙客户"),
                 QDate(2003, 5, 20),
                 {{0, 701, QStringLiteral("画册"), QStringLiteral("艺术"), 4, 5}});
        addOrder(db, 1004, 57, QStringLiteral("甲供商"), 12, QStringLiteral("本公司"),
                 QDate(2003, 5, 25), {});
    }
    void cleanupTestCase() {
        // The database goes before its directory, the reverse of the order they were made in.
        db_.reset();
        dir_.reset();
    }

    // The order form: header with constant firm texts, its lines as the chapter.
    void ordersRelateTheirLines() {
        // The first two parameters fill the constant GSMC and KHMC columns and the next three fill
        // the R_ID list. The quote in 甲'供商 must come back unchanged.
        ShapeCommand cmd{
            QStringLiteral("Cmd_Gohu"),
            QStringLiteral("SELECT GOHU.*, ? AS GSMC, ? AS KHMC FROM GOHU WHERE R_ID IN (?, ?, ?)"),
            {QStringLiteral("甲'供商"), QStringLiteral("本公司"), 1001, 1002, 1004},
            {},
            {{QStringLiteral("Cmd_goku"),
              QStringLiteral("SELECT * FROM GOKU WHERE R_ID IN (?, ?, ?) ORDER BY id"),
              {1001, 1002, 1004},
              {{QStringLiteral("ID"), QStringLiteral("GOHU_ID")}},
              {}}}};
        // Three headers match (1001, 1002, 1004). Each header's lines are the chapter's rows whose
        // GOHU_ID equals its ID.
        auto orders = db_->GetCmdGohu(cmd);
        QCOMPARE(orders->recordCount(), 3);
        QCOMPARE(orders->chapterNames(), QStringList{QStringLiteral("Cmd_goku")});
        QMap<int, QStringList> linesByOrder;
        for (orders->moveFirst(); !orders->eof(); orders->moveNext()) {
            QCOMPARE(orders->text(QStringLiteral("gsmc")), QStringLiteral("甲'供商"));
            // The chapter is looked up regardless of case and holds only the current order's
            // lines.
            auto lines = orders->chapter(QStringLiteral("CMD_GOKU"));
            QVERIFY(!lines->isUpdatable());
            const int order = orders->value(QStringLiteral("r_id")).toInt();
            for (lines->moveFirst(); !lines->eof(); lines->moveNext()) {
                QCOMPARE(lines->value(QStringLiteral("gohu_id")),
                         orders->value(QStringLiteral("ID")));
                linesByOrder[order] << lines->text(QStringLiteral("ximu"));
            }
        }
        QCOMPARE(linesByOrder.value(1001),
                 QStringList({QStringLiteral("童话"), QStringLiteral("字典")}));
        QCOMPARE(linesByOrder.value(1002), QStringList{QStringLiteral("地图")});
        // An order without lines gives an empty chapter, not an error.
        QVERIFY(linesByOrder.value(1004).isEmpty());
        // An alias that names no level throws DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, orders->chapter(QStringLiteral("Cmd_other")));

        // A chapter outlives the set it came from and the next set opened in its place.
        orders->moveFirst();
        // Taken while on order 1001. Resetting the parent and opening a new set under the same
        // alias must not change what it holds.
        auto kept = orders->chapter(QStringLiteral("cmd_goku"));
        orders.reset();
        db_->GetCmdGohu(ShapeCommand{QStringLiteral("Cmd_Gohu"),
                                     QStringLiteral("SELECT * FROM GOHU WHERE R_ID = ?"),
                                     {1002},
                                     {},
                                     {}});
        QStringList keptLines;
        for (kept->moveFirst(); !kept->eof(); kept->moveNext())
            keptLines << kept->text(QStringLiteral("ximu"));
        QCOMPARE(keptLines, QStringList({QStringLiteral("童话"), QStringLiteral("字典")}));
    }

    // Three levels (purchases of member 12 by month).
    void threeLevelsByMonth() {
        const ShapeCommand cmd = monthCommand();
        // The months level comes from SELECT DISTINCT over GOHU, so 1004 (2003-05-25) adds no
        // second May row.
        auto months = db_->GetCmdGoku(cmd);
        QStringList seen;
        QMap<QString, double> returned;
        for (months->moveFirst(); !months->eof(); months->moveNext()) {
            const QString m = months->text(QStringLiteral("MONTH_ID"));
            auto goods = months->chapter(QStringLiteral("cmdgoku_month_ximu"));
            for (goods->moveFirst(); !goods->eof(); goods->moveNext()) {
                auto lines = goods->chapter(QStringLiteral("CmdGoku_Month_Ximu_Goku"));
                // Every goods row has at least one line, because the lower two levels share the
                // same join and filter.
                QVERIFY(lines->recordCount() > 0);
                for (lines->moveFirst(); !lines->eof(); lines->moveNext()) {
                    QCOMPARE(lines->text(QStringLiteral("month_id")), m);
                    QCOMPARE(lines->value(QStringLiteral("ximu_id")),
                             goods->value(QStringLiteral("ximu_id")));
                    // Worked example: October has the single line of -3, so it sums to -3.0. May's
                    // lines are positive and sum to 0.0.
                    returned[m] += lines->value(QStringLiteral("thsl")).toDouble();
                }
                seen << m + QLatin1Char('/') + goods->text(QStringLiteral("ximu"));
            }
        }
        seen.sort();
        // Order 1004 has no lines and so gives no goods. 1003 falls outside kehu_id = 12.
        QCOMPARE(seen,
                 QStringList({QStringLiteral("2003年10月/地图"), QStringLiteral("2003年5月/字典"),
                              QStringLiteral("2003年5月/童话")}));
        QCOMPARE(returned.value(QStringLiteral("2003年10月")), -3.0);
        QCOMPARE(returned.value(QStringLiteral("2003年5月")), 0.0);
    }

    // A report reads chapters as views: the same rows and values as the record sets'
    // chapters, at every level; an unknown level, a row outside and a field outside give
    // nothing; a view outlives the set it came from.
    void viewsReadWhatChaptersRead() {
        auto months = db_->GetCmdGoku(monthCommand());
        const QString goodsAlias = QStringLiteral("CMDGOKU_MONTH_XIMU");
        const QString linesAlias = QStringLiteral("cmdgoku_month_ximu_goku");
        QList<ShapeView> kept;
        QStringList viewed, read;
        for (months->moveFirst(); !months->eof(); months->moveNext()) {
            // The view and the record-set chapter are built for the same parent row and are
            // compared row by row.
            const ShapeView goodsView = months->chapterView(goodsAlias);
            auto goods = months->chapter(goodsAlias);
            QCOMPARE(goodsView.rowCount(), goods->recordCount());
            QVERIFY(goodsView.hasChapter(linesAlias));
            // A row index one past the end, or negative, gives a null view rather than an error.
            QVERIFY(goodsView.chapter(goodsView.rowCount(), linesAlias).isNull());
            QVERIFY(goodsView.chapter(-1, linesAlias).isNull());
            QVERIFY(goodsView.chapter(0, QStringLiteral("no_such_level")).isNull());
            int g = 0;
            for (goods->moveFirst(); !goods->eof(); goods->moveNext(), ++g) {
                const ShapeView lines = goodsView.chapter(g, linesAlias);
                kept << lines;
                // Field names are looked up regardless of case, as with record sets.
                const int jine = lines.fieldIndex(QStringLiteral("Jine"));
                QVERIFY(jine >= 0);
                // Reading at the index given for an unknown field yields a null value.
                QVERIFY(lines.value(0, lines.fieldIndex(QStringLiteral("nothing"))).isNull());
                QVERIFY(lines.value(lines.rowCount(), jine).isNull());
                for (int r = 0; r < lines.rowCount(); ++r)
                    viewed << lines.value(r, jine).toString();
                auto rows = goods->chapter(linesAlias);
                for (rows->moveFirst(); !rows->eof(); rows->moveNext())
                    read << rows->value(QStringLiteral("jine")).toString();
            }
        }
        QCOMPARE(viewed, read);
        // Three lines in all: two from order 1001 and one from 1002.
        QCOMPARE(read.size(), 3);
        QVERIFY(months->chapterView(QStringLiteral("no_such_level")).isNull());
        // The kept views must still give the same JINE values once their source set is gone.
        months.reset();
        QStringList keptValues;
        for (const ShapeView &lines : kept)
            for (int r = 0; r < lines.rowCount(); ++r)
                keptValues << lines.value(r, lines.fieldIndex(QStringLiteral("JINE"))).toString();
        QCOMPARE(keptValues, read);
    }

    void relationToUnknownColumnIsAnError() {
        // The relation names a parent column the top query does not have, so running the command
        // must fail with FieldNotFound.
        ShapeCommand cmd{QStringLiteral("top"),
                         QStringLiteral("SELECT * FROM GOHU"),
                         {},
                         {},
                         {{QStringLiteral("lines"),
                           QStringLiteral("SELECT * FROM GOKU"),
                           {},
                           {{QStringLiteral("NO_SUCH"), QStringLiteral("GOHU_ID")}},
                           {}}}};
        try {
            db_->GetCmdGohu(cmd);
            QFAIL("a relation to an unknown column was accepted");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), int(DbError::FieldNotFound));
        }
        // A flat command is a one-level shaped set (the goods catalogue print).
        auto flat = db_->GetCmdXimu({QStringLiteral("ximu"),
                                     QStringLiteral("select * from ximu where qiye_id=?"),
                                     {12},
                                     {},
                                     {}});
        QCOMPARE(flat->recordCount(), 0);
        QVERIFY(flat->hasField(QStringLiteral("XIMU_NO")));
    }

    // The saved queries answer the statistics wizards' list queries.
    void savedQueriesAnswerTheWizards_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("expected");
        // Suppliers 57 and 58 sold to member 12; ORDER BY 1 puts 甲供商 before 乙供商 by id.
        QTest::newRow("suppliers of purchases")
            << QStringLiteral("SELECT distinct gosh_id,gosh FROM vgskh where kehu_id=? ORDER BY 1")
            << QVariantList{12} << QStringLiteral("gosh")
            << QStringList{QStringLiteral("甲供商"), QStringLiteral("乙供商")};
        // Sales are found from the other side: 12 as gosh_id, which only order 1003 has.
        QTest::newRow("customers of sales")
            << QStringLiteral("SELECT distinct kehu_id,kehu FROM vgskh where gosh_id=?")
            << QVariantList{12} << QStringLiteral("KEHU") << QStringList{QStringLiteral("丙客户")};
        QTest::newRow("categories of purchases")
            << QStringLiteral("SELECT distinct lebi FROM vLEBI WHERE KEHU_ID=? ORDER BY lebi")
            << QVariantList{12} << QStringLiteral("LEBI")
            << QStringList{QStringLiteral("儿童'读物"), QStringLiteral("工具书")};
        QTest::newRow("categories of sales")
            << QStringLiteral("SELECT distinct lebi FROM vLEBI WHERE GOSH_ID=?") << QVariantList{12}
            << QStringLiteral("lebi") << QStringList{QStringLiteral("艺术")};
        // The quoted category is matched through a bound parameter.
        QTest::newRow("goods of a category with a quote")
            << QStringLiteral("SELECT distinct ximu FROM vXIMU WHERE kehu_id=? and lebi=?")
            << QVariantList{12, QStringLiteral("儿童'读物")} << QStringLiteral("XIMU")
            << QStringList{QStringLiteral("童话")};
        QTest::newRow("goods of sales")
            << QStringLiteral("SELECT distinct ximu FROM vximu WHERE gosh_id=? and lebi=?")
            << QVariantList{12, QStringLiteral("艺术")} << QStringLiteral("ximu")
            << QStringList{QStringLiteral("画册")};
    }
    void savedQueriesAnswerTheWizards() {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(QString, field);
        QFETCH(QStringList, expected);
        auto rs = db_->GetXIMU(sql, params);
        QStringList got = column(*rs, field);
        // Without ORDER BY the row order is not fixed, so the results are sorted before comparing.
        if (!sql.contains(QStringLiteral("ORDER BY"))) got.sort();
        QCOMPARE(got, expected);
        // recordCount must match the rows walked; DISTINCT keeps 甲供商 once, however many of its
        // orders the view holds.
        QCOMPARE(rs->recordCount(), expected.size());
    }
};

QTEST_MAIN(TestShaped)
#include "tst_shaped.moc"
