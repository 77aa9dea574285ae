// The emulator's pages over real HTTP: read family, write family, accounts,
// relay pages, shown pages and the request log.
#include "emulatorfixture.h"
#include "testenv.h"

#include <QtTest>

using Params = QList<QPair<QString, QString>>;

// A single fixture is shared by every test in this class. It is created in initTestCase and
// destroyed in cleanupTestCase, so rows written by one test stay visible to the tests after it.
// The session stays the demo member's unless a test changes it, and memberSave restores it when it
// finishes.
class TestPortalPages : public QObject {
    Q_OBJECT

private:
    // Held by pointer so the fixture is built in initTestCase, after TestEnv::init, and released
    // in cleanupTestCase.
    std::unique_ptr<EmulatorFixture> emu_;

    // Sends a GET to page?query and parses the answer. It returns nullopt when the body carries no
    // table, which is how the emulator answers a refusal.
    std::optional<QList<QStringList>> read(const QString &page, const Params &params) const {
        const auto reply = emu_->get(page + u'?' + EmulatorFixture::query(params));
        return EmulatorFixture::table(reply.text());
    }
    // Like read, but a missing table becomes an empty list, with a warning naming the page.
    // Callers therefore cannot tell a refusal from zero rows; tests that need that difference use
    // read.
    QList<QStringList> rowsOf(const QString &page, const Params &params) const {
        const auto rows = read(page, params);
        if (!rows) qWarning("no start_pos from %s", qPrintable(page));
        return rows.value_or(QList<QStringList>());
    }
    QString save(const QString &table, const QString &condition, const Params &fields,
                 const QString &structn = QStringLiteral("18")) const {
        QString q = QStringLiteral("stable=") + EmulatorFixture::encode(table);
        if (!structn.isEmpty()) q += QStringLiteral("&structn=") + EmulatorFixture::encode(structn);
        q += QStringLiteral("&stother=") + EmulatorFixture::encode(condition);
        if (!fields.isEmpty()) q += u'&' + EmulatorFixture::query(fields);
        const auto rows = EmulatorFixture::table(
            emu_->get(QStringLiteral("_vti_product/_vti_add.asp?") + q).text());
        return rows && !rows->isEmpty() && !rows->first().isEmpty() ? rows->first().first()
                                                                    : QStringLiteral("<none>");
    }
    // Uses the login page with SOFT_VER 3.0 added, and returns the last answer row, or an empty
    // list when there was none.
    QStringList login(const QString &number, const QString &password) const {
        const auto rows = rowsOf(QStringLiteral("_vti_login/_vti_login2.asp"),
                                 {{QStringLiteral("USER_NO"), number},
                                  {QStringLiteral("USER_PASS"), password},
                                  {QStringLiteral("SOFT_VER"), QStringLiteral("3.0")}});
        return rows.isEmpty() ? QStringList() : rows.last();
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        emu_ = std::make_unique<EmulatorFixture>();
        // On failure, prints the fixture's own error text.
        QVERIFY2(emu_->isRunning(), qPrintable(emu_->error()));
        // The writes below are the demo member's.
        QCOMPARE(emu_->login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword),
                 qint64(EmulatorFixture::DemoId));
    }
    void cleanupTestCase() { emu_.reset(); }

    // Each row gives the page, the parameters, the expected row count, and the first and last
    // rows. Cells come back in STRDATA order, and that list ends with a comma.
    void fieldQueries_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<Params>("params");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<QStringList>("firstRow");
        QTest::addColumn<QStringList>("lastRow");
        const QString login = QStringLiteral("_vti_login/_vti_detail_field_s.asp");
        const QString product = QStringLiteral("_vti_product/_vti_detail_field_s.asp");
        QTest::newRow("provinces")
            << login << Params{{"STABLE", "SHEN"}, {"STRDATA", "id,shen,"}} << 34
            << QStringList{"1", "北京市"} << QStringList{"34", "台湾省"};
        QTest::newRow("areas of a province")
            << login
            << Params{{"STABLE", "AREA"}, {"STRDATA", "id,area,"}, {"STOTHER", "SHEN_ID=1"}} << 5
            << QStringList{"1", "东城区"} << QStringList{"5", "丰台区"};
        // No area has SHEN_ID 0, yet the answer must still carry a table with no rows.
        QTest::newRow("areas of province 0")
            << login
            << Params{{"STABLE", "AREA"}, {"STRDATA", "id,area,"}, {"STOTHER", "SHEN_ID=0"}} << 0
            << QStringList() << QStringList();
        QTest::newRow("trades") << login << Params{{"STABLE", "HAYE"}, {"STRDATA", "id,haye,"}} << 6
                                << QStringList{"1", "电子电器"} << QStringList{"6", "医药保健"};
        // The upper-case AND in the condition is accepted the same as a lower-case one.
        QTest::newRow("category level, upper-case AND")
            << login
            << Params{{"STABLE", "LEBI"},
                      {"STRDATA", "id,lebi,"},
                      {"STOTHER", "P_ID=0 AND HAYE_ID=3"}}
            << 3 << QStringList{"1", "社会科学"} << QStringList{"10", "少儿读物"};
        QTest::newRow("attribute names of a set")
            << login
            << Params{{"STABLE", "SHXI"},
                      {"STRDATA", "id,shxi,"},
                      {"STOTHER", "HAYE_ID=3 and xuze=2"}}
            << 2 << QStringList{"8", "创立年份"} << QStringList{"9", "总部所在地"};
        QTest::newRow("attribute names under _vti_product")
            << product
            << Params{{"STABLE", "SHXI"}, {"STRDATA", "id,shxi,"}, {"STOTHER", "HAYE_ID=4"}} << 8
            << QStringList{"10", "艺术家"} << QStringList{"17", "代表作品"};
        QTest::newRow("help tree")
            << login
            << Params{{"STABLE", "HELP"}, {"STRDATA", "id,help_no,"}, {"STOTHER", "P_ID=1"}} << 3
            << QStringList{"2", "会员注册"} << QStringList{"4", "系统设置"};
        // A single row with one cell, so first and last are the same text. The <br> inside it is
        // passed through as it is stored.
        QTest::newRow("help text keeps <br>")
            << login << Params{{"STABLE", "HELP"}, {"STRDATA", "help,"}, {"STOTHER", "ID=2"}} << 1
            << QStringList{"点击“现在注册”，阅读并接受协议后填写注册信息。<br>带*"
                           "号的项目必须填写。"}
            << QStringList{
                   "点击“现在注册”，阅读并接受协议后填写注册信息。<br>带*号的项目必须填写。"};
        // The doubled quote inside the like pattern matches a literal apostrophe, which finds the
        // two firms whose names contain one.
        QTest::newRow("firm search with a doubled quote")
            << login
            << Params{{"STABLE", "QYXX"}, {"STRDATA", "id,qiye,"}, {"STOTHER", "qiye like '%''%'"}}
            << 2 << QStringList{"3", "O'Reilly 图书(中国)有限公司"}
            << QStringList{"35", "Smith's 外文书店"};
        QTest::newRow("brand search, lower-case table name")
            << product
            << Params{{"STABLE", "mumu"},
                      {"STRDATA", "id,ximu,"},
                      {"STOTHER", "ximu like '%golden%'"}}
            << 1 << QStringList{"4", "Golden Voice"} << QStringList{"4", "Golden Voice"};
        // The cells follow the order of the field list, and numbers come back as text, such as
        // "20" and "18.5".
        QTest::newRow("goods detail, cells in field-list order")
            << product
            << Params{{"STABLE", "XIMU"},
                      {"STRDATA", "ximu,ximu_bh,ximu_no,lebi,gesh,jigex,zhko,"},
                      {"STOTHER", "id=1"}}
            << 1 << QStringList{"红楼梦", "B001", "ISBN-1000", "文学", "20", "18.5", "1"}
            << QStringList{"红楼梦", "B001", "ISBN-1000", "文学", "20", "18.5", "1"};
        // NOTH=TRUE matches the stored flag and is answered as "True". The name uses a doubled
        // quote as in the firm search.
        QTest::newRow("same-name goods")
            << product
            << Params{{"STABLE", "XIMU"},
                      {"STRDATA", "id,noth,"},
                      {"STOTHER", "NOTH=TRUE AND XIMU='Harry''s English Phrasebook'"}}
            << 1 << QStringList{"30", "True"} << QStringList{"30", "True"};
        // "and(" with no blank before the bracket must still parse as an and followed by a
        // bracketed or group.
        QTest::newRow("news-tree style or group without blank")
            << login
            << Params{{"STABLE", "HELP"},
                      {"STRDATA", "id,"},
                      {"STOTHER", "P_ID=0 and(id=1 or id=5)"}}
            << 2 << QStringList{"1"} << QStringList{"5"};
        // The list is written 3,1,2, but the rows come back as 1 to 3, so the list order does not
        // decide the row order.
        QTest::newRow("id in list") << product
                                    << Params{{"STABLE", "XIMU"},
                                              {"STRDATA", "id,"},
                                              {"STOTHER", "id in (3,1,2) and qiye_id=1"}}
                                    << 3 << QStringList{"1"} << QStringList{"3"};
        // STORDER ID orders the six top-level help rows by id, from 1 to 19.
        QTest::newRow("ordered by id") << login
                                       << Params{{"STABLE", "HELP"},
                                                 {"STRDATA", "id,"},
                                                 {"STOTHER", "P_ID=0"},
                                                 {"STORDER", "ID"}}
                                       << 6 << QStringList{"1"} << QStringList{"19"};
    }
    void fieldQueries() {
        QFETCH(QString, page);
        QFETCH(Params, params);
        QFETCH(int, rowCount);
        QFETCH(QStringList, firstRow);
        QFETCH(QStringList, lastRow);
        const auto rows = read(page, params);
        // A table is required even when no rows are expected, so an empty result still carries the
        // answer marker.
        QVERIFY(rows.has_value());
        QCOMPARE(rows->size(), rowCount);
        // first() and last() are only compared when rows exist, since they must not be called on
        // an empty list.
        if (rowCount > 0) {
            QCOMPARE(rows->first(), firstRow);
            QCOMPARE(rows->last(), lastRow);
        }
    }

    // Checks the raw reply, not the parsed table: the content type, and the body bytes as sent.
    void answerLayout() {
        const auto reply =
            emu_->get(QStringLiteral("_vti_login/_vti_detail_field_s.asp?") +
                      EmulatorFixture::query(
                          {{"STABLE", "HAYE"}, {"STRDATA", "id,haye,"}, {"STOTHER", "id=3"}}));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.contentType, QByteArray("text/html; charset=gb2312"));
        // GBK bytes, lower-case cells, no header row.
        QVERIFY(reply.body.contains(
            QByteArray("<tr><td>3</td><td>\xCD\xBC\xCA\xE9\xB3\xF6\xB0\xE6</td></tr>")));
        // The answer has no header row, only data rows.
        QVERIFY(!reply.body.contains("<th"));
        // No records: the marker and an empty table.
        const auto empty = read(QStringLiteral("_vti_login/_vti_detail_field_s.asp"),
                                {{"STABLE", "HAYE"}, {"STRDATA", "id,"}, {"STOTHER", "id=99"}});
        QVERIFY(empty.has_value());
        QVERIFY(empty->isEmpty());
    }

    // The lambda fixes firm 1's goods, ordered by NOTH and then ID, and only the page number and
    // page size vary.
    void pagedGoods() {
        const QString page = QStringLiteral("_vti_product/_vti_detail_onepage.asp");
        auto goodsPage = [&](const QString &n, const QString &size) {
            return rowsOf(page, {{"STABLE", "XIMU"},
                                 {"STRDATA", "id,ximu,diji,noth,"},
                                 {"STOTHER", "QIYE_ID=1"},
                                 {"STPAGE", n},
                                 {"STPAGESIZE", size},
                                 {"STORDER", "NOTH,ID"}});
        };
        const auto first = goodsPage("1", "10");
        QCOMPARE(first.size(), 10);
        QCOMPARE(first.first(), (QStringList{"1", "红楼梦", "0", "True"}));
        // True sorts before False; the hidden goods come last.
        const auto last = goodsPage("4", "10");
        // 36 goods in all: three full pages of 10, then 6 on page 4, so page 5 is empty.
        QCOMPARE(last.size(), 6);
        QCOMPARE(last[2], (QStringList{"36", "朝花夕拾", "245", "True"}));
        QCOMPARE(last[3], (QStringList{"6", "活着", "35", "False"}));
        QCOMPARE(last[5][0], QStringLiteral("34"));
        QVERIFY(goodsPage("5", "10").isEmpty());
        // A size of 0 or less counts as 10.
        QCOMPARE(goodsPage("1", "0"), first);
        QCOMPARE(goodsPage("1", "-3"), first);

        // The count page answers the number of pages. With 36 goods, size 10 gives 4 pages
        // (rounded up), size 36 gives 1, and a firm with no goods gives 0.
        const QString count = QStringLiteral("_vti_product/_vti_detail_page.asp");
        QCOMPARE(
            rowsOf(count, {{"STABLE", "XIMU"}, {"STOTHER", "QIYE_ID=1"}, {"STPAGESIZE", "10"}}),
            (QList<QStringList>{{"4"}}));
        QCOMPARE(
            rowsOf(count, {{"STABLE", "XIMU"}, {"STOTHER", "QIYE_ID=1"}, {"STPAGESIZE", "36"}}),
            (QList<QStringList>{{"1"}}));
        QCOMPARE(
            rowsOf(count, {{"STABLE", "XIMU"}, {"STOTHER", "QIYE_ID=999"}, {"STPAGESIZE", "10"}}),
            (QList<QStringList>{{"0"}}));
        // Parameters are read by name: the pickers' order, no STORDER.
        QCOMPARE(rowsOf(count, {{"STABLE", "MUMU"}, {"STPAGESIZE", "5"}, {"STOTHER", "NOTH=TRUE"}}),
                 (QList<QStringList>{{"3"}}));
        const auto brands = rowsOf(page, {{"STABLE", "MUMU"},
                                          {"STRDATA", "id,ximu,"},
                                          {"STPAGE", "3"},
                                          {"STPAGESIZE", "5"},
                                          {"STOTHER", "NOTH=TRUE"}});
        // NOTH=TRUE brands at size 5 make 3 pages, and page 3 holds only ids 14 and 15. That means
        // 12 brands: 5 + 5 + 2.
        QCOMPARE(brands, (QList<QStringList>{{"14", "光影"}, {"15", "童声"}}));
        // Manufacturers live under _vti_login.
        QCOMPARE(rowsOf(QStringLiteral("_vti_login/_vti_detail_page.asp"),
                        {{"STABLE", "CYXX"}, {"STPAGESIZE", "10"}, {"STOTHER", "HAYE_ID=3"}}),
                 (QList<QStringList>{{"3"}}));
        const auto makers = rowsOf(QStringLiteral("_vti_login/_vti_detail_onepage.asp"),
                                   {{"STABLE", "CYXX"},
                                    {"STRDATA", "id,qiye,"},
                                    {"STPAGE", "3"},
                                    {"STPAGESIZE", "10"},
                                    {"STOTHER", "HAYE_ID=3"}});
        // Count 3 at size 10 with 5 rows on page 3 means 25 manufacturers under HAYE_ID 3, and the
        // last is id 25.
        QCOMPARE(makers.size(), 5);
        QCOMPARE(makers.last(), (QStringList{"25", "接力出版社"}));
    }

    // The page answers zhhu with as many rows as pub_zhhu holds, so the name zhhu is served from
    // pub_zhhu.
    void columnQuery() {
        // A table the public table list names: its declared columns in order.
        const auto rows = rowsOf(QStringLiteral("_vti_login/_vti_detail.asp"),
                                 {{"STABLE", "zhhu"}, {"STRUCTN", "3"}});
        QCOMPARE(rows.size(), int(emu_->countRows("pub_zhhu")));
        QCOMPARE(rows.first(), (QStringList{"1", "北京国际图书博览会", "北京"}));
        // Any other table of the folder is not shown, members least of all.
        for (const char *other : {"AREA", "QYXX", "FUWU2"})
            QVERIFY(!read(QStringLiteral("_vti_login/_vti_detail.asp"),
                          {{"STABLE", other}, {"STRUCTN", "2"}}));
    }

    void saveInsertsThenUpdates() {
        const qint64 before = emu_->countRows("ximu");
        const Params fields{{"QIYE_ID", "1"},   {"QIYE", "凯瑞达演示书店"}, {"LEBI_ID", "2"},
                            {"CHYE_ID", "3"},   {"XIMU_NO", "N-1"},         {"XIMU", "新添商品"},
                            {"GESH", "12"},     {"LEBI", "文学"},           {"CHYE", "中华书局"},
                            {"SHXI", "a,b;c,"}, {"JIGEX", "12.5"},          {"ZHKO", "说明"},
                            {"NOTH", "True"}};
        // "id=0" inserts, and the answer is the new id.
        const QString id = save("ximu", "id=0 and qiye_id=1", fields);
        QVERIFY(id.toInt() > 0);
        QCOMPARE(emu_->countRows("ximu"), before + 1);
        // NOTH "True" is stored as 1, JIGEX keeps 12.5, and SHXI keeps its commas and semicolons
        // as sent.
        QCOMPARE(emu_->scalar("SELECT ximu || '|' || jigex || '|' || noth || '|' || shxi FROM ximu "
                              "WHERE id = ?",
                              {id})
                     .toString(),
                 QStringLiteral("新添商品|12.5|1|a,b;c,"));

        // Index 5 is XIMU and index 12 is NOTH in fields, so these writes depend on that list's
        // order.
        Params changed = fields;
        changed[5].second = QStringLiteral("改名商品 <b>&lt;x&gt;");
        changed[12].second = QStringLiteral("False");
        // The update answers the same id and does not add a row.
        QCOMPARE(save("ximu", "id=" + id + " and qiye_id=1", changed), id);
        QCOMPARE(emu_->countRows("ximu"), before + 1);
        const auto row = rowsOf(
            QStringLiteral("_vti_product/_vti_detail_field_s.asp"),
            {{"STABLE", "XIMU"}, {"STRDATA", "ximu,noth,qiye_id,"}, {"STOTHER", "id=" + id}});
        // The markup in the name is stored and answered unchanged, and the updated flag reads back
        // as "False".
        QCOMPARE(row, (QList<QStringList>{{"改名商品 <b>&lt;x&gt;", "False", "1"}}));

        // The text posts store the long texts on the record.
        const QByteArray body = ("stable=" + EmulatorFixture::encode("ximu") + "&stother=" +
                                 EmulatorFixture::encode("id=" + id + " and qiye_id=1") +
                                 "&JISH=" + EmulatorFixture::encode("第一行<br>第二行 &amp; more"))
                                    .toLatin1();
        QCOMPARE(emu_->post(QStringLiteral("_vti_product/_vti_add.asp"), body).status, 200);
        QCOMPARE(emu_->scalar("SELECT jish FROM ximu WHERE id = ?", {id}).toString(),
                 QStringLiteral("第一行<br>第二行 &amp; more"));
        // '+' in a form body is a blank.
        emu_->post(QStringLiteral("_vti_product/_vti_add.asp"),
                   ("stable=ximu&stother=" +
                    EmulatorFixture::encode("id=" + id + " and qiye_id=1") + "&LIUY=a+b")
                       .toLatin1());
        QCOMPARE(emu_->scalar("SELECT liuy FROM ximu WHERE id = ?", {id}).toString(),
                 QStringLiteral("a b"));

        // Deleting answers 0 in cell 1.
        const auto deleted = rowsOf(QStringLiteral("_vti_product/_vti_delete.asp"),
                                    {{"stable", "ximu"}, {"stother", "id=" + id}});
        QCOMPARE(deleted, (QList<QStringList>{{"0"}}));
        QCOMPARE(emu_->countRows("ximu"), before);
    }

    // Every row tries to save to mumu with the default structure 18 and expects the refusal "0".
    void saveRefused_data() {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<Params>("fields");
        // Brand 1 belongs to member 2.
        QTest::newRow("record of another firm")
            << "id=1 and qiye_id=1" << Params{{"XIMU", "taken"}};
        // QIYE_ID 2 in the fields contradicts qiye_id=1 in the condition, so an insert cannot move
        // the record to another firm.
        QTest::newRow("field contradicts the condition")
            << "id=0 and qiye_id=1" << Params{{"QIYE_ID", "2"}, {"XIMU", "x"}};
        QTest::newRow("text in a number field")
            << "id=0 and qiye_id=1" << Params{{"JIGEX", "cheap"}};
        // A condition with no id is refused, even though qiye_id=2 names the owner of brand 1.
        QTest::newRow("no id in the condition") << "qiye_id=2" << Params{{"XIMU", "x"}};
    }
    // The snapshot joins id, name and firm of every mumu row, so a refused save must leave all of
    // them unchanged.
    void saveRefused() {
        QFETCH(QString, condition);
        QFETCH(Params, fields);
        const QString before =
            emu_->scalar("SELECT group_concat(id || ximu || qiye_id) FROM mumu").toString();
        QCOMPARE(save("mumu", condition, fields), QStringLiteral("0"));
        QCOMPARE(emu_->scalar("SELECT group_concat(id || ximu || qiye_id) FROM mumu").toString(),
                 before);
    }

    void loginAnswers() {
        // The demo member's answer row has seven cells, starting with the id, the number and the
        // firm name.
        QCOMPARE(login("10001", "demo123"),
                 (QStringList{"1", "10001", "凯瑞达演示书店", "2", "3", "图书出版", "2"}));
        QCOMPARE(login("10001", "wrong").value(0), QStringLiteral("0"));
        QCOMPARE(login("99999", "demo123").value(0), QStringLiteral("0"));
        QCOMPARE(login("10003", "").value(0), QStringLiteral("0")); // seeded without password
        // The number and password carry a quote and a percent sign, which must survive query
        // encoding and the member lookup.
        const qint64 id = emu_->addMember("O'Brien%1", "p'a%ss", "Fetch One", 4, 1, 1);
        QCOMPARE(login("O'Brien%1", "p'a%ss"),
                 (QStringList{QString::number(id), "O'Brien%1", "Fetch One", "1", "4", "音像制品",
                              "1"}));
        // Logout must answer a table. Its cells are not checked.
        const auto logout =
            read(QStringLiteral("_vti_login/_vti_logout2.asp"), {{"USER_NO", "10001"}});
        QVERIFY(logout.has_value());
    }

    // user_pass is requested, but cell 3 comes back empty, and the body holds no argon2 hash text.
    void passwordNeverAnswered() {
        const auto reply =
            emu_->get(QStringLiteral("_vti_login/_vti_detail_field_s.asp?") +
                      EmulatorFixture::query({{"STABLE", "QYXX"},
                                              {"STRDATA", "id,user_no,user_name,user_pass,qiye,"},
                                              {"STOTHER", "id=1"}}));
        const auto rows = EmulatorFixture::table(reply.text());
        QVERIFY(rows.has_value());
        QCOMPARE(rows->value(0).value(3), QString());
        QVERIFY(!reply.body.contains("argon2"));
        // Nor can a condition or an ordering probe it.
        QVERIFY(!read(QStringLiteral("_vti_login/_vti_detail_field_s.asp"),
                      {{"STABLE", "QYXX"}, {"STRDATA", "id,"}, {"STOTHER", "user_pass like '$%'"}})
                     .has_value());
        QVERIFY(!read(QStringLiteral("_vti_login/_vti_detail_field_s.asp"),
                      {{"STABLE", "QYXX"}, {"STRDATA", "id,"}, {"STORDER", "user_pass"}})
                     .has_value());
    }

    void memberSave() {
        // stid "id=0" creates a member, and any other id saves that member. The result is the
        // first answer row, or an empty list when there is none.
        auto memberSave = [&](const QString &id, const Params &fields) {
            return rowsOf(QStringLiteral("_vti_login/_vti_add_login.asp"),
                          Params{{"stable", "qyxx"}, {"stid", "id=" + id}} + fields)
                .value(0);
        };
        Params fields{{"USER_NAME", "13800000000"},
                      {"USER_PASS", "neu&pass"},
                      {"QIYE", "新会员 & Co"},
                      {"DIZH", "地址"},
                      {"YOBI", "100000"},
                      {"DIHU", "010-1"},
                      {"guji_id", "1"},
                      {"guji", "中国"},
                      {"shen_id", "1"},
                      {"shen", "北京市"},
                      {"area_id", "2"},
                      {"area", "西城区"},
                      {"haye_id", "7"},
                      {"haye", "其他"},
                      {"CHZH", ""},
                      {"FUZH", "张三"},
                      {"LIXI", ""},
                      {"SHJI", ""},
                      {"HUJI", ""},
                      {"ZHYE", ""},
                      {"EMAIL", ""},
                      {"KHYH", "银行=1"},
                      {"YHZH", ""},
                      {"SHHA", ""}};
        // The list must stay at 24 fields, because the code below edits index 1 (USER_PASS) and
        // index 2 (QIYE) by position.
        QCOMPARE(fields.size(), 24);
        // The new member's number must be one above the highest number stored as an integer.
        const QString maxNumber =
            emu_->scalar("SELECT MAX(CAST(user_no AS INTEGER)) FROM qyxx").toString();
        const QStringList answer = memberSave("0", fields);
        QCOMPARE(answer.size(), 7);
        const QString id = answer[0];
        // The new id must lie between 1 and 32767.
        QVERIFY(id.toInt() > 0 && id.toInt() <= 32767);
        QCOMPARE(answer[1], QString::number(maxNumber.toLongLong() + 1));
        QCOMPARE(answer.mid(2), (QStringList{"新会员 & Co", "2", "7", "其他", "0"}));
        // The password is stored as an argon2id hash, yet the login below with the plain text
        // still succeeds.
        QVERIFY(emu_->scalar("SELECT user_pass FROM qyxx WHERE id = ?", {id})
                    .toString()
                    .startsWith("$argon2id$"));
        // The '=' inside KHYH is stored intact and not split as a parameter.
        QCOMPARE(emu_->scalar("SELECT khyh FROM qyxx WHERE id = ?", {id}).toString(),
                 QStringLiteral("银行=1"));
        QCOMPARE(login(answer[1], "neu&pass").value(0), id);

        // An existing member saved with an empty password keeps it.
        const QByteArray demoSession = emu_->session();
        // The update that follows runs under the new member's session.
        QCOMPARE(emu_->login(answer[1], "neu&pass"), id.toLongLong());
        fields[1].second.clear();
        fields[2].second = QStringLiteral("改名会员");
        QCOMPARE(memberSave(id, fields).mid(0, 3), (QStringList{id, answer[1], "改名会员"}));
        QCOMPARE(login(answer[1], "neu&pass").value(0), id);

        // A new member needs a password and a firm name.
        const qint64 members = emu_->countRows("qyxx");
        QCOMPARE(memberSave("0", fields).value(0), QStringLiteral("0"));
        fields[1].second = QStringLiteral("pw");
        fields[2].second.clear();
        QCOMPARE(memberSave("0", fields).value(0), QStringLiteral("0"));
        QCOMPARE(memberSave("4242", fields).value(0), QStringLiteral("0"));
        QCOMPARE(emu_->countRows("qyxx"), members);

        // The long texts come by POST.
        for (const char *field : {"JISH", "YHLY"}) {
            const QByteArray body =
                ("stable=" + EmulatorFixture::encode("qyxx") +
                 "&sid=" + EmulatorFixture::encode("id=" + id) + "&" + field + "=" +
                 EmulatorFixture::encode(QStringLiteral("介绍 %1 &lt;").arg(field)))
                    .toLatin1();
            QCOMPARE(emu_->post(QStringLiteral("_vti_login/_vti_update_login.asp"), body).status,
                     200);
        }
        QCOMPARE(emu_->scalar("SELECT jish || '|' || yhly FROM qyxx WHERE id = ?", {id}).toString(),
                 QStringLiteral("介绍 JISH &lt;|介绍 YHLY &lt;"));
        emu_->setSession(demoSession);
    }

    // The relay serves only the emulator's own pages, reached through its web root or through
    // localhost on the fixture's port.
    void relayServesOwnPagesOnly() {
        const QString inner =
            QStringLiteral("_vti_login/_vti_detail_field_s.asp?") +
            EmulatorFixture::query(
                {{"STABLE", "SHEN"}, {"STRDATA", "id,shen,"}, {"STOTHER", "id=9"}});
        const QList<QStringList> expected{{"9", "上海市"}};
        auto relayed = [&](const QString &root) {
            return EmulatorFixture::table(emu_->get(QStringLiteral("_vti_comm/review.asp?review=") +
                                                    EmulatorFixture::encode(root + inner))
                                              .text());
        };
        QCOMPARE(relayed(emu_->webRoot()).value_or(QList<QStringList>()), expected);
        QCOMPARE(relayed("http://localhost:" + QString::number(emu_->port()) + "/")
                     .value_or(QList<QStringList>()),
                 expected);
        // Another host, a different port, a file address, and a relay nested inside a relay all
        // come back without a table.
        QVERIFY(!relayed("HTTP://192.0.2.1:" + QString::number(emu_->port()) + "/").has_value());
        QVERIFY(!relayed("HTTP://127.0.0.1:1/").has_value());
        QVERIFY(!relayed("file:///etc/").has_value());
        // A relay does not relay a relay.
        QVERIFY(!relayed(emu_->webRoot() +
                         "_vti_comm/review.asp?review=" + EmulatorFixture::encode(emu_->webRoot()))
                     .has_value());

        // The fetch-mode-0 pair: a POST registers the address, the GET answers it.
        QVERIFY(!EmulatorFixture::table(emu_->get("_vti_comm/close.asp?url_no=nothing").text())
                     .has_value());
        const QByteArray body =
            ("url_no=login_qy&review=" + EmulatorFixture::encode(emu_->webRoot() + inner))
                .toLatin1();
        QCOMPARE(emu_->post("_vti_comm/close.asp", body).status, 200);
        QCOMPARE(EmulatorFixture::table(emu_->get("_vti_comm/close.asp?url_no=login_qy").text())
                     .value_or(QList<QStringList>()),
                 expected);
    }

    // The goods picture is a PNG, while the tupi id 77 gets a different PNG as a placeholder. A
    // qyxx request gets 404, and an id containing ../ gets 400.
    void shownPages() {
        const auto picture = emu_->get("_vti_product/_vti_image.asp?stable=ximu&id=1");
        QCOMPARE(picture.status, 200);
        QCOMPARE(picture.contentType, QByteArray("image/png"));
        QVERIFY(picture.body.startsWith("\x89PNG"));
        const auto placeholder = emu_->get("_vti_product/_vti_image.asp?stable=tupi&id=77");
        QCOMPARE(placeholder.contentType, QByteArray("image/png"));
        QVERIFY(placeholder.body != picture.body);
        QCOMPARE(emu_->get("_vti_login/_vti_image.asp?id=1").contentType, QByteArray("image/png"));
        QCOMPARE(emu_->get("_vti_product/_vti_image.asp?stable=qyxx&id=1").status, 404);
        QCOMPARE(emu_->get("_vti_product/_vti_image.asp?stable=ximu&id=../../etc").status, 400);

        const auto help = emu_->get("link/help.asp");
        QCOMPARE(help.status, 200);
        QVERIFY(help.text().contains(QStringLiteral("入门指南")));
        // The help page is a shown page, not a table answer, so it carries no start_pos marker.
        QVERIFY(!help.text().contains(QStringLiteral("start_pos")));
        const auto preview = emu_->get("link/preview.asp?stuserno=10001");
        QVERIFY(preview.text().contains(QStringLiteral("凯瑞达演示书店")));
        QVERIFY(preview.text().contains(QStringLiteral("红楼梦")));
        // The member's picture is part of the member's page.
        QVERIFY(preview.text().contains(
            QStringLiteral("<img src=\"/_vti_login/_vti_image.asp?id=1\">")));
        // The online help lists every level of topics.
        QVERIFY(help.text().contains(QStringLiteral("<h3>常用工具</h3>")));
        QVERIFY(help.text().contains(QStringLiteral("<h4>计算器</h4>")));
        QVERIFY(help.text().contains(QStringLiteral("<h5>百分比</h5>")));
        // An unknown page under link answers 404.
        QCOMPARE(emu_->get("link/nothing.asp").status, 404);
    }

    // The log is cleared first, so it holds only this test's three entries: the login GET, the
    // relay GET, and the RELAY entry for the relayed page.
    void logKeepsParameterOrder() {
        emu_->clearRequests();
        login("10001", "demo123");
        const QString q = EmulatorFixture::query({{"STABLE", "XIMU"},
                                                  {"STRDATA", "id,"},
                                                  {"STOTHER", "QIYE_ID=1"},
                                                  {"STPAGE", "1"},
                                                  {"STPAGESIZE", "10"},
                                                  {"STORDER", "NOTH,ID"}});
        emu_->get(
            "_vti_comm/review.asp?review=" +
            EmulatorFixture::encode(emu_->webRoot() + "_vti_product/_vti_detail_onepage.asp?" + q));
        const auto log = emu_->requests();
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[0].method, QStringLiteral("GET"));
        QCOMPARE(log[0].page, QStringLiteral("_vti_login/_vti_login2.asp"));
        // The password value is logged as "***", and the parameters keep the order they were sent
        // in.
        QCOMPARE(log[0].params,
                 (ParamList{{"USER_NO", "10001"}, {"USER_PASS", "***"}, {"SOFT_VER", "3.0"}}));
        QVERIFY(!log[0].line().contains("demo123"));
        QCOMPARE(log[1].page, QStringLiteral("_vti_comm/review.asp"));
        QCOMPARE(log[2].method, QStringLiteral("RELAY"));
        QCOMPARE(log[2].page, QStringLiteral("_vti_product/_vti_detail_onepage.asp"));
        // The relayed query keeps its parameters in the order sent, not a sorted order.
        QCOMPARE(log[2].params, (ParamList{{"STABLE", "XIMU"},
                                           {"STRDATA", "id,"},
                                           {"STOTHER", "QIYE_ID=1"},
                                           {"STPAGE", "1"},
                                           {"STPAGESIZE", "10"},
                                           {"STORDER", "NOTH,ID"}}));
    }
};

QTEST_MAIN(TestPortalPages)
#include "tst_portal_pages.moc"
