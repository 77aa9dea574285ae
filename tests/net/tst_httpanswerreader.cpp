// The HTTP answer reader on bytes alone: heads, framings, what counts as a
// whole answer, and the bounds, each fed whole, byte by byte and in uneven
// pieces, so that every line, chunk size and CRLF is also split across reads.
#include "base/httpanswerreader.h"

#include <QTest>

namespace {
using State = HttpAnswerReader::State;

// Collects what the reader reports after one run, so one table row can be checked against every
// way of splitting the same bytes.
struct Outcome {
    State state = State::Head;
    QByteArray body;
    int status = 0;
    bool keepAlive = false;
    qsizetype left = 0; // bytes the reader did not take (beyond the answer)
    QString error;
};

// Feeds raw to one reader in slices of piece bytes. If close is set, it reports the server's close
// afterwards. A slice can take several feed calls, because feed may stop at the end of the head
// and take the body on the next call. A return of 0 means the reader takes nothing more. Example:
// a 5-byte body followed by 8 more bytes leaves 8 untaken.
Outcome readAnswer(const QByteArray &raw, qsizetype piece, bool close,
                   HttpAnswerReader::Limits limits = {}) {
    HttpAnswerReader reader(limits);
    Outcome out;
    // Counts every byte the reader accepted over all slices; left is derived from it at the end.
    qsizetype used = 0;
    for (qsizetype at = 0; at < raw.size(); at += piece) {
        const QByteArrayView view =
            QByteArrayView(raw).sliced(at, std::min(piece, raw.size() - at));
        qsizetype taken = 0;
        while (taken < view.size()) {
            const qsizetype n = reader.feed(view.sliced(taken), out.body);
            if (n == 0) break;
            taken += n;
        }
        used += taken;
        // Stopping at the first untaken byte keeps the rest of this slice, and every later slice,
        // out of used, so those bytes show up in left.
        if (taken < view.size()) break;
    }
    // The close is reported only after every slice was offered, as from a server that closes after
    // sending these bytes.
    if (close) reader.closed();
    out.state = reader.state();
    out.status = reader.status();
    out.keepAlive = reader.keepAlive();
    out.left = raw.size() - used;
    out.error = reader.error();
    return out;
}

// Seventeen bytes with its CRLF; the head-size sums in limits_data count on this length.
const QByteArray kOk = "HTTP/1.1 200 OK\r\n";
// A head ending in its blank line, so each chunked row starts directly with a chunk size line.
const QByteArray kChunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";
} // namespace

class TestHttpAnswerReader : public QObject {
    Q_OBJECT
private slots:
    void answers_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("close"); // the server closes after the bytes
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("keepAlive");
        QTest::addColumn<int>("left");
        // Expected states are stored as ints because the column is declared int; answers()
        // converts the reader's state the same way before comparing.
        const int whole = int(State::Whole);
        const int broken = int(State::Broken);
        const int body = int(State::Body);

        // Content-Length.
        QTest::newRow("exact length") << kOk + "Content-Length: 5\r\n\r\nhello" << false << whole
                                      << QByteArray("hello") << true << 0;
        QTest::newRow("length 0") << kOk + "Content-Length: 0\r\n\r\n"
                                  << false << whole << QByteArray() << true << 0;
        // The reader stops at the end of the 5-byte body, so the 8 bytes of "HTTP/1.1" stay
        // untaken: left is 8, and the connection stays usable.
        QTest::newRow("bytes beyond the length")
            << kOk + "Content-Length: 5\r\n\r\nhelloHTTP/1.1" << false << whole
            << QByteArray("hello") << true << 8;
        // With the close, a body shorter than its length is broken; without the close the reader
        // keeps waiting in Body.
        QTest::newRow("one byte short, closed") << kOk + "Content-Length: 6\r\n\r\nhello" << true
                                                << broken << QByteArray("hello") << false << 0;
        QTest::newRow("one byte short, still open")
            << kOk + "Content-Length: 6\r\n\r\nhello" << false << body << QByteArray("hello")
            << false << 0;
        // The second header differs only in case and is still read as a Content-Length; a comma
        // list of equal values counts as one length.
        QTest::newRow("equal duplicates")
            << kOk + "Content-Length: 5\r\nContent-length: 5, 5\r\n\r\nhello" << false << whole
            << QByteArray("hello") << true << 0;
        QTest::newRow("differing duplicates")
            << kOk + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello" << false << broken
            << QByteArray() << false << 5;
        QTest::newRow("differing in one list") << kOk + "Content-Length: 5, 4\r\n\r\nhello" << false
                                               << broken << QByteArray() << false << 5;
        // Only plain decimal digits are accepted: a sign, a trailing letter or an empty value
        // breaks the head.
        QTest::newRow("plus sign") << kOk + "Content-Length: +5\r\n\r\nhello" << false << broken
                                   << QByteArray() << false << 5;
        QTest::newRow("minus sign") << kOk + "Content-Length: -1\r\n\r\nhello" << false << broken
                                    << QByteArray() << false << 5;
        QTest::newRow("junk after digits") << kOk + "Content-Length: 5x\r\n\r\nhello" << false
                                           << broken << QByteArray() << false << 5;
        QTest::newRow("empty length") << kOk + "Content-Length:\r\n\r\nhello" << false << broken
                                      << QByteArray() << false << 5;
        // Leading zeros count toward the digit limit: 18 digits are accepted and 19 are not,
        // though both stand for 5.
        QTest::newRow("18 digits") << kOk + "Content-Length: 000000000000000005\r\n\r\nhello"
                                   << false << whole << QByteArray("hello") << true << 0;
        QTest::newRow("19 digits") << kOk + "Content-Length: 0000000000000000005\r\n\r\nhello"
                                   << false << broken << QByteArray() << false << 5;

        // Chunked.
        QTest::newRow("chunked with extensions and trailers")
            << kChunked + "5\r\nhello\r\n6;name=\"v\" ; x\r\n world\r\n0;last\r\nX-Sum: 1\r\n"
                          "X-More: 2\r\n\r\n"
            << false << whole << QByteArray("hello world") << true << 0;
        // Chunk sizes are hex in either case: 000A is 10 bytes, b is 11, and 00 is the last chunk.
        QTest::newRow("hex sizes, leading zeros")
            << kChunked + "000A\r\n0123456789\r\nb\r\n"
                          "abcdefghijk\r\n00\r\n\r\n"
            << false << whole << QByteArray("0123456789abcdefghijk") << true << 0;
        // After the last chunk and the empty trailer line the reader stops, leaving the one byte X
        // untaken.
        QTest::newRow("chunked, bytes beyond")
            << kChunked + "1\r\na\r\n0\r\n\r\nX" << false << whole << QByteArray("a") << true << 1;
        // Each way of being cut off before the final CRLF of a chunked body ends Broken once the
        // close is reported.
        QTest::newRow("chunked, closed before the last chunk")
            << kChunked + "5\r\nhello\r\n"
            << true << broken << QByteArray("hello") << false << 0;
        QTest::newRow("chunked, closed within a chunk")
            << kChunked + "5\r\nhel" << true << broken << QByteArray("hel") << false << 0;
        QTest::newRow("chunked, closed within the trailers")
            << kChunked + "1\r\na\r\n0\r\nX-T: 1\r\n"
            << true << broken << QByteArray("a") << false << 0;
        QTest::newRow("chunked, closed before the final CRLF")
            << kChunked + "1\r\na\r\n0\r\n"
            << true << broken << QByteArray("a") << false << 0;
        // When both framings are present, the chunked one decides the body, and the connection is
        // not kept.
        QTest::newRow("chunked over Content-Length")
            << kOk +
                   "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
            << false << whole << QByteArray("hello") << false << 0;
        // Seventeen hex digits exceed 64 bits and break the answer at the size line. Sixteen
        // digits, up to 7fffffffffffffff, are accepted, and the reader stays in Body waiting for
        // the rest.
        QTest::newRow("chunk size overflows") << kChunked + "10000000000000000\r\n"
                                              << false << broken << QByteArray() << false << 0;
        QTest::newRow("largest chunk size") << kChunked + "7fffffffffffffff\r\nab" << false << body
                                            << QByteArray("ab") << false << 0;
        QTest::newRow("chunk size missing") << kChunked + ";x\r\nab\r\n0\r\n\r\n"
                                            << false << broken << QByteArray() << false << 0;
        QTest::newRow("chunk size with junk") << kChunked + "5x\r\nhello\r\n0\r\n\r\n"
                                              << false << broken << QByteArray() << false << 0;
        // Once the 3 announced bytes are read, a CRLF must follow; "lo" in its place breaks the
        // answer.
        QTest::newRow("chunk longer than its size")
            << kChunked + "3\r\nhello\r\n0\r\n\r\n"
            << false << broken << QByteArray("hel") << false << 0;
        // Line ends inside chunked framing must be CRLF; a bare LF after the size or a bare CR
        // after the data breaks the answer.
        QTest::newRow("chunk size ended by LF alone")
            << kChunked + "5\nhello\r\n0\r\n\r\n"
            << false << broken << QByteArray() << false << 0;
        QTest::newRow("chunk ended by CR alone")
            << kChunked + "5\r\nhello\r0\r\n\r\n"
            << false << broken << QByteArray("hello") << false << 0;
        // Trailer lines follow the header rules, so a folded continuation line is refused here as
        // in the head.
        QTest::newRow("folded trailer") << kChunked + "0\r\nX-T: 1\r\n 2\r\n\r\n"
                                        << false << broken << QByteArray() << false << 0;
        // Only chunked on its own is accepted as a transfer coding; another coding before it, or
        // chunked named twice, breaks the answer.
        QTest::newRow("other transfer coding")
            << kOk + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"
            << false << broken << QByteArray() << false << 0;
        QTest::newRow("chunked twice") << kOk + "Transfer-Encoding: chunked\r\nTransfer-Encoding: "
                                                "chunked\r\n\r\n0\r\n\r\n"
                                       << false << broken << QByteArray() << false << 0;

        // No body, interim answers, close-delimited.
        QTest::newRow("204 with a length")
            << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 3\r\n\r\n") << false << whole
            << QByteArray() << true << 0;
        // 204 and 304 answers carry no body, so a length or chunked framing is ignored and the
        // head alone makes the answer whole.
        QTest::newRow("304 chunked")
            << QByteArray("HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n")
            << false << whole << QByteArray() << true << 0;
        // Interim 100 and 103 answers before the final one are read and dropped; only the final
        // answer's body counts.
        QTest::newRow("100 and 103 skipped")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early\r\nLink: x\r\n\r\n") +
                   kOk + "Content-Length: 2\r\n\r\nok"
            << false << whole << QByteArray("ok") << true << 0;
        // A 101 is not skipped like the other interim answers; it breaks the answer.
        QTest::newRow("101 not asked for") << QByteArray("HTTP/1.1 101 Switching\r\n\r\n") << false
                                           << broken << QByteArray() << false << 0;
        // Without a length or chunked framing, the body runs to the close. It ends whole only once
        // the close is reported, and the connection cannot be kept.
        QTest::newRow("ended by the close")
            << kOk + "\r\nabc" << true << whole << QByteArray("abc") << false << 0;
        QTest::newRow("empty, ended by the close") << kOk + "\r\n"
                                                   << true << whole << QByteArray() << false << 0;
        QTest::newRow("to the close, still open")
            << kOk + "\r\nabc" << false << body << QByteArray("abc") << false << 0;

        // Keeping the connection.
        QTest::newRow("Connection: close")
            << kOk + "Connection: close\r\nContent-Length: 1\r\n\r\nx" << false << whole
            << QByteArray("x") << false << 0;
        // An HTTP/1.0 answer keeps the connection only when it sends Connection: Keep-Alive.
        QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx")
                                  << false << whole << QByteArray("x") << false << 0;
        QTest::newRow("HTTP/1.0 keep-alive")
            << QByteArray("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\nx")
            << false << whole << QByteArray("x") << true << 0;

        // Malformed heads.
        QTest::newRow("closed before any byte")
            << QByteArray() << true << broken << QByteArray() << false << 0;
        // Closed in the middle of a header name: the head never ended, so the answer is broken.
        QTest::newRow("closed within the head")
            << kOk + "Content-Le" << true << broken << QByteArray() << false << 0;
        // The reason phrase may be missing after the three-digit status.
        QTest::newRow("status without reason")
            << QByteArray("HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n") << false << whole
            << QByteArray() << true << 0;
        // Only HTTP/1.x status lines are read, and the status must have three digits.
        QTest::newRow("not HTTP/1.x")
            << QByteArray("HTTP/2 200 OK\r\n\r\n") << false << broken << QByteArray() << false << 0;
        QTest::newRow("two-digit status") << QByteArray("HTTP/1.1 20 OK\r\n\r\n") << false << broken
                                          << QByteArray() << false << 0;
        // A header line is refused when it is folded, has no colon, has a blank before the colon,
        // has a control character or bare CR in its value, or ends with anything but CRLF.
        QTest::newRow("folded header") << kOk + "X-A: 1\r\n 2\r\nContent-Length: 0\r\n\r\n"
                                       << false << broken << QByteArray() << false << 0;
        QTest::newRow("header without colon") << kOk + "Content-Length 0\r\n\r\n"
                                              << false << broken << QByteArray() << false << 0;
        QTest::newRow("space before colon") << kOk + "Content-Length : 0\r\n\r\n"
                                            << false << broken << QByteArray() << false << 0;
        QTest::newRow("control character in a value")
            << kOk + "X-A: a\x01"
                     "b\r\nContent-Length: 0\r\n\r\n"
            << false << broken << QByteArray() << false << 0;
        QTest::newRow("header ended by LF alone") << kOk + "Content-Length: 0\n\r\n"
                                                  << false << broken << QByteArray() << false << 0;
        QTest::newRow("CR within a header") << kOk + "X-A: a\rb\r\nContent-Length: 0\r\n\r\n"
                                            << false << broken << QByteArray() << false << 0;
    }
    // Each row runs four times: whole at once (1 << 20 exceeds every row), byte by byte, and in
    // pieces of 3 and 7, so CRLFs and size lines fall across reads.
    void answers() {
        QFETCH(QByteArray, raw);
        QFETCH(bool, close);
        QFETCH(int, state);
        QFETCH(QByteArray, body);
        QFETCH(bool, keepAlive);
        QFETCH(int, left);
        for (const qsizetype piece :
             {qsizetype(1 << 20), qsizetype(1), qsizetype(3), qsizetype(7)}) {
            const Outcome out = readAnswer(raw, piece, close);
            // The piece size and the reader's error go into the failure message, to show which
            // split failed.
            const QByteArray where =
                "in pieces of " + QByteArray::number(piece) + ": " + out.error.toUtf8();
            QVERIFY2(int(out.state) == state, where.constData());
            // Body and left are compared only for answers that are not broken. For broken rows
            // those columns go unchecked, and only a non-empty error is required.
            if (state != int(State::Broken)) {
                QCOMPARE(out.body, body);
                QVERIFY2(out.left == left, where.constData());
            } else {
                QVERIFY(!out.error.isEmpty());
            }
            // keepAlive is checked for every row, so each broken row expects false.
            QCOMPARE(out.keepAlive, keepAlive);
        }
    }

    // A close that cannot mark the end of a body (a TLS connection closed
    // without its TLS close) breaks an answer that only the close ends; one
    // whose framing ended before it stays whole.
    void closeThatEndsNoBody_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("whole");
        QTest::newRow("body ended by the close") << kOk + "\r\nhello" << false;
        QTest::newRow("empty body ended by the close") << kOk + "\r\n" << false;
        QTest::newRow("exact length") << kOk + "Content-Length: 5\r\n\r\nhello" << true;
        QTest::newRow("one byte short") << kOk + "Content-Length: 6\r\n\r\nhello" << false;
        QTest::newRow("chunked to the last chunk") << kChunked + "5\r\nhello\r\n0\r\n\r\n" << true;
        QTest::newRow("no body (204)") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << true;
    }
    // The whole raw is offered again and again while feed keeps taking bytes, because feed can
    // stop after the head.
    void closeThatEndsNoBody() {
        QFETCH(QByteArray, raw);
        QFETCH(bool, whole);
        HttpAnswerReader reader;
        QByteArray body;
        qsizetype at = 0;
        while (at < raw.size()) {
            const qsizetype n = reader.feed(QByteArrayView(raw).sliced(at), body);
            if (n == 0) break;
            at += n;
        }
        // Every byte must be taken before the close, so the result depends only on how the close
        // itself is judged.
        QCOMPARE(at, raw.size());
        // closed(false) reports a close that cannot end a body. Answers whose length or chunks
        // were already complete stay whole; all others break.
        reader.closed(false);
        QCOMPARE(reader.state(), whole ? State::Whole : State::Broken);
        if (!whole) QVERIFY(!reader.error().isEmpty());
    }

    // Every bound at its edge and one past it.
    void limits_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("whole");
        const QByteArray end = "Content-Length: 0\r\n\r\n"; // 21 bytes with its CRLF
        // maxLineBytes 40: a header line of 40 bytes before its CRLF.
        QTest::newRow("line at the bound")
            << kOk + "X: " + QByteArray(37, 'a') + "\r\n" + end << true;
        QTest::newRow("line past the bound")
            << kOk + "X: " + QByteArray(38, 'a') + "\r\n" + end << false;
        // "1;" plus 38 extension bytes makes a 40-byte chunk size line, so the line bound applies
        // to chunk size lines too; 39 makes 41.
        QTest::newRow("chunk size line at the bound")
            << kChunked + "1;" + QByteArray(38, 'e') + "\r\na\r\n0\r\n\r\n"
            << true;
        QTest::newRow("chunk size line past the bound")
            << kChunked + "1;" + QByteArray(39, 'e') + "\r\na\r\n0\r\n\r\n"
            << false;
        // maxHeaders 4.
        QTest::newRow("headers at the bound") << kOk + "A: 1\r\nB: 2\r\nC: 3\r\n" + end << true;
        // Content-Length in end is the fourth header, so A, B and C reach the bound of 4 and D
        // passes it.
        QTest::newRow("headers past the bound")
            << kOk + "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n" + end << false;
        // Trailers are counted apart from the head, which already has one header: A to D reach 4,
        // E passes it.
        QTest::newRow("trailers at the bound")
            << kChunked + "0\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n"
            << true;
        QTest::newRow("trailers past the bound")
            << kChunked + "0\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n"
            << false;
        // maxHeadBytes 100: status line 17 + 21 + 2 x 31 = 100.
        const QByteArray thirty = "X: " + QByteArray(26, 'a') + "\r\n";
        // 17 + 31 + 31 + 21 is exactly 100. In the next row, the Y joined to the second line makes
        // 101 without adding a header.
        QTest::newRow("head at the bound") << kOk + thirty + thirty + end << true;
        QTest::newRow("head past the bound") << kOk + thirty + "Y" + thirty + end << false;
        // maxInterimAnswers 2.
        const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
        // Two 100 Continue answers before the final one are allowed; a third breaks the answer.
        QTest::newRow("interim answers at the bound") << interim + interim + kOk + end << true;
        QTest::newRow("interim answers past the bound")
            << interim + interim + interim + kOk + end << false;
    }
    void limits() {
        QFETCH(QByteArray, raw);
        QFETCH(bool, whole);
        // Bounds are set low so short inputs can reach them; fields not set here keep their
        // defaults.
        HttpAnswerReader::Limits limits;
        limits.maxLineBytes = 40;
        limits.maxHeadBytes = 100;
        limits.maxHeaders = 4;
        limits.maxInterimAnswers = 2;
        // Pieces of 1 and 5 check that the bounds are counted across reads, not per slice.
        for (const qsizetype piece : {qsizetype(1 << 20), qsizetype(1), qsizetype(5)}) {
            const Outcome out = readAnswer(raw, piece, false, limits);
            // Only whether the answer ended whole is checked; the error shows which bound was hit.
            QVERIFY2((out.state == State::Whole) == whole, qPrintable(out.error));
        }
    }

    // The head is handed over before the body; the reader then takes the
    // body, and tells whether any byte of an answer came at all.
    void headBeforeBody() {
        HttpAnswerReader reader;
        QVERIFY(!reader.anyByte());
        QByteArray body;
        const QByteArray raw = kOk + "Content-Length: 3\r\nX-Portal-Login: busy\r\n\r\nabc";
        // The first feed stops at the end of the head. It leaves the 3 body bytes untaken and the
        // body empty, so headers can be read before any body byte arrives.
        const qsizetype head = reader.feed(raw, body);
        QCOMPARE(head, raw.size() - 3);
        QVERIFY(reader.anyByte());
        QCOMPARE(reader.state(), State::Body);
        QVERIFY(body.isEmpty());
        QCOMPARE(reader.status(), 200);
        QCOMPARE(reader.contentLength(), qint64(3));
        // Header lookup ignores case: the name was sent as X-Portal-Login.
        QCOMPARE(reader.header("x-portal-login"), QByteArray("busy"));
        QCOMPARE(reader.feed(QByteArrayView(raw).sliced(head), body), qsizetype(3));
        QCOMPARE(reader.state(), State::Whole);
        QCOMPARE(body, QByteArray("abc"));
        // reset returns the reader to a fresh Head state, so a close right after it counts as a
        // close before any byte and breaks the answer.
        reader.reset();
        QVERIFY(!reader.anyByte());
        QCOMPARE(reader.state(), State::Head);
        reader.closed();
        QCOMPARE(reader.state(), State::Broken);
    }
};

QTEST_GUILESS_MAIN(TestHttpAnswerReader)
#include "tst_httpanswerreader.moc"
