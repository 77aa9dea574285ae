// One HTTP connection of the emulator on a socket pair, the test holding the
// client's end, on a clock of the test's own: which connection gives way to
// a newcomer at a full bound, how long a head may take to arrive, and what a
// client that ends its sending side (or vanishes) gets.
#include "answer.h"
#include "httpconnection.h"
#include "peersocket.h"
#include "portalhttpserver.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
using Clock = HttpConnection::Clock;

const QByteArray Get = "GET /x HTTP/1.1\r\nHost: h\r\n\r\n";

// A connection on one end of a socket pair; the test writes and reads the
// other end, and moves the clock the connection reads.
class Pair {
public:
    Pair(const Clock::time_point &now, const HttpLimits &limits, qsizetype &inFlight) {
        int fds[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
        client_ = fds[1];
        connection = std::make_unique<HttpConnection>(
            new PeerSocket(fds[0]), limits, inFlight,
            [this](HttpConnection *, const RawRequest &r) { requests << r.path; },
            [this](const QByteArray &, const QByteArray &, int status, const QString &reason) {
                refusals << QStringLiteral("%1 %2").arg(status).arg(reason);
            },
            [&now] { return now; });
        QObject::connect(connection.get(), &HttpConnection::closed, [this] { closed = true; });
    }
    ~Pair() {
        connection.reset();
        if (client_ >= 0) ::close(client_);
    }
    Pair(const Pair &) = delete;
    Pair &operator=(const Pair &) = delete;

    // Sends bytes from the client's end and lets the connection take them.
    void send(const QByteArray &bytes) {
        QCOMPARE(::send(client_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL),
                 ssize_t(bytes.size()));
        settle();
    }
    void endSending() {
        ::shutdown(client_, SHUT_WR);
        settle();
    }
    void vanish() {
        ::close(client_);
        client_ = -1;
        settle();
    }
    void answer(const QByteArray &body) {
        PortalResponse r;
        r.body = body;
        connection->respond(r);
        settle();
    }
    // What reached the client so far, and whether the connection's end
    // followed it.
    QByteArray received() {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                in_.append(buffer, got);
                continue;
            }
            if (got == 0) ended = true;
            return in_;
        }
    }
    // Lets the connection see what the socket has for it (a bounded count of
    // turns of the event loop: the pair's bytes are there at once).
    static void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<HttpConnection> connection;
    QList<QByteArray> requests;
    QStringList refusals;
    bool closed = false;
    bool ended = false;

private:
    int client_ = -1;
    QByteArray in_;
};

QByteArray statusOf(const QByteArray &answer) {
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3) : QByteArray();
}
} // namespace

class TestPortalConnection : public QObject {
    Q_OBJECT
private slots:
    // Connections of one holder, bigger than the newcomer, at the moment a
    // newcomer comes (10 s after they opened, the grace 2 s): which one gives
    // way, if any. Quiet ones first, then a request still arriving past the
    // grace (the slowest first), then one opened a moment ago; a request
    // received whole (in work, or its answer not yet taken), one begun within
    // the grace and one answered a moment ago keep their slots. The one
    // that gives way is answered busy and closed.
    void giverChoice_data() {
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<int>("giver"); // index in states, -1: none
        const auto row = [](const char *name, const QStringList &states, int giver) {
            QTest::newRow(name) << states << giver;
        };
        row("quiet", {"quiet"}, 0);
        row("opened a moment ago", {"new"}, 0);
        row("answered a moment ago", {"fresh"}, -1);
        row("arriving within the grace", {"arriving"}, -1);
        row("arriving 1 ms short of the grace", {"short"}, -1);
        row("arriving for the grace", {"edge"}, 0);
        row("head arriving past the grace", {"slow"}, 0);
        row("body arriving past the grace", {"body"}, 0);
        row("received whole, in work", {"work"}, -1);
        row("answer not yet taken", {"unread"}, -1);
        row("slowest first", {"fast", "slow"}, 1);
        row("slowest first, other order", {"slow", "fast"}, 0);
        row("quiet before past the grace", {"slow", "quiet"}, 1);
        row("past the grace before new", {"new", "slow"}, 1);
        row("quiet before new", {"new", "quiet"}, 1);
        row("none may", {"work", "unread", "fresh", "arriving", "short"}, -1);
    }
    void giverChoice() {
        QFETCH(QStringList, states);
        QFETCH(int, giver);
        const int graceMs = 2000;
        const Clock::time_point start{};
        const Clock::time_point decision = start + std::chrono::seconds(10);
        Clock::time_point now = start;
        const auto at = [&](Clock::time_point t) { now = t; };
        const auto before = [&](int ms) { return decision - std::chrono::milliseconds(ms); };
        HttpLimits limits;
        qsizetype inFlight = 0;
        int onAddress = int(states.size()) + 4;
        int onNetwork = onAddress;
        std::vector<std::unique_ptr<Pair>> pairs(states.size());
        const auto open = [&](qsizetype i) {
            pairs[i] = std::make_unique<Pair>(now, limits, inFlight);
            pairs[i]->connection->slot.byAddress = &onAddress;
            pairs[i]->connection->slot.byNetwork = &onNetwork;
        };
        // Opened at the start, all but the new one.
        for (qsizetype i = 0; i < states.size(); ++i)
            if (states[i] != u"new") open(i);
        at(start + std::chrono::seconds(1));
        for (qsizetype i = 0; i < states.size(); ++i) {
            Pair *p = pairs[i].get();
            if (states[i] == u"slow") p->send("GET /");
            if (states[i] == u"fast") p->send("GET /?" + QByteArray(4000, 'a'));
            if (states[i] == u"body")
                p->send("POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\n0123456789");
            if (states[i] == u"work" || states[i] == u"unread" || states[i] == u"fresh")
                p->send(Get);
            // An answer bigger than the socket pair's buffers, which the
            // client does not read.
            if (states[i] == u"unread") p->answer(QByteArray(4 * 1024 * 1024, 'x'));
        }
        for (qsizetype i = 0; i < states.size(); ++i) {
            if (states[i] == u"new") {
                at(before(500));
                open(i);
            }
            if (states[i] == u"arriving" || states[i] == u"short" || states[i] == u"edge") {
                at(before(states[i] == u"arriving" ? 500
                          : states[i] == u"short"  ? graceMs - 1
                                                   : graceMs));
                pairs[i]->send("GET /x HT");
            }
            if (states[i] == u"fresh") {
                at(before(500));
                pairs[i]->answer("ok");
            }
        }
        at(decision);
        QList<HttpConnection *> connections;
        for (const auto &p : pairs)
            connections << p->connection.get();
        for (qsizetype i = 0; i < states.size(); ++i) {
            const bool whole =
                states[i] == u"work" || states[i] == u"unread" || states[i] == u"fresh";
            QCOMPARE(pairs[i]->requests.size(), whole ? 1 : 0);
        }
        HttpConnection *chosen =
            PortalHttpServer::giverAmong(connections, PortalHttpServer::Newcomer(), graceMs);
        QCOMPARE(connections.indexOf(chosen), giver);
        if (!chosen) return;
        chosen->giveWay();
        Pair::settle();
        Pair &gone = *pairs[giver];
        QCOMPARE(statusOf(gone.received()), QByteArray("503"));
        QVERIFY(chosen->leaving());
        for (qsizetype i = 0; i < states.size(); ++i)
            if (i != giver) QVERIFY(!pairs[i]->connection->leaving());
    }

    // A head has 20 s to arrive whole: one whose last byte comes at the
    // bound is read and handed on, one still arriving past it is dropped
    // with a refusal in the log; a body after a head in time is judged by
    // its own rate, not by the head's bound.
    void headTimeBound_data() {
        QTest::addColumn<int>("restAtMs");  // when the rest of the head comes, -1: never
        QTest::addColumn<int>("checkAtMs"); // when the connection is judged
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("whole at the bound") << 20000 << 20000 << false << QString();
        QTest::newRow("still arriving at the bound") << -1 << 20000 << false << QString();
        QTest::newRow("still arriving past the bound")
            << -1 << 20001 << true << QStringLiteral("408 head took too long");
    }
    void headTimeBound() {
        QFETCH(int, restAtMs);
        QFETCH(int, checkAtMs);
        QFETCH(bool, closed);
        QFETCH(QString, refusal);
        HttpLimits limits;
        // Idle time is not what is judged here.
        limits.idleTimeoutMs = 60000;
        QCOMPARE(limits.headTimeoutMs, 20000);
        qsizetype inFlight = 0;
        Clock::time_point now{};
        Pair p(now, limits, inFlight);
        p.send(Get.first(5));
        for (int t = 1000; t < checkAtMs; t += 1000) {
            now = Clock::time_point{} + std::chrono::milliseconds(t);
            p.send(Get.mid(4 + t / 1000, 1)); // a byte a second
            QVERIFY(!p.connection->closeIfStale());
        }
        now = Clock::time_point{} + std::chrono::milliseconds(checkAtMs);
        if (restAtMs >= 0) p.send(Get.mid(4 + checkAtMs / 1000));
        QCOMPARE(p.connection->closeIfStale(), closed);
        QCOMPARE(p.refusals.join(u"; "), refusal);
        QCOMPARE(p.requests.size(), restAtMs >= 0 ? 1 : 0);
    }

    void bodyNotBoundByHeadTime() {
        HttpLimits limits;
        limits.idleTimeoutMs = 60000;
        qsizetype inFlight = 0;
        Clock::time_point now{};
        Pair p(now, limits, inFlight);
        const qsizetype length = 1024 * 1024;
        p.send("POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: " + QByteArray::number(length) +
               "\r\n\r\n");
        // At the least body rate and a little more, well past the head's
        // bound.
        const QByteArray stretch(2 * limits.minBodyBytesPerSecond + 1024, 'b');
        qsizetype sent = 0;
        for (int t = 2000; t <= 30000; t += 2000) {
            now = Clock::time_point{} + std::chrono::milliseconds(t);
            p.send(stretch);
            sent += stretch.size();
            QVERIFY2(!p.connection->closeIfStale(), qPrintable(p.refusals.join(u"; ")));
        }
        QVERIFY(sent < length);
        QVERIFY(p.requests.isEmpty());
    }

    // A client that ends its sending side after its requests gets the
    // answer of every request it sent whole, in order, and then the
    // connection's end; a request it cut short is dropped unanswered. A
    // client that vanished altogether has its connection closed all the
    // same, once what was in work is answered.
    void clientEndsSending_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("whole");
        QTest::addColumn<bool>("vanish");
        QTest::newRow("one request") << Get << 1 << false;
        QTest::newRow("pipelined requests") << Get + Get + Get << 3 << false;
        QTest::newRow("a request cut short") << Get.first(10) << 0 << false;
        QTest::newRow("requests and one cut short") << Get + Get.first(10) << 1 << false;
        QTest::newRow("vanished, a request in work") << Get << 1 << true;
        QTest::newRow("vanished between requests") << QByteArray() << 0 << true;
    }
    void clientEndsSending() {
        QFETCH(QByteArray, sent);
        QFETCH(int, whole);
        QFETCH(bool, vanish);
        HttpLimits limits;
        qsizetype inFlight = 0;
        Clock::time_point now{};
        Pair p(now, limits, inFlight);
        if (!sent.isEmpty()) p.send(sent);
        if (vanish)
            p.vanish();
        else
            p.endSending();
        QByteArray expected;
        for (int i = 0; i < whole; ++i) {
            QCOMPARE(p.requests.size(), i + 1);
            const QByteArray body = "answer " + QByteArray::number(i);
            p.answer(body);
            expected += "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                        "\r\nConnection: keep-alive\r\n\r\n" + body;
        }
        QCOMPARE(p.requests.size(), whole);
        QVERIFY(p.closed);
        QCOMPARE(inFlight, 0);
        if (vanish) return;
        QCOMPARE(p.received(), expected);
        QVERIFY(p.ended);
    }
};

QTEST_MAIN(TestPortalConnection)
#include "tst_portal_connection.moc"
