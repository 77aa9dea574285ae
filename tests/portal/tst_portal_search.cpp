// Substring searches ("like '%...%'") answered through the trigram index give
// exactly what SQLite's LIKE on the column gives, and the index follows every
// insert, update and delete. Ids run past 16 bits.
#include "condition.h"
#include "emulatorfixture.h"
#include "portalstore.h"
#include "tabledef.h"
#include "testenv.h"

#include <QtTest>

class TestPortalSearch : public QObject {
    Q_OBJECT

private:
    // Shared by every test slot and never recreated, so rows one test adds or changes stay for the
    // next. initTestCase's rows start at id 900, commonTermsScanned adds ids 2000 to 2199, and the
    // login made in initTestCase is the session the later saves use.
    std::unique_ptr<EmulatorFixture> emu_;

    // Asks the detail page for the id column of the rows of table that match condition, and
    // returns the first cell of each answer row in the order the page sends them; comparing with
    // reference therefore also checks that the page orders by id.
    QStringList found(const QString &table, const QString &condition) const {
        const auto rows = EmulatorFixture::table(
            emu_->get("_vti_product/_vti_detail_field_s.asp?" +
                      EmulatorFixture::query(
                          {{"STABLE", table}, {"STRDATA", "id,"}, {"STOTHER", condition}}))
                .text());
        QStringList ids;
        // When the answer holds no table, the list becomes the single entry "<no table>", so a
        // broken answer fails the comparison instead of passing as an empty result.
        for (const auto &r : rows.value_or(QList<QStringList>{{"<no table>"}}))
            ids << r.value(0);
        return ids;
    }
    // The same search by SQLite's LIKE alone, on the fixture's own connection.
    QStringList reference(const QString &table, const QString &column,
                          const QString &pattern) const {
        QStringList ids;
        // The pattern is bound as a parameter and not placed in quotes, which is why sameAsLike's
        // value column holds apostrophes single while its pattern column doubles them.
        for (const auto &r : emu_->rows(QStringLiteral("SELECT id FROM \"%1\" WHERE \"%2\" LIKE ? "
                                                       "ORDER BY id")
                                            .arg(table, column),
                                        {pattern}))
            ids << r.value(0).toString();
        return ids;
    }
    // Saves to table ximu through the add page. As the tests below use it, "id=0 and qiye_id=1"
    // makes a new record and "id=N ..." rewrites record N. Returns the first cell of the first
    // answer row, the record's id, or an empty string when no table or no row comes back.
    QString save(const QString &condition, const QList<QPair<QString, QString>> &fields) const {
        const auto rows = EmulatorFixture::table(
            emu_->get("_vti_product/_vti_add.asp?" +
                      EmulatorFixture::query(QList<QPair<QString, QString>>{
                                                 {"stable", "ximu"}, {"stother", condition}} +
                                             fields))
                .text());
        return rows && !rows->isEmpty() ? rows->first().value(0) : QString();
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        emu_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(emu_->isRunning(), qPrintable(emu_->error()));
        // Ids run from 900 upward in list order, so "Golden Gate 金门" is record 900, the one
        // cellsAsStored reads. The names mix ASCII case, Greek in both cases, Chinese, a literal %
        // and _, and an apostrophe, one for each kind of sameAsLike row.
        int id = 900;
        for (const char *name :
             {"Golden Gate 金门", "golden_gate", "GOLDXEN", "100% 纯棉 T恤", "1000 纯棉",
              "ΔΕΛΤΑ 大写", "δελτα 小写", "O'Reilly's 指南", "红楼梦 新版", "abc%def", "ab_cdef"}) {
            QVERIFY(emu_->exec("INSERT INTO ximu (id, qiye_id, ximu, lebi, shxi, noth) "
                               "VALUES (?, 1, ?, '文学', 'a,b,', 1)",
                               {id++, QString::fromUtf8(name)}));
        }
        // The login opens the member session that the saves in indexFollowsWrites and
        // idsPastSixteenBits need; the id it returns is checked only to be positive.
        QVERIFY(emu_->login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword) > 0);
    }
    void cleanupTestCase() { emu_.reset(); }

    void sameAsLike_data() {
        QTest::addColumn<QString>("pattern"); // as it stands between the quotes
        QTest::addColumn<QString>("value");   // the LIKE pattern it means
        QTest::newRow("ASCII case ignored") << "%golden%"
                                            << "%golden%";
        QTest::newRow("underscore typed by the user") << "%gold_n%"
                                                      << "%gold_n%";
        // Both % signs are wildcards here, so the pattern means "contains 100" and matches both
        // "100% 纯棉 T恤" and "1000 纯棉"; the index path must not read the typed % as a literal.
        QTest::newRow("percent typed by the user") << "%100%%"
                                                   << "%100%%";
        QTest::newRow("percent inside a word") << "%abc%def%"
                                               << "%abc%def%";
        QTest::newRow("underscore inside a word") << "%ab_cde%"
                                                  << "%ab_cde%";
        // SQLite's LIKE folds case only for ASCII letters, so this pattern finds "δελτα 小写" but
        // not "ΔΕΛΤΑ 大写", and the next row finds the reverse; the index path must leave Greek case
        // as it is.
        QTest::newRow("non-ASCII case kept") << "%δελ%"
                                             << "%δελ%";
        QTest::newRow("upper-case non-ASCII") << "%ΔΕΛ%"
                                              << "%ΔΕΛ%";
        // Inside the condition the apostrophes are doubled as SQL text needs; reference binds the
        // pattern, so it gets them single, and both must find "O'Reilly's 指南".
        QTest::newRow("doubled quote") << "%O''Reilly''s%"
                                       << "%O'Reilly's%";
        QTest::newRow("Chinese, three characters") << "%红楼梦%"
                                                   << "%红楼梦%";
        QTest::newRow("Chinese, two characters") << "%纯棉%"
                                                 << "%纯棉%";
        // Without % the pattern must match the whole value, with ASCII case ignored and _ matching
        // any one character, so only "golden_gate", record 901, is found and "Golden Gate 金门" is
        // not.
        QTest::newRow("no wildcard") << "golden_gate"
                                     << "golden_gate";
        QTest::newRow("nothing found") << "%zzzq%"
                                       << "%zzzq%";
    }
    void sameAsLike() {
        QFETCH(QString, pattern);
        QFETCH(QString, value);
        // Each pattern runs twice: alone, and inside "noth=true and (... or lebi like ...)". The
        // expected list looks at the ximu column only, so the test needs the lebi branch to add no
        // row; the rows inserted above all hold 文学 there, which no pattern here matches.
        QCOMPARE(found("XIMU", "ximu like '" + pattern + "'"), reference("ximu", "ximu", value));
        // Inside a longer condition and an "or" group too.
        QCOMPARE(found("XIMU", "noth=true and (ximu like '" + pattern + "' or lebi like '" +
                                   pattern + "')"),
                 reference("ximu", "ximu", value));
    }

    void indexFollowsWrites() {
        // id=0 makes a new record whose trigrams must enter the index. The rename to "改名 Gadget"
        // must take the old ones out (the old term then finds nothing) and put the new ones in,
        // and the delete must take those out too. "%跟随 wid%" also relies on ASCII case folding to
        // meet "Widget".
        const QString id = save("id=0 and qiye_id=1", {{"XIMU", "索引跟随 Widget"}});
        QVERIFY(id.toLongLong() > 0);
        QCOMPARE(found("XIMU", "ximu like '%跟随 wid%'"), QStringList{id});
        QCOMPARE(save("id=" + id + " and qiye_id=1", {{"XIMU", "改名 Gadget"}}), id);
        QCOMPARE(found("XIMU", "ximu like '%跟随 wid%'"), QStringList());
        QCOMPARE(found("XIMU", "ximu like '%gadget%'"), QStringList{id});
        // The delete page's own answer is not checked, only the search after it.
        emu_->get("_vti_product/_vti_delete.asp?" +
                  EmulatorFixture::query({{"stable", "ximu"}, {"stother", "id=" + id}}));
        QCOMPARE(found("XIMU", "ximu like '%gadget%'"), QStringList());
        // Brands keep their long texts in the index too.
        const auto rows = emu_->rows("SELECT id, jish FROM mumu WHERE qiye_id = 1 LIMIT 1");
        QVERIFY(!rows.isEmpty());
        const QString brand = rows.first().value(0).toString();
        // The text goes as a POST body through the add page, naming the brand by id alone; the
        // search on jish must then return that brand's id and no other.
        emu_->post("_vti_product/_vti_add.asp",
                   ("stable=mumu&stother=" + EmulatorFixture::encode("id=" + brand) +
                    "&JISH=" + EmulatorFixture::encode("独一无二的介绍 xyzzy"))
                       .toLatin1());
        QCOMPARE(found("MUMU", "jish like '%无二的介%'"), QStringList{brand});
    }

    // Answers are written straight from the stored values: each cell reads as
    // the stored value always read.
    void cellsAsStored_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("cell");
        // 0.1 + 0.2 is 0.30000000000000004 as a double; written with 15 significant digits it
        // reads "0.3".
        QTest::newRow("price, 15 digits") << "jigex" << QVariant(0.1 + 0.2) << "0.3";
        QTest::newRow("whole price") << "jigex" << QVariant(12.0) << "12";
        // Written in exponent form, as "1e+21"; 12.0 in the row above loses its fraction and reads
        // "12".
        QTest::newRow("large price") << "jigex" << QVariant(1e21) << "1e+21";
        QTest::newRow("negative count") << "gesh" << QVariant(qint64(-42)) << "-42";
        QTest::newRow("text in a number column") << "gesh" << QVariant("n/a") << "n/a";
        QTest::newRow("nothing stored") << "zhko" << QVariant() << "";
        // A stored 0 in the flag column reads "False".
        QTest::newRow("flag") << "noth" << QVariant(0) << "False";
        // The emoji has no GBK form and is written as a single "?", while 中 is kept.
        QTest::newRow("outside GBK") << "zhko" << QVariant(QStringLiteral("a😀b中")) << "a?b中";
        QTest::newRow("markup kept")
            << "zhko" << QVariant("<b>&amp;</b><br>") << "<b>&amp;</b><br>";
    }
    void cellsAsStored() {
        QFETCH(QString, column);
        QFETCH(QVariant, stored);
        QFETCH(QString, cell);
        // Each data row overwrites one column of record 900 and leaves the value there. The ximu
        // column is never touched, which is why the third cell is always the seeded name.
        QVERIFY(emu_->exec(QStringLiteral("UPDATE ximu SET \"%1\" = ? WHERE id = 900").arg(column),
                           {stored}));
        const auto rows = EmulatorFixture::table(
            emu_->get("_vti_product/_vti_detail_field_s.asp?" +
                      EmulatorFixture::query({{"STABLE", "XIMU"},
                                              {"STRDATA", "id," + column + ",ximu,"},
                                              {"STOTHER", "id=900"}}))
                .text());
        QVERIFY(rows.has_value());
        // value(0) gives an empty list when no row comes back, which fails the comparison.
        QCOMPARE(rows->value(0), (QStringList{"900", cell, "Golden Gate 金门"}));
    }

    // A term that most rows hold is searched by a plain scan, a rare one
    // through the trigram index; the answer is the same either way.
    void commonTermsScanned_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("throughIndex");
        // The 200 rows added below all hold 普通货品, so every trigram of this pattern is common and
        // the parser should scan; adding "12" or "Gate" gives the pattern a rare part and sends it
        // through the index.
        QTest::newRow("every trigram common") << "%普通货品%" << false;
        QTest::newRow("common words, rare digits") << "%普通货品12%" << true;
        QTest::newRow("common run, rare run") << "%普通货%Gate%" << true;
        QTest::newRow("rare, other case") << "%GOLDEN%" << true;
        QTest::newRow("no such trigram") << "%无此物%" << true;
    }
    void commonTermsScanned() {
        QFETCH(QString, pattern);
        QFETCH(bool, throughIndex);
        // The 200 rows go in once per run, for the first data row; later rows find id 2000 and
        // skip the insert. They belong to firm 2, which firmPageReadInOrder queries. BEGIN and
        // COMMIT make the 200 inserts a single transaction.
        if (emu_->rows("SELECT id FROM ximu WHERE id = 2000").isEmpty()) {
            QVERIFY(emu_->exec("BEGIN"));
            for (int i = 0; i < 200; ++i)
                QVERIFY(emu_->exec("INSERT INTO ximu (id, qiye_id, ximu, noth) VALUES (?, 2, ?, 1)",
                                   {2000 + i, QStringLiteral("普通货品%1").arg(i)}));
            QVERIFY(emu_->exec("COMMIT"));
        }
        // A store of its own on the fixture's data directory supplies the route the parser uses to
        // choose between scan and index. The chosen path shows in whether the resulting SQL names
        // the table's substring index table.
        PortalStore store(emu_->dataDir());
        QVERIFY2(store.connect(), qPrintable(store.lastError()));
        const TableDef *goods = PortalTables::find(QStringLiteral("_vti_product"), u"XIMU");
        QVERIFY(goods);
        const auto where = Condition::parse(QStringLiteral("ximu like '%1'").arg(pattern), *goods,
                                            store.substringRoute(*goods));
        QVERIFY(where.has_value());
        QCOMPARE(where->sql.contains(goods->substringIndexTable()), throughIndex);
        // Either way, the page's answer must match LIKE. pattern goes to reference unchanged,
        // since no pattern in this data holds an apostrophe.
        QCOMPARE(found("XIMU", "ximu like '" + pattern + "'"), reference("ximu", "ximu", pattern));
    }

    // A firm's goods page, "ORDER BY noth DESC, id", reads the firm's goods in
    // order from an index instead of sorting them; a store made before the
    // index gets it when opened.
    void firmPageReadInOrder() {
        // EXPLAIN QUERY PLAN gives one row per step with its text in column 3; "TEMP B-TREE" there
        // means SQLite sorts the rows for ORDER BY instead of reading them in index order. Firm 2
        // is bound because it holds the rows commonTermsScanned added.
        const QString plan = QStringLiteral(
            "EXPLAIN QUERY PLAN SELECT id FROM ximu WHERE qiye_id = ? ORDER BY noth DESC, id");
        auto sorts = [&] {
            QString details;
            for (const auto &row : emu_->rows(plan, {2}))
                details += row.value(3).toString() + u'\n';
            return details;
        };
        QVERIFY2(!sorts().contains("TEMP B-TREE"), qPrintable(sorts()));
        // Dropping the index leaves the store like one made before the index existed. The plan
        // must then sort, and opening a PortalStore on the same directory must create the index
        // again.
        QVERIFY(emu_->exec("DROP INDEX ximu_by_qiye_id_noth_desc_id"));
        QVERIFY(sorts().contains("TEMP B-TREE"));
        PortalStore store(emu_->dataDir());
        QVERIFY2(store.open(), qPrintable(store.lastError()));
        // (Reading the schema also makes this connection see the new index.)
        QCOMPARE(emu_->rows("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                            "name = 'ximu_by_qiye_id_noth_desc_id'"),
                 QList<QVariantList>{{1}});
        QVERIFY2(!sorts().contains("TEMP B-TREE"), qPrintable(sorts()));
    }

    // Ids are 32-bit: a table whose ids passed 32,767 still takes records.
    void idsPastSixteenBits() {
        // 40000 is past 32767, the largest 16-bit signed value. The next new record must get a
        // larger id, and an update of record 40000 must answer with 40000 unchanged.
        QVERIFY(
            emu_->exec("INSERT INTO ximu (id, qiye_id, ximu, noth) VALUES (40000, 1, 'big', 1)"));
        const QString id = save("id=0 and qiye_id=1", {{"XIMU", "next"}});
        QVERIFY(id.toLongLong() > 40000);
        QCOMPARE(save("id=40000 and qiye_id=1", {{"XIMU", "big too"}}), QStringLiteral("40000"));
    }
};

QTEST_MAIN(TestPortalSearch)
#include "tst_portal_search.moc"
