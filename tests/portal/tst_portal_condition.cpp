// The condition grammar, field lists and orderings, checked on their own.
#include "condition.h"
#include "querytext.h"

#include <QtTest>

namespace {
// Every test here parses against this table. Only secret has the third flag set, and the refused
// cases and orderings show that secret cannot be named in a condition or an ordering.
TableDef orders() {
    TableDef t;
    t.folder = QStringLiteral("_vti_product");
    t.name = QStringLiteral("GOHU");
    t.sqlTable = QStringLiteral("gohu");
    t.columns = {{QStringLiteral("id"), ColumnType::Int, false, true},
                 {QStringLiteral("kehu_id"), ColumnType::Int},
                 {QStringLiteral("gosh"), ColumnType::Text},
                 {QStringLiteral("ghrq"), ColumnType::Date},
                 {QStringLiteral("noth"), ColumnType::Bool},
                 {QStringLiteral("secret"), ColumnType::Text, true}};
    return t;
}
} // namespace

class TestPortalCondition : public QObject {
    Q_OBJECT
private slots:
    // Column names are matched in any letter case and come out in lower case and double-quoted;
    // every literal becomes a "?" bind. A date written #3/1/2003# is read as month/day/year and
    // bound as "2003-03-01". A doubled quote in text binds as one quote.
    void accepted_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("binds");
        // Blank text is accepted and gives empty SQL with no binds.
        QTest::newRow("empty") << "  "
                               << "" << QVariantList{};
        QTest::newRow("number") << "ID=12"
                                << "\"id\" = ?" << QVariantList{12};
        QTest::newRow("text with doubled quote") << "gosh='O''Neil'"
                                                 << "\"gosh\" = ?" << QVariantList{"O'Neil"};
        QTest::newRow("like") << "gosh like '%a''b%'"
                              << "\"gosh\" LIKE ?" << QVariantList{"%a'b%"};
        QTest::newRow("dates") << "kehu_id=3 and ghrq>=#3/1/2003# and ghrq<=#12/31/2003#"
                               << "\"kehu_id\" = ? AND \"ghrq\" >= ? AND \"ghrq\" <= ?"
                               << QVariantList{3, "2003-03-01", "2003-12-31"};
        // The client's encoder escapes "<" and ">"; quoted text keeps its entities.
        QTest::newRow("escaped operators")
            << "ghrq&gt;=#3/1/2003# and ghrq&LT;=#12/31/2003# and gosh='a&gt;=b'"
            << "\"ghrq\" >= ? AND \"ghrq\" <= ? AND \"gosh\" = ?"
            << QVariantList{"2003-03-01", "2003-12-31", "a&gt;=b"};
        // TRUE and FALSE, in any letter case, bind as 1 and 0 on a flag column.
        QTest::newRow("flag") << "NOTH=TRUE AND noth=false"
                              << "\"noth\" = ? AND \"noth\" = ?" << QVariantList{1, 0};
        QTest::newRow("set") << "id in (1, 2,3)"
                             << "\"id\" IN (?,?,?)" << QVariantList{1, 2, 3};
        QTest::newRow("or group without blank")
            << "kehu_id=1 and(gosh='a' or gosh='b')"
            << "\"kehu_id\" = ? AND (\"gosh\" = ? OR \"gosh\" = ?)" << QVariantList{1, "a", "b"};
        QTest::newRow("plain or") << "kehu_id=0 or kehu_id=4"
                                  << "\"kehu_id\" = ? OR \"kehu_id\" = ?" << QVariantList{0, 4};
        QTest::newRow("statement text stays a value")
            << "gosh='x; drop table gohu'"
            << "\"gosh\" = ?" << QVariantList{"x; drop table gohu"};
    }
    // The binds are compared as strings, so 12 and "12" count as equal; the bind type is not
    // checked here.
    void accepted() {
        QFETCH(QString, text);
        QFETCH(QString, sql);
        QFETCH(QVariantList, binds);
        const auto c = Condition::parse(text, orders());
        QVERIFY(c.has_value());
        QCOMPARE(c->sql, sql);
        QCOMPARE(c->binds.size(), binds.size());
        for (int i = 0; i < binds.size(); ++i)
            QCOMPARE(c->binds[i].toString(), binds[i].toString());
    }

    // Each text here must make parse return nothing. The set includes an impossible date (2/30),
    // an ISO date, a number compared with a date, a flag value on a text column, ">" and "<>"
    // (only "=", ">=", "<=", "like" and "in" are accepted above), comments, "not", and "null".
    void refused_data() {
        QTest::addColumn<QString>("text");
        for (const char *t : {"1=1",
                              "id=1;",
                              "id=1 and",
                              "and id=1",
                              "id='1",
                              "(id=1",
                              "id=1)",
                              "id==1",
                              "id<>1",
                              "id>1",
                              "gosh>=#2/30/2003#",
                              "ghrq>=#2003-01-01#",
                              "ghrq>=5",
                              "gosh=true",
                              "id in ()",
                              "id in (1,)",
                              "id in ('a')",
                              "unknown=1",
                              "secret='x'",
                              "secret like '%'",
                              "id=1 -- x",
                              "id=1 /* */",
                              "id=12abc",
                              "ghrq>=#1/1/2003",
                              "id = 1 or",
                              "not id=1",
                              "id=null"})
            QTest::newRow(t) << QString::fromLatin1(t);
        // 100 levels of nesting are refused, while a single parenthesised group is accepted in
        // accepted_data.
        QTest::newRow("too deep") << QString(100, u'(') + "id=1" + QString(100, u')');
    }
    void refused() {
        QFETCH(QString, text);
        QVERIFY(!Condition::parse(text, orders()).has_value());
    }

    // Naming any column the table lacks, here qiye_id, fails the whole parse.
    // conjunctionOfEqualities holds only for "="-terms joined by "and"; an "or" or a "like" clears
    // it. The equalities keep their written order, so index 1 is kehu_id.
    void recordConditions() {
        const auto record = Condition::parse(u"id=0 and qiye_id=7", orders());
        QVERIFY(!record.has_value()); // qiye_id is not a column of this table
        const auto c = Condition::parse(u"id=5 and kehu_id=7", orders());
        QVERIFY(c && c->conjunctionOfEqualities);
        QCOMPARE(c->equalities.size(), 2);
        QCOMPARE(c->equalities[1].first, QStringLiteral("kehu_id"));
        QVERIFY(!Condition::parse(u"id=5 or kehu_id=7", orders())->conjunctionOfEqualities);
        QVERIFY(!Condition::parse(u"id=5 and gosh like 'a'", orders())->conjunctionOfEqualities);
    }

    // A field list may have blanks and a trailing comma and comes out in lower case; an empty list
    // or an unknown name fails. Sorting by NOTH gives noth DESC. "id" is appended as the last sort
    // key unless it is already named, so "NOTH,ID" does not repeat it. An empty ordering gives
    // "id" alone.
    void fieldListsAndOrderings() {
        const TableDef t = orders();
        const auto fields = QueryText::fieldList(u"ID,gosh, ghrq ,", t);
        QVERIFY(fields && fields->size() == 3);
        QCOMPARE(fields->at(0)->name, QStringLiteral("id"));
        QVERIFY(!QueryText::fieldList(u",,", t));
        QVERIFY(!QueryText::fieldList(u"id,nothere,", t));
        QCOMPARE(*QueryText::ordering(u"NOTH,ID", t), QStringLiteral("\"noth\" DESC, \"id\""));
        QCOMPARE(*QueryText::ordering(u"GHRQ DESC", t), QStringLiteral("\"ghrq\" DESC, \"id\""));
        QCOMPARE(*QueryText::ordering(u"", t), QStringLiteral("\"id\""));
        QVERIFY(!QueryText::ordering(u"secret", t));
        QVERIFY(!QueryText::ordering(u"id DROP", t));
        QVERIFY(!QueryText::ordering(u"id,,gosh", t));
    }
};

QTEST_MAIN(TestPortalCondition)
#include "tst_portal_condition.moc"
