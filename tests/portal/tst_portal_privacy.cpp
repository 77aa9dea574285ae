// Who reads what: catalogue data and firms' published details stay open to
// anyone; messages and orders are read only by a member's session that is a
// party to them, and where a member is online only with a member's session.
// A read refused for want of a session says so in a header.
#include "emulatorfixture.h"
#include "testenv.h"

#include <QTcpSocket>
#include <QtTest>

namespace {
using Params = QList<QPair<QString, QString>>;
const QByteArray Expired = "X-Portal-Login: expired";

// A page path plus its query parameters. address() turns it into a request path with no leading
// slash.
struct Read {
    QString page;
    Params params;
};

struct RawAnswer {
    QByteArray head;
    QByteArray body;
    // Wraps the body in the fixture's Reply with status 200 so the fixture's own decoding gives
    // the text. The head plays no part in it.
    QString text() const { return EmulatorFixture::Reply{200, {}, body, {}}.text(); }
};

// One GET on a connection of its own, with the cookie given; head and body.
RawAnswer rawGet(quint16 port, const QString &pathAndQuery, const QByteArray &cookie) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // If the connection fails, head and body are both empty. Every check on the head then fails
    // instead of the test hanging.
    if (!socket.waitForConnected(5000)) return {};
    QByteArray request = "GET /" + pathAndQuery.toLatin1() + " HTTP/1.1\r\nHost: h\r\n";
    if (!cookie.isEmpty()) request += "Cookie: " + cookie + "\r\n";
    // With "Connection: close" the server ends the connection after answering. The loop below then
    // stops once the socket leaves the connected state, instead of running out its 10 s.
    socket.write(request + "Connection: close\r\n\r\n");
    QByteArray in;
    QElapsedTimer timer;
    timer.start();
    // Reads in waits of up to 200 ms, for at most 10 s in all, and keeps whatever has arrived by
    // then.
    while (timer.elapsed() < 10000 && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(200);
        in += socket.readAll();
    }
    in += socket.readAll();
    // The head keeps its last CRLF, so every header line, the last included, ends in "\r\n". For
    // example, "HTTP/1.1 200 OK\r\nX: y\r\n\r\nok" gives the head "HTTP/1.1 200 OK\r\nX: y\r\n"
    // and the body "ok".
    const qsizetype headEnd = in.indexOf("\r\n\r\n");
    // With no blank line, everything received counts as head and the body is empty.
    if (headEnd < 0) return {in, {}};
    return {in.left(headEnd + 2), in.mid(headEnd + 4)};
}

QString address(const Read &r) {
    return r.page + u'?' + EmulatorFixture::query(r.params);
}

// A read through the field page under _vti_product. An empty condition leaves STOTHER empty.
QString field(const char *table, const char *fields, const char *condition = "") {
    return address({QStringLiteral("_vti_product/_vti_detail_field_s.asp"),
                    {{"STABLE", table}, {"STRDATA", fields}, {"STOTHER", condition}}});
}
} // namespace
Q_DECLARE_METATYPE(Read)

class TestPortalPrivacy : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EmulatorFixture> emu_;
    // The cookie captured at login in initTestCase. Reads pass it explicitly, so the fixture's own
    // session can stay cleared.
    QByteArray member2_; // session of member 10002 (firm 2)

    // Parses the answer's table. When there is none, it returns one sentinel row, so a missing
    // table never equals an expected list, not even an empty one.
    QList<QStringList> rowsAs(const QByteArray &cookie, const QString &pathAndQuery) const {
        const RawAnswer a = rawGet(emu_->port(), pathAndQuery, cookie);
        return EmulatorFixture::table(a.text()).value_or(QList<QStringList>{{"<no table>"}});
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        emu_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(emu_->isRunning(), qPrintable(emu_->error()));
        // Clears the messages so that exactly these four rows exist. Firm 2 is a party only to
        // rows 2 and 4 (qyxx_id 2, user_id 2), and row 3 involves neither party column.
        QVERIFY(emu_->exec("DELETE FROM xixi"));
        QVERIFY(emu_->exec("INSERT INTO xixi (id, qyxx_id, user_id, content) VALUES "
                           "(1, 1, 3, 'to 1'), (2, 2, 1, 'to 2'), (3, 4, 3, 'between others'), "
                           "(4, 3, 2, 'from 2')"));
        QVERIFY(emu_->exec("INSERT INTO goku (id, gohu_id, ximu) VALUES (1, 9001, 'line')"));
        // Consumer order D1 belongs to firm 2 and D2 to firm 3, so a filter on firm 2 must drop
        // D2.
        QVERIFY(emu_->exec("INSERT INTO dihu (id, dihu_no, qyxx_id, yhxx_id, yhxx) VALUES "
                           "(1, 'D1', 2, 501, '顾客甲'), (2, 'D2', 3, 502, '顾客乙')"));
        // The seed holds orders of firm 2 and of others, so the narrowing shows.
        QVERIFY(emu_->countRows("gohu", "kehu_id = 2 OR gosh_id = 2") > 0);
        QVERIFY(emu_->countRows("gohu", "kehu_id <> 2 AND gosh_id <> 2") > 0);
        // Logging in as member 10002 must yield 2.
        QVERIFY(emu_->login("10002", "test456") == 2);
        member2_ = emu_->session();
        // Clears the fixture's session after keeping its cookie, so later reads start without one
        // unless they pass it.
        emu_->setSession(QByteArray());
    }
    void cleanupTestCase() { emu_.reset(); }

    void privateReadsNeedSession_data() {
        QTest::addColumn<QString>("request");
        QTest::newRow("messages") << field("XIXI", "id,content,");
        QTest::newRow("orders") << field("GOHU", "id,kehu,gosh,");
        QTest::newRow("order lines") << field("GOKU", "id,ximu,");
        QTest::newRow("consumer orders") << field("DIHU", "id,yhxx,");
        QTest::newRow("order partners") << field("vGSKH", "gosh_id,gosh,");
        QTest::newRow("consumers") << field("vQYYH", "yhxx_id,yhxx,");
        QTest::newRow("order page") << address(
            {"_vti_product/_vti_detail_onepage.asp", {{"STABLE", "GOHU"}, {"STRDATA", "id,"}}});
        QTest::newRow("order page count")
            << address({"_vti_product/_vti_detail_page.asp", {{"STABLE", "GOHU"}}});
        QTest::newRow("member address") << address(
            {"_vti_login/_vti_detail_field_s.asp", {{"STABLE", "QYXX"}, {"STRDATA", "id,ipurl,"}}});
        QTest::newRow("who is online, by condition")
            << address({"_vti_login/_vti_detail_field_s.asp",
                        {{"STABLE", "QYXX"}, {"STRDATA", "id,"}, {"STOTHER", "online=true"}}});
        QTest::newRow("who is online, by ordering")
            << address({"_vti_product/_vti_detail_field_s.asp",
                        {{"STABLE", "QYXX"}, {"STRDATA", "id,"}, {"STORDER", "ONLINE DESC"}}});
        QTest::newRow("who is online, counted") << address(
            {"_vti_login/_vti_detail_page.asp", {{"STABLE", "QYXX"}, {"STOTHER", "online=true"}}});
        // Marked for the test body, which swaps the prefix for the review page. That page is given
        // the web root plus the read, encoded.
        QTest::newRow("messages through the relay") << "RELAY " + field("XIXI", "id,");
    }
    void privateReadsNeedSession() {
        QFETCH(QString, request);
        // mid(6) drops the six characters of "RELAY ", leaving the plain read.
        if (request.startsWith(u"RELAY "))
            request = "_vti_comm/review.asp?review=" +
                      EmulatorFixture::encode(emu_->webRoot() + request.mid(6));
        const RawAnswer a = rawGet(emu_->port(), request, QByteArray());
        // A refused read is still answered 200. The refusal shows only in the header and in the
        // missing table.
        QVERIFY2(a.head.startsWith("HTTP/1.1 200 "), a.head.constData());
        QVERIFY2(a.head.contains("\r\n" + Expired + "\r\n"),
                 qPrintable(QString::fromLatin1(a.head).replace(u'\r', u' ') + a.text().left(300)));
        QVERIFY(!EmulatorFixture::table(a.text()).has_value());
        // A session that has ended is none.
        const RawAnswer ended = rawGet(emu_->port(), request, "PortalSession=ended");
        QVERIFY(ended.head.contains(Expired));
        // With a member's session the read is answered, without the header.
        const RawAnswer member = rawGet(emu_->port(), request, member2_);
        QVERIFY(EmulatorFixture::table(member.text()).has_value());
        QVERIFY(!member.head.contains("X-Portal-Login"));
    }

    // What the search and detail windows read stays open, bank and tax
    // fields of a firm's details included.
    void publicReadsStayOpen_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("firstRow"); // cells of the first row, joined by '|'
        // These expected cells come from the seed: goods 1 is of firm 1, and brand 1 is of firm 2.
        QTest::newRow("goods") << field("XIMU", "id,qiye_id,", "id=1") << "1|1";
        QTest::newRow("brands") << field("MUMU", "id,qiye_id,", "id=1") << "1|2";
        QTest::newRow("firm details") << address({"_vti_login/_vti_detail_field_s.asp",
                                                  {{"STABLE", "QYXX"},
                                                   {"STRDATA", "id,qiye,khyh,yhzh,shha,email,"},
                                                   {"STOTHER", "id=1"}}})
                                      << "";
        QTest::newRow("firms by trade") << address({"_vti_login/_vti_detail_page.asp",
                                                    {{"STABLE", "QYXX"}, {"STOTHER", "haye_id=1"}}})
                                        << "";
        QTest::newRow("help") << address({"_vti_login/_vti_detail_field_s.asp",
                                          {{"STABLE", "HELP"}, {"STRDATA", "id,"}}})
                              << "";
        QTest::newRow("forum posts") << field("publish", "id,") << "";
        QTest::newRow("news") << field("xiwe", "id,") << "";
        QTest::newRow("surveys") << field("QUST", "id,") << "";
    }
    void publicReadsStayOpen() {
        QFETCH(QString, request);
        QFETCH(QString, firstRow);
        const RawAnswer a = rawGet(emu_->port(), request, QByteArray());
        QVERIFY(!a.head.contains("X-Portal-Login"));
        const auto rows = EmulatorFixture::table(a.text());
        QVERIFY2(rows.has_value(), qPrintable(a.text().left(200)));
        if (!firstRow.isEmpty()) QCOMPARE(rows->value(0).join(u'|'), firstRow);
        // For firm details, exactly one row of the six fields asked is expected. Its third cell,
        // khyh, must equal the store's, showing that bank fields are served as they are.
        if (QTest::currentDataTag() == QByteArrayLiteral("firm details")) {
            QCOMPARE(rows->size(), 1);
            QCOMPARE(rows->first().size(), 6);
            QCOMPARE(rows->first().value(2),
                     emu_->scalar("SELECT khyh FROM qyxx WHERE id = 1").toString());
        }
    }

    // A member reads only the private rows it is a party to, whatever its
    // condition asks for.
    void partiesReadTheirRowsOnly_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("sql"); // the ids firm 2 may see, in order
        QTest::newRow("messages sent and received")
            << field("XIXI", "id,")
            << "SELECT id FROM xixi WHERE qyxx_id = 2 OR user_id = 2 ORDER BY id";
        QTest::newRow("messages between others, asked by id")
            << field("XIXI", "id,", "id=3") << "SELECT id FROM xixi WHERE 0";
        QTest::newRow("orders as buyer or seller")
            << field("GOHU", "id,")
            << "SELECT id FROM gohu WHERE kehu_id = 2 OR gosh_id = 2 ORDER BY id";
        // The member's own condition is narrowed by the party filter, so only firm 2's share of
        // what it asked for comes back.
        QTest::newRow("orders of others, asked by buyer")
            << field("GOHU", "id,", "kehu_id=4 or kehu_id=2")
            << "SELECT id FROM gohu WHERE (kehu_id = 4 OR kehu_id = 2) AND (kehu_id = 2 OR "
               "gosh_id = 2) ORDER BY id";
        // Order lines are reached only through an order firm 2 is a party to. Expecting them from
        // this query holds whether or not order 9001 exists.
        QTest::newRow("order lines through their order")
            << field("GOKU", "id,")
            << "SELECT id FROM goku WHERE gohu_id IN (SELECT id FROM gohu WHERE kehu_id = 2 OR "
               "gosh_id = 2) ORDER BY id";
        QTest::newRow("consumer orders")
            << field("DIHU", "id,") << "SELECT id FROM dihu WHERE qyxx_id = 2 ORDER BY id";
        QTest::newRow("consumers") << field("vQYYH", "yhxx_id,")
                                   << "SELECT yhxx_id FROM vqyyh WHERE qyxx_id = 2 ORDER BY id";
    }
    void partiesReadTheirRowsOnly() {
        QFETCH(QString, request);
        QFETCH(QString, sql);
        QList<QStringList> expected;
        // Each expected row is a single cell, the first column as text, matching the one-field
        // reads above.
        for (const auto &r : emu_->rows(sql))
            expected << QStringList{r.value(0).toString()};
        // The comparison is ordered, so the answer must come in the query's id order as well as
        // hold the same ids.
        QCOMPARE(rowsAs(member2_, request), expected);
    }
};

QTEST_MAIN(TestPortalPrivacy)
#include "tst_portal_privacy.moc"
