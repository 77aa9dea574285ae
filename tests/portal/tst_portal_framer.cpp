// The HTTP framer on its own, as a driver of the stand-alone library uses it:
// made from limits that are gone once it is made, it still frames within
// them, a part at its limit taken and one byte more refused.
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
};

QTEST_APPLESS_MAIN(TestPortalFramer)
#include "tst_portal_framer.moc"
