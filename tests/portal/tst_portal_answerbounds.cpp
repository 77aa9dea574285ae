// What one read may cost the emulator: a field is named once, an answer
// stops at its stated size with a refusal the client takes for a failure
// (never a cut table that looks whole), and answers that clients leave
// unread are bounded all together.
#include "answer.h"
#include "emulatorfixture.h"
#include "goodsreads.h"
#include "httpframer.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <vector>

namespace {
using GoodsReads::addGoodsWithText;
using GoodsReads::fieldRead;
} // namespace

class TestPortalAnswerBounds : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnv::init(); }

    // A field list names each field once, whatever its letter case; a list
    // of distinct fields is answered as before.
    void fieldNamedOnce_data() {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<bool>("answered");
        QTest::newRow("distinct fields") << "id,ximu,jish," << true;
        QTest::newRow("a field twice") << "id,jish,jish," << false;
        QTest::newRow("a field twice in other case") << "id,JISH,jish," << false;
        QTest::newRow("the key twice") << "id,ximu,ID," << false;
        QTest::newRow("a long text 200 times")
            << "id," + QStringLiteral("jish,").repeated(199) << false;
    }
    void fieldNamedOnce() {
        QFETCH(QString, fields);
        QFETCH(bool, answered);
        EmulatorFixture emu;
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        QVERIFY(addGoodsWithText(emu, QStringLiteral("长说明"), 1, 4096, 90000));
        const auto reply = emu.get(fieldRead(fields, QStringLiteral("id=90000")));
        const auto rows = EmulatorFixture::table(reply.text());
        if (answered) {
            QCOMPARE(reply.status, 200);
            QVERIFY(rows && rows->size() == 1);
            QCOMPARE(rows->first().size(), 3);
            QCOMPARE(rows->first().value(2).size(), 4096);
        } else {
            QCOMPARE(reply.status, 400);
            QVERIFY(!rows);
            QVERIFY(reply.body.size() < 4096);
        }
    }

    // An answer that would pass its stated size is refused as a whole, with
    // the reason in the log; one just under it and a narrower read of the
    // same rows are answered whole, and the reader after it is served.
    void answerStopsAtItsSize() {
        EmulatorFixture emu;
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        constexpr int TextBytes = 1024 * 1024;
        const int fit = int(TableAnswer::MaxBytes / (TextBytes + 64)) - 1;
        QVERIFY(addGoodsWithText(emu, QStringLiteral("大"), fit, TextBytes, 90000));
        QVERIFY(addGoodsWithText(emu, QStringLiteral("加"), 2, TextBytes, 91000));
        const QString all = QStringLiteral("ximu='大' or ximu='加'");
        emu.clearRequests();
        const auto tooLarge = emu.get(fieldRead("id,jish,", all));
        QCOMPARE(tooLarge.status, 500);
        QVERIFY(!tooLarge.body.contains("start_pos"));
        QVERIFY(tooLarge.body.size() < 4096);
        QVERIFY2(emu.requests().last().note.startsWith(QStringLiteral("answer larger than")),
                 qPrintable(emu.requests().last().note));

        const auto whole = emu.get(fieldRead("id,jish,", QStringLiteral("ximu='大'")));
        QCOMPARE(whole.status, 200);
        QVERIFY(whole.body.size() > TableAnswer::MaxBytes / 2);
        const auto rows = EmulatorFixture::table(whole.text());
        QVERIFY(rows);
        QCOMPARE(rows->size(), fit);
        QCOMPARE(rows->last().value(1).size(), TextBytes);

        const auto narrow = emu.get(fieldRead("id,ximu,", all));
        QCOMPARE(narrow.status, 200);
        QCOMPARE(EmulatorFixture::table(narrow.text())->size(), fit + 2);
    }

    // Large answers that their clients do not read: once they pass their
    // bound all together, the stalled holders are closed (largest first)
    // and a reader that reads is served throughout.
    void unreadAnswersBoundedTogether() {
        PortalEmulator::Options options;
        options.seed = true;
        options.idleTimeoutMs = 60000;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        // About 28 MB per answer: four of them pass the bound of all.
        QVERIFY(addGoodsWithText(emu, QStringLiteral("大"), 28, 1024 * 1024, 90000));
        const QByteArray request = "GET /" +
                                   fieldRead("id,jish,", QStringLiteral("ximu='大'")).toLatin1() +
                                   " HTTP/1.1\r\nHost: h\r\n\r\n";
        emu.clearRequests();
        auto answered = [&] {
            int n = 0;
            for (const RequestLogEntry &e : emu.requests())
                n += e.page == GoodsReads::FieldPath && e.status == 200;
            return n;
        };
        std::vector<std::unique_ptr<QTcpSocket>> holders;
        for (int i = 0; i < 4; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->setReadBufferSize(16 * 1024);
            s->connectToHost(QHostAddress::LocalHost, emu.port());
            QVERIFY(s->waitForConnected(5000));
            s->write(request);
            QVERIFY(s->waitForBytesWritten(2000));
            holders.push_back(std::move(s));
            // Each answered before the next is sent.
            QTRY_VERIFY_WITH_TIMEOUT(answered() >= i + 1, 30000);
        }
        auto closedForUnread = [&] {
            int n = 0;
            for (const RequestLogEntry &e : emu.requests())
                n += e.note == u"answers left unread";
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(closedForUnread() >= 1, 10000);
        const auto small = emu.get(fieldRead("id,ximu,", QStringLiteral("id=1")));
        QCOMPARE(small.status, 200);
        QCOMPARE(EmulatorFixture::table(small.text())->size(), 1);
    }

    // Six callers repeat a wide read and take every byte as it comes: their
    // answers together pass the bound of unread answers, yet none is cut,
    // however long the server spends building the others' answers, and a
    // small read is answered meanwhile. A caller told that the server is busy
    // (the answers in flight fill their budget) gets that whole and asks
    // again a little later.
    void readersThatKeepReadingAreNeverCut() {
        PortalEmulator::Options options;
        options.seed = true;
        options.idleTimeoutMs = 60000;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        // About 24 MB per answer.
        QVERIFY(addGoodsWithText(emu, QStringLiteral("大"), 24, 1024 * 1024, 90000));
        const QByteArray request = "GET /" +
                                   fieldRead("id,jish,", QStringLiteral("ximu='大'")).toLatin1() +
                                   " HTTP/1.1\r\nHost: h\r\n\r\n";
        emu.clearRequests();
        constexpr int Readers = 6;
        constexpr int Reads = 2;
        // Each reader counts the bytes of its answer as they come and asks
        // again once it is whole.
        struct Reader {
            QTcpSocket socket;
            QByteArray head;
            qint64 bodyLeft = -1; // -1: reading the head
            bool busy = false;    // the answer being read is a refusal as busy
            int whole = 0;
            bool cut = false;
        };
        std::vector<std::unique_ptr<Reader>> readers;
        for (int i = 0; i < Readers; ++i) {
            auto r = std::make_unique<Reader>();
            Reader *reader = r.get();
            QObject::connect(&r->socket, &QTcpSocket::readyRead, [reader, &request] {
                QByteArray in = reader->socket.readAll();
                while (!in.isEmpty()) {
                    if (reader->bodyLeft < 0) {
                        reader->head += in;
                        const qsizetype end = reader->head.indexOf("\r\n\r\n");
                        if (end < 0) return;
                        const qsizetype at = reader->head.indexOf("Content-Length: ");
                        reader->busy = reader->head.startsWith("HTTP/1.1 503");
                        if (!(reader->head.startsWith("HTTP/1.1 200") || reader->busy) || at < 0 ||
                            at > end) {
                            reader->cut = true;
                            return;
                        }
                        reader->bodyLeft =
                            reader->head.mid(at + 16, reader->head.indexOf("\r\n", at) - at - 16)
                                .toLongLong();
                        in = reader->head.mid(end + 4);
                        reader->head.clear();
                    }
                    const qsizetype take = qMin<qint64>(reader->bodyLeft, in.size());
                    reader->bodyLeft -= take;
                    in.remove(0, take);
                    if (reader->bodyLeft > 0) return;
                    reader->bodyLeft = -1;
                    if (reader->busy)
                        QTimer::singleShot(200, &reader->socket,
                                           [reader, &request] { reader->socket.write(request); });
                    else if (++reader->whole < Reads)
                        reader->socket.write(request);
                }
            });
            QObject::connect(&r->socket, &QTcpSocket::disconnected, [reader] {
                if (reader->whole < Reads) reader->cut = true;
            });
            r->socket.connectToHost(QHostAddress::LocalHost, emu.port());
            QVERIFY(r->socket.waitForConnected(5000));
            r->socket.write(request);
            readers.push_back(std::move(r));
        }
        auto settled = [&] {
            for (const auto &r : readers) {
                if (!r->cut && r->whole < Reads) return false;
            }
            return true;
        };
        // The readers take their bytes on this thread. On a heavily loaded machine
        // this thread itself may not run for a second, and then the readers really
        // took nothing for that long: the server is right to cut them. A ticking
        // timer shows the longest time this thread went without running its loop.
        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 longestStall = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longestStall = qMax(longestStall, sinceTick.restart()); });
        ticker.start(20);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 240000);
        ticker.stop();
        const auto small = emu.get(fieldRead("id,ximu,", QStringLiteral("id=1")));
        QCOMPARE(small.status, 200);
        int cut = 0;
        for (const auto &r : readers)
            cut += r->cut;
        int closedForUnread = 0;
        for (const RequestLogEntry &e : emu.requests())
            closedForUnread += e.note == u"answers left unread";
        // The server's bound allows a reader a second without taking bytes; a
        // thread that stood still for half of that cannot be said to keep reading.
        if (longestStall >= HttpLimits{}.answerStallMs / 2) {
            qWarning("the readers' thread stood still for %lld ms: cuts are not judged",
                     longestStall);
            QCOMPARE(cut, closedForUnread);
            return;
        }
        QCOMPARE(closedForUnread, 0);
        QCOMPARE(cut, 0);
    }

    // A client that asked for the connection to close after the answer and
    // takes a large answer at a steady pace (several seconds for all of it)
    // gets all of it: only once the answer is out does it have just a short
    // while to close.
    void steadyReaderOfAClosingAnswerGetsItWhole() {
        EmulatorFixture emu;
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        QVERIFY(addGoodsWithText(emu, QStringLiteral("大"), 16, 1024 * 1024, 90000));
        QTcpSocket socket;
        socket.setReadBufferSize(512 * 1024);
        socket.connectToHost(QHostAddress::LocalHost, emu.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /" + fieldRead("id,jish,", QStringLiteral("ximu='大'")).toLatin1() +
                     " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        QElapsedTimer safety;
        safety.start();
        while (socket.state() == QAbstractSocket::ConnectedState && safety.elapsed() < 120000) {
            QTest::qWait(100);
            answer += socket.readAll();
        }
        answer += socket.readAll();
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        QVERIFY(headEnd > 0);
        QVERIFY(answer.startsWith("HTTP/1.1 200"));
        const qsizetype at = answer.indexOf("Content-Length: ");
        const qint64 length =
            answer.mid(at + 16, answer.indexOf("\r\n", at) - at - 16).toLongLong();
        QVERIFY(length > 16 * 1024 * 1024);
        QCOMPARE(answer.size() - headEnd - 4, length);
    }
};

QTEST_MAIN(TestPortalAnswerBounds)
#include "tst_portal_answerbounds.moc"
