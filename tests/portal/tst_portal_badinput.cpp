// Hostile and malformed requests: the answer carries no "start_pos" (or is a
// 400), never leaks SQL, never changes the store and never stops the server.
#include "emulatorfixture.h"
#include "formdecode.h"
#include "gbkcodec.h"
#include "testenv.h"

#include <QTcpSocket>
#include <QtTest>

class TestPortalBadInput : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EmulatorFixture> emu_;

    // Returns every row of the ten tables as one string: each table's name and row count, then
    // each value followed by '|', with rows ordered by id. The tests compare the string taken
    // before a request with the one taken after it, so a request that adds, drops or edits any row
    // in these tables shows up as a difference.
    QString snapshot() const {
        QString out;
        for (const char *table :
             {"qyxx", "ximu", "mumu", "cyxx", "area", "shen", "haye", "lebi", "shxi", "help"}) {
            const auto rows = emu_->rows(
                QStringLiteral("SELECT * FROM \"%1\" ORDER BY id").arg(QLatin1String(table)));
            out += QLatin1String(table) + QString::number(rows.size());
            for (const auto &r : rows) {
                for (const auto &v : r)
                    out += v.toString() + u'|';
            }
        }
        return out;
    }

    // A refusal is judged by the body, not only by the status. A 200 passes as long as the body
    // has no "start_pos" and does not name "sqlite" or "select" in any letter case, so an answer
    // that merely echoes a query word back also fails. Status 0 is among the accepted values.
    void checkRefused(const EmulatorFixture::Reply &reply) {
        QVERIFY2(reply.status == 200 || reply.status == 400 || reply.status == 404 ||
                     reply.status == 405 || reply.status == 413 || reply.status == 414 ||
                     reply.status == 0,
                 qPrintable(QString::number(reply.status)));
        QVERIFY(!reply.body.contains("start_pos"));
        QVERIFY(!reply.body.toLower().contains("sqlite"));
        QVERIFY(!reply.body.toLower().contains("select"));
    }

private slots:
    // The order matters: the environment is set up before the fixture starts. The snapshot must
    // hold 红楼梦, which shows the seeded rows are there before any test counts on them. The login
    // must return the demo id.
    void initTestCase() {
        TestEnv::init();
        emu_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(emu_->isRunning(), qPrintable(emu_->error()));
        QVERIFY(snapshot().contains(QStringLiteral("红楼梦")));
        // Signed in, so that hostile writes reach the pages' own checks.
        QCOMPARE(emu_->login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword),
                 qint64(EmulatorFixture::DemoId));
    }
    // Destroys the emulator once every test has run; all tests share this one instance and its
    // store.
    void cleanupTestCase() { emu_.reset(); }

    // Query strings, well formed or not: '+' a blank, each %XX escape its
    // byte, an empty pair skipped, a name without '=' given an empty value.
    // A '%' without two hex digits after it (too near the end, or before
    // other characters) leaves the whole text unread, never read as other
    // bytes.
    void oddQueriesDecode_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("plain") << QByteArray("STABLE=XIMU&STPAGE=2");
        QTest::newRow("escapes and blanks") << QByteArray("a=%41%2c+b&c%3D=x%2B%2b");
        QTest::newRow("GBK") << QByteArray("STOTHER=ximu+like+%27%25%BA%EC%C2%A5%25%27");
        QTest::newRow("percent at the end") << QByteArray("b=2&a=1%");
        QTest::newRow("one digit at the end") << QByteArray("a=%4");
        QTest::newRow("escape of no hex") << QByteArray("a=%zz");
        QTest::newRow("second digit not hex") << QByteArray("a=%4g");
        QTest::newRow("first digit not hex") << QByteArray("a=%G1");
        QTest::newRow("blank in an escape") << QByteArray("a=%+1");
        QTest::newRow("percent before an escape") << QByteArray("a=%%41");
        QTest::newRow("escape of a character code") << QByteArray("a=%u0041&b=1");
        QTest::newRow("malformed escape in a name") << QByteArray("%G1=a");
        // A '%' followed by a high byte is not a hex escape, so this row must make the whole text
        // unreadable.
        QTest::newRow("escape of high bytes")
            << QByteArray("a=%") + char(0xA1) + char(0xA2) + "b&c=%+" + char(0xB0);
        QTest::newRow("empty pairs, no value") << QByteArray("&&a&=b&c=&=&");
        QTest::newRow("second equals sign") << QByteArray("a=b=c&d==");
        // Both escapes are well formed, so the expected value is whatever PortalGbk::decode makes
        // of the bytes 0x80 0x41.
        QTest::newRow("not GBK") << QByteArray("a=%80%41");
        QTest::newRow("cut GBK") << QByteArray("a=%BA");
    }
    // Builds the expected result by its own route and compares it with FormDecode::decode. For
    // "&&a&=b&c=&=&" the non-empty pairs are "a", "=b", "c=" and "=". They give the parameters
    // (a,""), ("",b), (c,"") and ("",""), in that order.
    void oddQueriesDecode() {
        QFETCH(QByteArray, raw);
        std::optional<ParamList> expected = ParamList();
        for (const QByteArray &pair : raw.split('&')) {
            if (pair.isEmpty()) continue;
            const qsizetype eq = pair.indexOf('=');
            auto text = [](QByteArray t) -> std::optional<QString> {
                // The lookahead matches any '%' that is not followed by two hex digits. In "%%41"
                // the first '%' is followed by "%4", so the text counts as malformed even though
                // the second '%' starts a valid escape.
                static const QRegularExpression malformed(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
                // Latin-1 maps each byte to one character, high bytes included, so the pattern
                // sees the raw bytes as they were sent.
                if (QString::fromLatin1(t).contains(malformed)) return std::nullopt;
                // Each '+' is replaced before percent decoding, so an escaped plus stays a plus.
                // "%41%2c+b" becomes "A, b", and "x%2B%2b" becomes "x++".
                return PortalGbk::decode(QByteArray::fromPercentEncoding(t.replace('+', ' ')));
            };
            const auto name = text(eq < 0 ? pair : pair.left(eq));
            // A pair without '=' gets the text of an empty array, which is an empty value.
            const auto value = text(eq < 0 ? QByteArray() : pair.mid(eq + 1));
            // A single malformed name or value anywhere makes the whole expected result nullopt,
            // not just that pair.
            if (!name || !value) {
                expected.reset();
                break;
            }
            expected->append({*name, *value});
        }
        QCOMPARE(FormDecode::decode(raw), expected);
    }

    void hostileRequests_data() {
        QTest::addColumn<QString>("request");
        using P = QList<QPair<QString, QString>>;
        // Each row is a path relative to the server root. cond fixes the table and the field list,
        // so only STOTHER carries the hostile text.
        auto q = [](const QString &page, const P &params) {
            return page + u'?' + EmulatorFixture::query(params);
        };
        const QString field = QStringLiteral("_vti_product/_vti_detail_field_s.asp");
        const QString onepage = QStringLiteral("_vti_product/_vti_detail_onepage.asp");
        const QString add = QStringLiteral("_vti_product/_vti_add.asp");
        auto cond = [&](const QString &c) {
            return q(field, {{"STABLE", "XIMU"}, {"STRDATA", "id,"}, {"STOTHER", c}});
        };
        QTest::newRow("statement after a term") << cond("1=1; drop table ximu");
        QTest::newRow("term then statement") << cond("id=1; drop table ximu");
        QTest::newRow("quote trick") << cond("ximu='' or ''=''");
        QTest::newRow("classic quote") << cond("' or ''='");
        QTest::newRow("unbalanced quote") << cond("ximu='abc");
        QTest::newRow("unbalanced open parenthesis") << cond("(qiye_id=1");
        QTest::newRow("unbalanced close parenthesis") << cond("qiye_id=1)");
        QTest::newRow("comment") << cond("id=1 --");
        QTest::newRow("subquery") << cond("id in (select id from qyxx)");
        QTest::newRow("unknown field") << cond("nofield=1");
        QTest::newRow("operator outside the grammar") << cond("id<>1");
        QTest::newRow("date on a text field") << cond("ximu>=#1/1/2003#");
        // The condition tests already refuse 100 levels of nesting. This row sends 5000 levels
        // through the whole request path.
        QTest::newRow("deep nesting") << cond(QString(5000, u'(') + "id=1" + QString(5000, u')'));
        QTest::newRow("unknown table")
            << q(field, {{"STABLE", "sqlite_master"}, {"STRDATA", "name,"}});
        QTest::newRow("table with a statement")
            << q(field, {{"STABLE", "ximu; drop table ximu"}, {"STRDATA", "id,"}});
        QTest::newRow("table of the other folder")
            << q(field, {{"STABLE", "AREA"}, {"STRDATA", "id,"}});
        QTest::newRow("field list with a subquery")
            << q(field, {{"STABLE", "XIMU"}, {"STRDATA", "id,(select 1),"}});
        QTest::newRow("field list with a statement")
            << q(field, {{"STABLE", "XIMU"}, {"STRDATA", "id;drop table ximu,"}});
        QTest::newRow("ordering with a statement") << q(
            field, {{"STABLE", "XIMU"}, {"STRDATA", "id,"}, {"STORDER", "id; drop table ximu"}});
        QTest::newRow("ordering by an expression")
            << q(field, {{"STABLE", "XIMU"}, {"STRDATA", "id,"}, {"STORDER", "(select 1)"}});
        QTest::newRow("page not a number")
            << q(onepage,
                 {{"STABLE", "XIMU"}, {"STRDATA", "id,"}, {"STPAGE", "abc"}, {"STPAGESIZE", "10"}});
        QTest::newRow("page 0") << q(
            onepage,
            {{"STABLE", "XIMU"}, {"STRDATA", "id,"}, {"STPAGE", "0"}, {"STPAGESIZE", "10"}});
        // This page size is larger than a 32-bit int can hold.
        QTest::newRow("huge page size") << q(onepage, {{"STABLE", "XIMU"},
                                                       {"STRDATA", "id,"},
                                                       {"STPAGE", "1"},
                                                       {"STPAGESIZE", "999999999999"}});
        // Written as a raw query, so the server receives the %FF escapes themselves: bytes that
        // are not valid GBK.
        QTest::newRow("invalid GBK")
            << field + "?STABLE=XIMU&STRDATA=id,&STOTHER=ximu=%27%FF%FF%27";
        QTest::newRow("save with an or")
            << q(add, {{"stable", "ximu"}, {"stother", "id=1 or 1=1"}, {"XIMU", "x"}});
        QTest::newRow("save writes the id")
            << q(add, {{"stable", "ximu"}, {"stother", "id=0 and qiye_id=1"}, {"ID", "5"}});
        QTest::newRow("save of an unknown field") << q(
            add,
            {{"stable", "ximu"}, {"stother", "id=0 and qiye_id=1"}, {"x; drop table ximu", "1"}});
        QTest::newRow("delete without an id")
            << q("_vti_product/_vti_delete.asp", {{"stable", "ximu"}, {"stother", "qiye_id=1"}});
        QTest::newRow("delete with an or")
            << q("_vti_product/_vti_delete.asp", {{"stable", "ximu"}, {"stother", "id=1 or 1=1"}});
        QTest::newRow("member save of the level")
            << q("_vti_login/_vti_add_login.asp",
                 {{"stable", "qyxx"}, {"stid", "id=1"}, {"member_level", "2"}});
        QTest::newRow("member save with a condition")
            << q("_vti_login/_vti_add_login.asp",
                 {{"stable", "qyxx"}, {"stid", "id=1 or 1=1"}, {"QIYE", "x"}});
        // A path that climbs out of the page folders must get an answer that passes checkRefused.
        QTest::newRow("unknown page") << QStringLiteral("_vti_product/../../etc/passwd");
    }
    // The snapshot is taken on both sides of the request, so a request that was answered as
    // refused but still wrote a row fails.
    void hostileRequests() {
        QFETCH(QString, request);
        const QString before = snapshot();
        checkRefused(emu_->get(request));
        QCOMPARE(snapshot(), before);
    }

    // Sends a 10 MiB form body and a 1 MiB query. Either may be answered with 413, 414 or another
    // status from the accepted list, as long as the store stays unchanged.
    void oversizedRequests() {
        const QString before = snapshot();
        const QByteArray big(10 * 1024 * 1024, 'A');
        checkRefused(emu_->post(
            "_vti_product/_vti_add.asp",
            "stable=ximu&stother=" + EmulatorFixture::encode("id=1 and qiye_id=1").toLatin1() +
                "&JISH=" + big));
        checkRefused(
            emu_->get("_vti_product/_vti_detail_field_s.asp?STABLE=XIMU&STRDATA=id,&STOTHER=" +
                      QString::fromLatin1(QByteArray(1024 * 1024, 'B'))));
        QCOMPARE(snapshot(), before);
        // Still serving.
        const auto rows = EmulatorFixture::table(
            emu_->get("_vti_login/_vti_detail_field_s.asp?STABLE=HAYE&STRDATA=id,").text());
        QVERIFY(rows.has_value());
        QCOMPARE(rows->size(), 6);
    }

    // A save whose value holds a malformed escape, in the query string or in
    // the form body, is refused and stores nothing; the percent sign as the
    // client sends it (escaped) is stored as it stands.
    void malformedEscapesNeverStored_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("inBody");
        QTest::addColumn<QString>("stored"); // empty: refused, nothing changed
        // Each case runs twice: once in the query string and once in the form body.
        const struct {
            const char *name;
            const char *sent;
            const char *stored;
        } cases[] = {
            {"escape of a character code", "%u0041", ""},
            {"first digit not hex", "%G1", ""},
            {"lone percent at the end", "x%", ""},
            {"one digit at the end", "x%4", ""},
            {"escaped percent sign", "%25u0041%25", "%u0041%"},
        };
        for (const auto &c : cases) {
            for (const bool inBody : {false, true}) {
                QTest::newRow(qPrintable(QString::fromLatin1(c.name) +
                                         QLatin1String(inBody ? " (form body)" : " (query)")))
                    << QByteArray(c.sent) << inBody << QString::fromLatin1(c.stored);
            }
        }
    }
    void malformedEscapesNeverStored() {
        QFETCH(QByteArray, sent);
        QFETCH(bool, inBody);
        QFETCH(QString, stored);
        // A query save writes the ximu column and a body save writes jish, and each is read back
        // from the record with id 1.
        const QString column = inBody ? QStringLiteral("jish") : QStringLiteral("ximu");
        const QString read = QStringLiteral("SELECT %1 FROM ximu WHERE id = 1").arg(column);
        const QString before = emu_->scalar(read).toString();
        // The column name in upper case is the field name. The value is appended unencoded, so a
        // malformed escape reaches the server as it stands.
        const QByteArray fields =
            "stable=ximu&stother=" + EmulatorFixture::encode("id=1 and qiye_id=1").toLatin1() +
            '&' + column.toUpper().toLatin1() + '=' + sent;
        int status = 0;
        if (inBody) {
            status = emu_->post("_vti_product/_vti_add.asp", fields).status;
        } else {
            // Sent as it stands: the fixture's own client would mend a stray '%'.
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, emu_->port());
            QVERIFY(socket.waitForConnected(5000));
            // The session cookie makes the save run for the signed-in user. Connection: close lets
            // the read loop end when the server closes, or after 10 s with no data.
            socket.write("GET /_vti_product/_vti_add.asp?" + fields +
                         " HTTP/1.1\r\nHost: h\r\nConnection: close\r\nCookie: " + emu_->session() +
                         "\r\n\r\n");
            QByteArray answer;
            while (socket.waitForReadyRead(10000))
                answer += socket.readAll();
            QVERIFY2(answer.startsWith("HTTP/1.1 "), answer.left(200).constData());
            // In "HTTP/1.1 400 Bad Request" the status occupies bytes 9 to 11.
            status = answer.mid(9, 3).toInt();
        }
        // An empty expected value means a refusal: the status must be 400 and the column must be
        // unchanged. Otherwise the status must be 200 and the column must hold the decoded text.
        if (stored.isEmpty()) {
            QCOMPARE(status, 400);
            QCOMPARE(emu_->scalar(read).toString(), before);
        } else {
            QCOMPARE(status, 200);
            QCOMPARE(emu_->scalar(read).toString(), stored);
        }
    }

    // The field-list read page must answer a POST with 405, and the member update page must answer
    // a GET with 405.
    void wrongMethods() {
        QCOMPARE(
            emu_->post("_vti_product/_vti_detail_field_s.asp", "STABLE=XIMU&STRDATA=id,").status,
            405);
        QCOMPARE(emu_->get("_vti_login/_vti_update_login.asp?stable=qyxx&sid=id%3D1&JISH=x").status,
                 405);
    }
};

QTEST_MAIN(TestPortalBadInput)
#include "tst_portal_badinput.moc"
