// Request values and addresses: the encoder, the value forms and the
// request builders of every portal family.
#include "base/config.h"
#include "base/gbk.h"
#include "base/session.h"
#include "net/internet.h"
#include "net/portalrequests.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QTest>

using namespace PortalRequest;

class TestInternet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::init(); }
    // Shared state is reset before each test. Every expected address below begins with this exact
    // web root, upper-case scheme included.
    void init() {
        TestEnv::resetState();
        Config::WebRoot = QStringLiteral("HTTP://portal.test/");
    }

    // Every character is sent as %XX, letters and digits too. Chinese goes out as its GBK bytes,
    // and a character with no GBK form becomes a question mark. Markup characters and CRLF are
    // first replaced as escapeForPortal replaces them.
    void urlEncode_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("digit") << "5"
                               << "%35";
        QTest::newRow("field list") << "id,"
                                    << "%69%64%2C";
        QTest::newRow("chinese") << QStringLiteral("中") << "%D6%D0";
        QTest::newRow("tab") << "\t"
                             << "%09";
        QTest::newRow("line break") << "\r\n"
                                    << "%3C%62%72%3E";
        QTest::newRow("no gbk form") << QStringLiteral("\U0001F600") << "%3F";
        QTest::newRow("less than") << "a<b"
                                   << "%61%26%6C%74%3B%62";
        QTest::newRow("greater than") << ">"
                                      << "%26%67%74%3B";
        // Blanks and apostrophes are not replaced, only encoded.
        QTest::newRow("blank and quote") << "a 'b"
                                         << "%61%20%27%62";
        QTest::newRow("empty") << ""
                               << "";
    }
    void urlEncode() {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        // The value is kept aside to show that UrlEncode leaves its argument as it was.
        const QString before = value;
        QCOMPARE(UrlEncode(value), encoded);
        // The caller's value is not rewritten.
        QCOMPARE(value, before);
    }

    // unencodable lists the characters GBK cannot represent, each once, in the order first met. In
    // "Straße ẞ ß" the second ß is not repeated, and 2000 Chinese characters find nothing.
    void unencodable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found");
        QTest::newRow("ascii") << "a<b & 'c'"
                               << "";
        QTest::newRow("chinese") << QStringLiteral("凯瑞达电子商务“引号”") << "";
        QTest::newRow("emoji once")
            << QStringLiteral("好\U0001F600a\U0001F600") << QStringLiteral("\U0001F600");
        QTest::newRow("extension b")
            << QStringLiteral("\U00020000") << QStringLiteral("\U00020000");
        QTest::newRow("sharp s, in order") << QStringLiteral("Straße ẞ ß") << QStringLiteral("ßẞ");
        QTest::newRow("long chinese") << QString(2000, QChar(0x4E2D)) << "";
    }
    void unencodable() {
        QFETCH(QString, text);
        QFETCH(QString, found);
        // When nothing is found, encoding then decoding must give back the same text.
        QCOMPARE(Gbk::unencodable(text), found);
        // What is found is exactly what the encoder would turn into '?'.
        if (found.isEmpty()) QCOMPARE(Gbk::decode(Gbk::encode(text)), text);
    }

    // Numbers are encoded as their decimal text, minus sign included; a value past the 32-bit
    // range must match its string form.
    void urlEncodeNumber() {
        QCOMPARE(UrlEncode(0), QStringLiteral("%30"));
        QCOMPARE(UrlEncode(-12), QStringLiteral("%2D%31%32"));
        QCOMPARE(UrlEncode(qint64(2147483648LL)), UrlEncode(QStringLiteral("2147483648")));
    }

    // Only the pair \r\n becomes <br>; a lone \n is left as it is.
    void escapeForPortal() {
        QCOMPARE(Internet::escapeForPortal(QStringLiteral("a<b>c\r\nd\ne")),
                 QStringLiteral("a&lt;b&gt;c<br>d\ne"));
    }

    // Dates use month/day/year between # signs, without leading zeros. fieldList puts a comma
    // after each name, the last one included. quoted and likeTerm double each apostrophe.
    void valueForms() {
        QCOMPARE(PortalValue::conditionDate(QDate(2003, 3, 5)), QStringLiteral("#3/5/2003#"));
        QCOMPARE(PortalValue::conditionDate(QDate(2003, 12, 31)), QStringLiteral("#12/31/2003#"));
        QCOMPARE(PortalValue::fieldList({"id", "ximu", "diji", "noth"}),
                 QStringLiteral("id,ximu,diji,noth,"));
        QCOMPARE(PortalValue::truth(true), QStringLiteral("True"));
        QCOMPARE(PortalValue::truth(false), QStringLiteral("False"));
        QCOMPARE(PortalValue::number(7), QStringLiteral("7"));
        QCOMPARE(PortalValue::quoted(QStringLiteral("O'Neil")), QStringLiteral("'O''Neil'"));
        QCOMPARE(PortalValue::likeTerm(QStringLiteral("ximu"), QStringLiteral("it's")),
                 QStringLiteral("ximu like '%it''s%'"));
        QCOMPARE(PortalValue::idInTerm({3, 5, 8}), QStringLiteral("id in (3,5,8)"));
    }

    // leadingNumber skips leading blanks, reads an optional minus and the digits, and ignores what
    // follows. Text with no number gives 0, and a longer run of digits is capped at eighteen
    // nines.
    void leadingNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << "12" << qint64(12);
        QTest::newRow("blanks and tail") << "  7 pages" << qint64(7);
        QTest::newRow("negative") << "-3" << qint64(-3);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("text") << "abc" << qint64(0);
        QTest::newRow("huge stays bounded")
            << "99999999999999999999999" << qint64(999999999999999999);
    }
    void leadingNumber() {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(PortalValue::leadingNumber(text), value);
    }

    // The expected address fixes the product page and the order STABLE, STRDATA, STOTHER, STPAGE,
    // STPAGESIZE, STORDER; page 1 and size 10 become %31 and %31%30.
    void pageQueryOrderAndEncoding() {
        testSession().OwnFirmId = 42;
        const QString address =
            pageQuery(Folder::Product, QStringLiteral("XIMU"), QStringLiteral("id,"),
                      QStringLiteral("QIYE_ID=42"), 1, 10, QStringLiteral("NOTH,ID"));
        QCOMPARE(address, QStringLiteral("HTTP://portal.test/_vti_product/_vti_detail_onepage.asp"
                                         "?STABLE=%58%49%4D%55&STRDATA=%69%64%2C"
                                         "&STOTHER=%51%49%59%45%5F%49%44%3D%34%32"
                                         "&STPAGE=%31&STPAGESIZE=%31%30"
                                         "&STORDER=%4E%4F%54%48%2C%49%44"));
    }

    // Parameter names and their order for each read family (values encoded).
    void readFamilies_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("manufacturer page")
            << pageQuery(Folder::Login, "CYXX", "id,", "HAYE_ID=1", 2, 5, "ID")
            << "_vti_login/_vti_detail_onepage.asp"
            << QStringList{"STABLE", "STRDATA", "STOTHER", "STPAGE", "STPAGESIZE", "STORDER"};
        // The picker builders put STOTHER after the paging values, unlike pageQuery.
        QTest::newRow("picker page")
            << pickerPageQuery(Folder::Product, "MUMU", "id,", 1, 5, "NOTH=TRUE")
            << "_vti_product/_vti_detail_onepage.asp"
            << QStringList{"STABLE", "STRDATA", "STPAGE", "STPAGESIZE", "STOTHER"};
        QTest::newRow("page count") << pageCountQuery(Folder::Product, "XIMU", "QIYE_ID=1", 10)
                                    << "_vti_product/_vti_detail_page.asp"
                                    << QStringList{"STABLE", "STOTHER", "STPAGESIZE"};
        QTest::newRow("picker page count")
            << pickerPageCountQuery(Folder::Login, "CYXX", 10, "HAYE_ID=1")
            << "_vti_login/_vti_detail_page.asp" << QStringList{"STABLE", "STPAGESIZE", "STOTHER"};
        QTest::newRow("field unrestricted")
            << fieldQuery(Folder::Login, "SHEN", "id,shen,") << "_vti_login/_vti_detail_field_s.asp"
            << QStringList{"STABLE", "STRDATA"};
        QTest::newRow("field restricted ordered")
            << fieldQuery(Folder::Product, "GOKU", "id,", "gohu_id=3", "ID")
            << "_vti_product/_vti_detail_field_s.asp"
            << QStringList{"STABLE", "STRDATA", "STOTHER", "STORDER"};
        QTest::newRow("column") << columnQuery("ZIDU", 4) << "_vti_login/_vti_detail.asp"
                                << QStringList{"STABLE", "STRUCTN"};
        // Delete, member save and the save builders use lower-case names for their fixed
        // parameters; fields given by the caller follow in the order given.
        QTest::newRow("delete") << deleteQuery("publish", 9) << "_vti_product/_vti_delete.asp"
                                << QStringList{"stable", "stother"};
        QTest::newRow("login") << loginAddress("u1", "pw") << "_vti_login/_vti_login2.asp"
                               << QStringList{"USER_NO", "USER_PASS", "SOFT_VER"};
        QTest::newRow("logout") << logoutAddress("u1") << "_vti_login/_vti_logout2.asp"
                                << QStringList{"USER_NO"};
        QTest::newRow("member save")
            << memberSaveAddress({{"QIYE", "x"}, {"DIZH", "y"}}) << "_vti_login/_vti_add_login.asp"
            << QStringList{"stable", "stid", "QIYE", "DIZH"};
        // The save for ximu carries a structn parameter; the one for tupi does not.
        QTest::newRow("save with structure")
            << saveQuery("ximu", "id=0", {{"XIMU", "a"}, {"NOTH", "True"}})
            << "_vti_product/_vti_add.asp"
            << QStringList{"stable", "structn", "stother", "XIMU", "NOTH"};
        QTest::newRow("save without structure")
            << saveQuery("tupi", "id=1", {{"TUPI", "a"}}) << "_vti_product/_vti_add.asp"
            << QStringList{"stable", "stother", "TUPI"};
    }
    void readFamilies() {
        QFETCH(QString, address);
        QFETCH(QString, page);
        QFETCH(QStringList, names);
        // The address must start with the web root, the page and '?'. The rest is split at each
        // '&' into name=value pairs.
        const QString prefix = Config::WebRoot + page + QLatin1Char('?');
        QVERIFY2(address.startsWith(prefix), qPrintable(address));
        const QStringList pairs = address.mid(prefix.size()).split(QLatin1Char('&'));
        QStringList seen;
        for (const QString &pair : pairs) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            QVERIFY(eq > 0);
            seen << pair.left(eq);
            // Every value is written as %XX bytes only.
            const QString value = pair.mid(eq + 1);
            // A value counts as fully encoded when its length is a multiple of three and every
            // third character, from the first, is '%'. An empty value also passes.
            QVERIFY2(value.size() % 3 == 0, qPrintable(pair));
            for (qsizetype i = 0; i < value.size(); i += 3)
                QCOMPARE(value.at(i), QLatin1Char('%'));
        }
        // The names are compared as a list, so their order matters as well as their set.
        QCOMPARE(seen, names);
    }

    void decodedValues() {
        testSession().OwnFirmId = 42;
        // A save for goku carries structn 17, and the extra id is joined to the condition with
        // "and".
        const QString save = saveQuery("goku", recordCondition("goku", 0, 7), {{"SHUL", "3"}});
        QVERIFY(save.contains("&structn=" + UrlEncode("17") + "&"));
        QVERIFY(save.contains("&stother=" + UrlEncode("id=0 and gohu_id=7") + "&"));
        // For ximu and fuwu, in either case, recordCondition adds the own firm's id; for gohu it
        // does not.
        QCOMPARE(recordCondition("XIMU", 5), QStringLiteral("id=5 and qiye_id=42"));
        QCOMPARE(recordCondition("FUWU", 5), QStringLiteral("id=5 and qiye_id=42"));
        QCOMPARE(recordCondition("gohu", 5), QStringLiteral("id=5"));
        // structureNumber ignores case and gives 0 for a table without a number.
        QCOMPARE(structureNumber("mumu"), 18);
        QCOMPARE(structureNumber("DIHU"), 36);
        QCOMPARE(structureNumber("qust"), 0);
        QVERIFY(loginAddress("u", "p").endsWith("SOFT_VER=" + UrlEncode("3.0")));
        // Even with no fields, the member save ends with stid naming the own firm.
        QVERIFY(memberSaveAddress({}).endsWith("&stid=" + UrlEncode("id=42")));

        // The URL of a text post has no query. The values go in the body as name=value pairs, each
        // value encoded.
        const TextPost post = textPost("ximu", recordCondition("ximu", 5), "JISH", "a b\r\n");
        QCOMPARE(post.url, QStringLiteral("HTTP://portal.test/_vti_product/_vti_add.asp"));
        QCOMPARE(post.body, "stable=" + UrlEncode("ximu") + "&stother=" +
                                UrlEncode("id=5 and qiye_id=42") + "&JISH=" + UrlEncode("a b\r\n"));
        // The member text post uses the qyxx table and a sid parameter, not stid.
        const TextPost member = memberTextPost("YHLY", "hi");
        QCOMPARE(member.url, QStringLiteral("HTTP://portal.test/_vti_login/_vti_update_login.asp"));
        QCOMPARE(member.body, "stable=" + UrlEncode("qyxx") + "&sid=" + UrlEncode("id=42") +
                                  "&YHLY=" + UrlEncode("hi"));
    }

    // A search text with an apostrophe is doubled inside the term, then encoded.
    void conditionWithApostrophe() {
        // likeTerm doubles the apostrophe, and the whole condition is then percent-encoded.
        const QString condition =
            "noth=true" + QStringLiteral(" and ") + PortalValue::likeTerm("ximu", "it's");
        const QString address =
            pageQuery(Folder::Product, "XIMU", "id,", condition, 1, 10, "NOTH,ID");
        QVERIFY(
            address.contains("STOTHER=" + UrlEncode("noth=true and ximu like '%it''s%'") + "&"));
    }

    void relayAndShownPages() {
        testSession().OwnFirmId = 42;
        testSession().OwnUserNo = QStringLiteral("会员 1");
        const QString direct = fieldQuery(Folder::Login, "HELP", "id,");
        // The relay wraps the whole direct address, encoded, in the review parameter. The close
        // relay registration sends it as a post body after url_no.
        QCOMPARE(relayAddress(direct),
                 QStringLiteral("HTTP://portal.test/_vti_comm/review.asp?review=") +
                     UrlEncode(direct));
        QCOMPARE(closeRelayRegistration(direct), "url_no=login_qy&review=" + UrlEncode(direct));
        QCOMPARE(closeRelayAddress(),
                 QStringLiteral("HTTP://portal.test/_vti_comm/close.asp?url_no=login_qy"));
        QCOMPARE(closeRelayPostAddress(), QStringLiteral("HTTP://portal.test/_vti_comm/close.asp"));
        // pictureAddress lowers the table name. previewAddress inserts the user number unencoded,
        // blank and Chinese included.
        QCOMPARE(
            pictureAddress("TUPI", 15),
            QStringLiteral("HTTP://portal.test/_vti_product/_vti_image.asp?stable=tupi&id=15"));
        QCOMPARE(ownPictureAddress(),
                 QStringLiteral("HTTP://portal.test/_vti_login/_vti_image.asp?id=42"));
        QCOMPARE(portalHelpAddress(), QStringLiteral("HTTP://portal.test/link/help.asp"));
        QCOMPARE(previewAddress(),
                 QStringLiteral("HTTP://portal.test/link/preview.asp?stuserno=会员 1"));
    }
};

QTEST_GUILESS_MAIN(TestInternet)
#include "tst_internet.moc"
