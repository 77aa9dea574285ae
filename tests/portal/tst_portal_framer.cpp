// The HTTP framer on its own, as a driver of the stand-alone library uses it:
// made from limits that are gone once it is made, it still frames within
// them, a part at its limit taken and one byte more refused; and it reads a
// head as a server in front of it reading by the same grammar would, or
// refuses it.
#include "httpframer.h"

#include <QtTest>

namespace {
HttpLimits smallLimits() {
    HttpLimits limits;
    limits.maxRequestLine = 40;
    limits.maxHeaderBytes = 64;
    limits.maxBodyBytes = 16;
    return limits;
}

// The request line "POST /<path> HTTP/1.1" padded to `length` bytes.
QByteArray requestLine(qsizetype length) {
    const QByteArray bare = "POST / HTTP/1.1";
    return "POST /" + QByteArray(length - bare.size(), 'p') + " HTTP/1.1";
}

// A POST with a four-byte body, behind the given header lines.
QByteArray post(const QByteArray &fields) {
    return "POST /a HTTP/1.1\r\nHost: h\r\n" + fields + "\r\nabcd";
}

// A GET of the given version, with the given header lines.
QByteArray get(const QByteArray &version, const QByteArray &fields = {}) {
    return "GET /a " + version + "\r\nHost: h\r\n" + fields + "\r\n";
}

// A head with the given request line.
QByteArray line(const QByteArray &requestLine) {
    return requestLine + "\r\nHost: h\r\n\r\n";
}

void framed(const char *name, const QByteArray &bytes, qsizetype bodyLength, bool keepAlive) {
    QTest::newRow(name) << bytes << 0 << bodyLength << keepAlive;
}

void refused(const char *name, const QByteArray &bytes, int status = 400) {
    QTest::newRow(name) << bytes << status << qsizetype(-1) << false;
}
} // namespace

class TestPortalFramer : public QObject {
    Q_OBJECT
private slots:
    void framesWithinItsOwnLimits_data() {
        QTest::addColumn<qsizetype>("lineLength");
        QTest::addColumn<qsizetype>("bodyLength");
        QTest::addColumn<int>("refusal"); // 0: the request is framed whole
        QTest::newRow("all at their limits") << qsizetype(40) << qsizetype(16) << 0;
        QTest::newRow("body past its limit") << qsizetype(40) << qsizetype(17) << 413;
        QTest::newRow("request line past its limit") << qsizetype(41) << qsizetype(16) << 414;
    }
    void framesWithinItsOwnLimits() {
        QFETCH(qsizetype, lineLength);
        QFETCH(qsizetype, bodyLength);
        QFETCH(int, refusal);
        // The limits it is made from end with this line.
        HttpFramer framer(smallLimits());
        const QByteArray body(bodyLength, 'b');
        const QByteArray bytes = requestLine(lineLength) + "\r\nHost: h\r\nContent-Length: " +
                                 QByteArray::number(bodyLength) + "\r\n\r\n" + body;
        qsizetype at = 0;
        HttpFramer::Step step = HttpFramer::Step::More;
        // Byte by byte, as slowly as a network may hand them over.
        while (at < bytes.size() && framer.room() > 0) {
            framer.feed(QByteArrayView(bytes).sliced(at, 1));
            ++at;
            step = framer.step();
            if (step == HttpFramer::Step::Head) step = framer.step();
            if (step == HttpFramer::Step::Refused || step == HttpFramer::Step::Request) break;
        }
        if (refusal) {
            QCOMPARE(step, HttpFramer::Step::Refused);
            QCOMPARE(framer.refusal().status, refusal);
            return;
        }
        QCOMPARE(step, HttpFramer::Step::Request);
        QCOMPARE(at, bytes.size());
        QCOMPARE(framer.request().body, body);
        QCOMPARE(framer.request().path.size(), lineLength - qsizetype(strlen("POST  HTTP/1.1")));
    }

    // Each head is refused, or read as the grammar says: a field name is a
    // token right before its colon, a value is trimmed of spaces and tabs
    // only and holds no control byte but a tab, no line begins with
    // whitespace, Connection is a list of whole tokens, the version is
    // HTTP/1.0 or HTTP/1.1 and the target holds no control byte.
    void readsHeadsByTheGrammar_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("refusal"); // 0: the request is framed
        QTest::addColumn<qsizetype>("bodyLength");
        QTest::addColumn<bool>("keepAlive");
        const QByteArray Nul(1, '\0');

        framed("length", post("Content-Length: 4\r\n"), 4, true);
        framed("length, no space", post("Content-Length:4\r\n"), 4, true);
        framed("length, spaces and tabs around", post("Content-Length: \t 4 \t\r\n"), 4, true);
        framed("length, a tab before", post("Content-Length:\t4\r\n"), 4, true);
        framed("length, name in any case", post("content-LENGTH: 4\r\n"), 4, true);
        refused("space before the colon", post("Content-Length : 4\r\n"));
        refused("tab before the colon", post("Content-Length\t: 4\r\n"));
        refused("folded line holding the length", post("X-A: a\r\n Content-Length: 4\r\n"));
        refused("folded line holding the length, tab", post("X-A: a\r\n\tContent-Length: 4\r\n"));
        refused("whitespace before the first field line",
                "POST /a HTTP/1.1\r\n Content-Length: 4\r\nHost: h\r\n\r\nabcd");
        refused("folded value", post("X-A: a\r\n b\r\nContent-Length: 4\r\n"));
        refused("vertical tab before the name", post("\x0b"
                                                     "Content-Length: 4\r\n"));
        refused("form feed after the name", post("Content-Length\x0c: 4\r\n"));
        refused("vertical tab before the value", post("Content-Length: \x0b"
                                                      "4\r\n"));
        refused("form feed after the value", post("Content-Length: 4\x0c\r\n"));
        framed("same length twice", post("Content-Length: 4\r\nContent-Length: 4\r\n"), 4, true);
        refused("two lengths", post("Content-Length: 4\r\nContent-Length: 5\r\n"));
        refused("signed length", post("Content-Length: +4\r\n"));
        refused("length list", post("Content-Length: 4, 4\r\n"));
        refused("chunked", post("Transfer-Encoding: chunked\r\n"), 501);
        refused("chunked beside a length",
                post("Content-Length: 4\r\nTransfer-Encoding: chunked\r\n"), 501);
        refused("space before the colon of chunked",
                post("Transfer-Encoding : chunked\r\nContent-Length: 4\r\n"));

        // A request behind a POST is its body only as far as a length the
        // front reads too says.
        const QByteArray behind = "GET /smuggled.asp HTTP/1.1\r\nHost: h\r\n\r\n";
        framed("no body, a request behind",
               "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n" + behind, 0, true);
        refused("folded length covering the request behind",
                "POST /a HTTP/1.1\r\nHost: h\r\nX-A: a\r\n Content-Length: " +
                    QByteArray::number(behind.size()) + "\r\n\r\n" + behind);

        framed("tab inside a value", post("Content-Length: 4\r\nX-A: a\tb\r\n"), 4, true);
        framed("bytes past ASCII in a value", post("Content-Length: 4\r\nX-A: \xb0\xa1\r\n"), 4,
               true);
        framed("empty value", post("Content-Length: 4\r\nX-A:\r\n"), 4, true);
        refused("control byte in a value", post("Content-Length: 4\r\nX-A: a\x01z\r\n"));
        refused("NUL in a value", post("Content-Length: 4\r\nX-A: a" + Nul + "z\r\n"));
        refused("DEL in a value", post("Content-Length: 4\r\nX-A: a\x7f\r\n"));
        refused("space inside a name", post("Content-Length: 4\r\nX A: b\r\n"));
        refused("empty name", post("Content-Length: 4\r\n: b\r\n"));

        framed("1.1 keeps the connection", get("HTTP/1.1"), 0, true);
        framed("1.0 closes it", get("HTTP/1.0"), 0, false);
        framed("1.1, close", get("HTTP/1.1", "Connection: close\r\n"), 0, false);
        framed("1.0, keep-alive", get("HTTP/1.0", "Connection: keep-alive\r\n"), 0, true);
        framed("keep-alive, close", get("HTTP/1.1", "Connection: keep-alive, close\r\n"), 0, false);
        framed("close, keep-alive", get("HTTP/1.0", "Connection: close, keep-alive\r\n"), 0, false);
        framed("close, then keep-alive on a line of its own",
               get("HTTP/1.1", "Connection: close\r\nConnection: keep-alive\r\n"), 0, false);
        framed("keep-alive in any case", get("HTTP/1.0", "Connection: Keep-Alive\r\n"), 0, true);
        framed("close in any case", get("HTTP/1.1", "Connection: CLOSE\r\n"), 0, false);
        framed("keep-alive-ish", get("HTTP/1.0", "Connection: keep-alive-ish\r\n"), 0, false);
        framed("closed", get("HTTP/1.1", "Connection: closed\r\n"), 0, true);
        framed("other options and empty elements",
               get("HTTP/1.1", "Connection: ,Upgrade,\tclose ,\r\n"), 0, false);
        refused("option that is no token", get("HTTP/1.1", "Connection: keep alive\r\n"));

        refused("version with bytes behind", line("GET /a HTTP/1.1junk"));
        refused("version cut short", line("GET /a HTTP/1."));
        refused("version in lower case", line("GET /a http/1.1"));
        refused("version 1.2", line("GET /a HTTP/1.2"), 505);
        refused("version 2.0", line("GET /a HTTP/2.0"), 505);
        refused("space behind the version", line("GET /a HTTP/1.1 "));
        refused("two spaces before the target", line("GET  /a HTTP/1.1"));
        refused("two spaces before the version", line("GET /a  HTTP/1.1"));
        refused("NUL in the path", line("GET /a" + Nul + "b HTTP/1.1"));
        refused("tab in the path", line("GET /a\tb HTTP/1.1"));
        refused("control byte in the query", line("GET /a?b=\x01 HTTP/1.1"));
        refused("DEL in the path", line("GET /a\x7f HTTP/1.1"));
        framed("encoded control bytes", line("GET /a%00b?c=%01 HTTP/1.1"), 0, true);
        framed("bytes past ASCII in the query", line("GET /a?b=\xb0\xa1 HTTP/1.1"), 0, true);
    }
    void readsHeadsByTheGrammar() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, refusal);
        QFETCH(qsizetype, bodyLength);
        QFETCH(bool, keepAlive);
        HttpFramer framer(HttpLimits{});
        framer.feed(bytes);
        HttpFramer::Step step = framer.step();
        if (step == HttpFramer::Step::Head) step = framer.step();
        if (refusal) {
            QCOMPARE(step, HttpFramer::Step::Refused);
            QCOMPARE(framer.refusal().status, refusal);
            return;
        }
        QCOMPARE(step, HttpFramer::Step::Request);
        QCOMPARE(framer.bodyLength(), bodyLength);
        QCOMPARE(framer.request().body, bytes.sliced(bytes.indexOf("\r\n\r\n") + 4, bodyLength));
        QCOMPARE(framer.keepAlive(), keepAlive);
    }
};

QTEST_APPLESS_MAIN(TestPortalFramer)
#include "tst_portal_framer.moc"
