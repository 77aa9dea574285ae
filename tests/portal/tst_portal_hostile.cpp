// The emulator against hostile peers: a connection that pipelines requests
// and never reads, bodies announced big and sent slowly, and password
// guessing. Each keeps what one caller can hold bounded while the others
// are served.
#include "emulatorfixture.h"
#include "loginthrottle.h"
#include "testenv.h"

#include <QTcpSocket>
#include <QtTest>
#include <memory>
#include <vector>

namespace {
using Clock = LoginThrottle::Clock;
using Verdict = LoginThrottle::Verdict;

QByteArray loginRequest(const QString &number, const QString &password) {
    return "GET /_vti_login/_vti_login2.asp?" +
           EmulatorFixture::query(
               {{"USER_NO", number}, {"USER_PASS", password}, {"SOFT_VER", "3.0"}})
               .toLatin1() +
           " HTTP/1.1\r\nHost: h\r\n\r\n";
}

// A connection from a loopback address of its own choosing.
std::unique_ptr<QTcpSocket> connectFrom(const QString &from, quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    if (!socket->bind(QHostAddress(from), 0)) return nullptr;
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(5000)) return nullptr;
    return socket;
}

// Waits until the log stops growing (no new entry for a while); its size.
qsizetype settledLogSize(const EmulatorFixture &emu) {
    qsizetype last = -1;
    int still = 0;
    for (int i = 0; i < 100 && still < 4; ++i) {
        QTest::qWait(250);
        const qsizetype now = emu.requests().size();
        still = now == last ? still + 1 : 0;
        last = now;
    }
    return last;
}
} // namespace

class TestPortalHostile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::init(); }

    // A connection that sends many requests with big answers and reads none
    // gets no further request read while its answers wait; once it reads,
    // every answer comes, in order.
    void pipelinedAnswersWaitForTheReader() {
        EmulatorFixture emu;
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        // About a megabyte per answer.
        QVERIFY(emu.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i "
                         "< 2000) INSERT INTO ximu (id, qiye_id, ximu, jish, noth) SELECT 100000 "
                         "+ i, 1, 'big', printf('%.500c', 'x'), 1 FROM n"));
        const QByteArray request =
            "GET /_vti_product/_vti_detail_field_s.asp?STABLE=XIMU&STRDATA=id,jish,&STOTHER=" +
            EmulatorFixture::encode("ximu='big'").toLatin1() + " HTTP/1.1\r\nHost: h\r\n\r\n";
        constexpr int Sent = 80;
        emu.clearRequests();
        QTcpSocket socket;
        socket.setReadBufferSize(16 * 1024);
        socket.connectToHost(QHostAddress::LocalHost, emu.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(request.repeated(Sent));
        for (int i = 0; i < 20 && socket.bytesToWrite() > 0; ++i)
            socket.waitForBytesWritten(100);
        const qsizetype answered = settledLogSize(emu);
        qInfo("answered while the reader reads nothing: %lld of %d", qlonglong(answered), Sent);
        QVERIFY(answered > 0);
        QVERIFY2(answered < Sent / 2, qPrintable(QString::number(answered)));

        // Reading now brings every answer.
        socket.setReadBufferSize(0);
        QByteArray in;
        int answers = 0;
        QElapsedTimer timer;
        timer.start();
        while (answers < Sent && timer.elapsed() < 120000) {
            if (socket.bytesToWrite() > 0) socket.waitForBytesWritten(10);
            socket.waitForReadyRead(200);
            in += socket.readAll();
            // Count whole answers and drop them.
            for (;;) {
                const qsizetype headEnd = in.indexOf("\r\n\r\n");
                if (headEnd < 0) break;
                const qsizetype at = in.indexOf("Content-Length: ");
                const qsizetype length =
                    in.mid(at + 16, in.indexOf("\r\n", at) - at - 16).toLongLong();
                if (in.size() < headEnd + 4 + length) break;
                QVERIFY(in.startsWith("HTTP/1.1 200 OK\r\n"));
                in.remove(0, headEnd + 4 + length);
                ++answers;
            }
        }
        QCOMPARE(answers, Sent);
    }

    // Bodies announced big and sent a byte at a time take no room from the
    // others' posts, and their connections are dropped long before the
    // request time-out.
    void tricklingBodiesDoNotBlockPosts() {
        PortalEmulator::Options options;
        options.seed = true;
        options.idleTimeoutMs = 60000;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        std::vector<std::unique_ptr<QTcpSocket>> tricklers;
        for (int i = 0; i < 20; ++i) {
            auto s = connectFrom(QStringLiteral("127.0.0.2"), emu.port());
            QVERIFY(s);
            s->write("POST /_vti_product/_vti_add.asp HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                     QByteArray::number(4 * 1024 * 1024) + "\r\n\r\nstable=");
            QVERIFY(s->waitForBytesWritten(2000));
            tricklers.push_back(std::move(s));
        }
        QTest::qWait(300);
        QVERIFY(emu.login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword) > 0);
        const auto posted =
            emu.post("_vti_product/_vti_add.asp",
                     ("stable=ximu&stother=" + EmulatorFixture::encode("id=1 and qiye_id=1") +
                      "&JISH=" + EmulatorFixture::encode(QStringLiteral("新的说明")))
                         .toLatin1());
        QCOMPARE(posted.status, 200);
        const auto rows = EmulatorFixture::table(posted.text());
        QVERIFY(rows && !rows->isEmpty());
        QCOMPARE(rows->first().value(0), QStringLiteral("1"));
        QCOMPARE(emu.scalar("SELECT jish FROM ximu WHERE id = 1").toString(),
                 QStringLiteral("新的说明"));

        // A byte now and then keeps them from being idle, not from being slow.
        QElapsedTimer timer;
        timer.start();
        auto open = [&] {
            int n = 0;
            for (auto &s : tricklers)
                n += s->state() == QAbstractSocket::ConnectedState;
            return n;
        };
        while (open() > 0 && timer.elapsed() < 30000) {
            for (auto &s : tricklers) {
                if (s->state() != QAbstractSocket::ConnectedState) continue;
                s->write("x");
                s->waitForBytesWritten(50);
                s->waitForReadyRead(10);
            }
            QTest::qWait(400);
        }
        QCOMPARE(open(), 0);
        qInfo("trickling bodies dropped after %lld ms", qlonglong(timer.elapsed()));
    }

    // Bodies sent fast to 64 bytes short of their length and then a byte now
    // and then: a fast start buys no pause, so the server drops each for its
    // stall (an average rate since the start would have held them until the
    // request time-out) and a member's text post gets through. Judged from
    // what the stallers really sent and what the server logs, not from a
    // window of the test's own clock: a loaded machine only makes it slower.
    void stalledBodiesDroppedAfterFastStart() {
        PortalEmulator::Options options;
        options.seed = true;
        options.idleTimeoutMs = 60000;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        QVERIFY(emu.login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword) > 0);
        constexpr qsizetype Length = 4 * 1024 * 1024;
        constexpr int Stallers = 16;
        std::vector<std::unique_ptr<QTcpSocket>> stallers;
        for (int i = 0; i < Stallers; ++i) {
            auto s = connectFrom(QStringLiteral("127.0.0.2"), emu.port());
            QVERIFY(s);
            s->write("POST /_vti_product/_vti_add.asp HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                     QByteArray::number(Length) + "\r\n\r\n" + QByteArray(Length - 64, 'x'));
            stallers.push_back(std::move(s));
        }
        // The fast part has really left: the stall starts only now. (A
        // safety bound, far beyond what sending takes on a loaded machine.)
        auto unsent = [&] {
            qint64 waiting = 0;
            for (auto &s : stallers) {
                s->waitForBytesWritten(10);
                waiting += s->bytesToWrite();
            }
            return waiting;
        };
        QElapsedTimer timer;
        timer.start();
        while (unsent() > 0 && timer.elapsed() < 120000) {
        }
        QCOMPARE(unsent(), 0);
        auto open = [&] {
            int n = 0;
            for (auto &s : stallers)
                n += s->state() == QAbstractSocket::ConnectedState;
            return n;
        };
        const QByteArray post =
            "stable=ximu&stother=" + EmulatorFixture::encode("id=1 and qiye_id=1").toLatin1() +
            "&JISH=" + EmulatorFixture::encode(QStringLiteral("说明")).toLatin1();
        int status = 0;
        int refused = 0;
        timer.restart();
        while (timer.elapsed() < 180000) {
            for (auto &s : stallers) {
                if (s->state() != QAbstractSocket::ConnectedState) continue;
                s->write("x");
                s->waitForBytesWritten(20);
                s->waitForReadyRead(5);
            }
            status = emu.post("_vti_product/_vti_add.asp", post).status;
            if (status == 200 && open() == 0) break;
            refused += status == 503;
            QTest::qWait(800);
        }
        qInfo("stalled bodies dropped after %lld ms; %d posts refused meanwhile",
              qlonglong(timer.elapsed()), refused);
        QCOMPARE(status, 200);
        QCOMPARE(open(), 0);
        // Each was dropped for its stall, not by the request time-out.
        int stalled = 0;
        int timedOut = 0;
        for (const RequestLogEntry &e : emu.requests()) {
            stalled += e.status == 408 && e.note == u"body arrives too slowly";
            timedOut += e.note == u"request took too long";
        }
        QCOMPARE(timedOut, 0);
        QCOMPARE(stalled, Stallers);
        QCOMPARE(emu.scalar("SELECT jish FROM ximu WHERE id = 1").toString(),
                 QStringLiteral("说明"));
    }

    // Slow-down and bounds of password checks, on a clock of the test's own.
    void throttleSlowsRepeatedFailures() {
        LoginThrottle t;
        Clock::time_point now{};
        auto attempt = [&](const QString &number, const QString &address, bool right) {
            const Verdict v = t.admit(number, address, now);
            if (v == Verdict::Check) t.finished(number, address, right, now);
            return v;
        };
        // Free failures, then a wait that doubles.
        for (int i = 0; i < LoginThrottle::FreeFailures; ++i)
            QCOMPARE(attempt("100", "10.0.0.1", false), Verdict::Check);
        QVERIFY(attempt("100", "10.0.0.1", false) != Verdict::Check);
        now += std::chrono::milliseconds(1100);
        QCOMPARE(attempt("100", "10.0.0.1", false), Verdict::Check);
        now += std::chrono::milliseconds(1100);
        QVERIFY(attempt("100", "10.0.0.1", false) != Verdict::Check); // now two seconds
        // The address is slowed for other numbers too; the number is not
        // slowed elsewhere by one address guessing.
        QCOMPARE(attempt("200", "10.0.0.1", true), Verdict::AddressBackoff);
        QCOMPARE(attempt("100", "10.0.0.9", true), Verdict::Check);
        // Guesses from many addresses slow the number from a new address...
        QCOMPARE(attempt("400", "10.0.0.2", true), Verdict::Check);
        for (int i = 0; i < LoginThrottle::FreeFailures; ++i)
            QCOMPARE(attempt("400", QStringLiteral("10.0.3.%1").arg(i), false), Verdict::Check);
        QCOMPARE(attempt("400", "10.0.3.99", true), Verdict::MemberBackoff);
        // ...but not from an address the member logged in from before.
        QCOMPARE(attempt("400", "10.0.0.2", true), Verdict::Check);
        // Guessing from a known address slows that address's own attempts.
        for (int i = 0; i < LoginThrottle::FreeFailures; ++i)
            QCOMPARE(attempt("400", "10.0.0.2", false), Verdict::Check);
        QCOMPARE(attempt("400", "10.0.0.2", true), Verdict::MemberBackoff);
        // The wait never passes its bound, and failures are forgotten.
        for (int i = 0; i < 30; ++i) {
            now += LoginThrottle::MaxBackoff + std::chrono::seconds(1);
            QCOMPARE(attempt("300", "10.0.0.4", false), Verdict::Check);
        }
        now += LoginThrottle::Forget + std::chrono::seconds(1);
        QCOMPARE(attempt("300", "10.0.0.4", true), Verdict::Check);
    }

    void throttleBoundsWaitingChecks() {
        LoginThrottle t;
        const Clock::time_point now{};
        // The member logs in once from its own address.
        QCOMPARE(t.admit("100", "10.0.0.1", now), Verdict::Check);
        t.finished("100", "10.0.0.1", true, now);
        // One address holds only a few checks at once.
        for (int i = 0; i < LoginThrottle::MaxWaitingPerAddress; ++i)
            QCOMPARE(t.admit("101", "10.0.1.1", now), Verdict::Check);
        QCOMPARE(t.admit("101", "10.0.1.1", now), Verdict::Busy);
        // Many addresses fill the overall bound; beyond it, refused at once.
        int address = 2;
        while (t.waiting() < LoginThrottle::MaxWaiting) {
            QCOMPARE(t.admit(QString::number(200 + address),
                             QStringLiteral("10.0.1.%1").arg(address), now),
                     Verdict::Check);
            ++address;
        }
        QCOMPARE(t.admit("100", "10.0.2.1", now), Verdict::Busy);
        // The member from its known address still gets a check.
        QCOMPARE(t.admit("100", "10.0.0.1", now), Verdict::Check);
        QCOMPARE(t.waiting(), LoginThrottle::MaxWaiting + 1);
        // Finished checks make room.
        t.finished("101", "10.0.1.1", false, now);
        t.finished("101", "10.0.1.1", false, now);
        QCOMPARE(t.admit("100", "10.0.2.1", now), Verdict::Check);
    }

    // 250 wrong passwords from one address, all at once: only a few are
    // checked, the rest refused at once, and the member's right login from
    // its own address is answered with its session.
    void rightLoginBehindManyWrongOnes() {
        PortalEmulator::Options options;
        options.seed = true;
        options.maxConnections = 600;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        emu.clearRequests();
        constexpr int Wrong = 250;
        std::vector<std::unique_ptr<QTcpSocket>> guessers;
        for (int i = 0; i < Wrong; ++i) {
            auto s = connectFrom(QStringLiteral("127.0.0.2"), emu.port());
            QVERIFY(s);
            s->write(loginRequest(EmulatorFixture::DemoNumber, QStringLiteral("guess%1").arg(i)));
            guessers.push_back(std::move(s));
        }
        for (auto &s : guessers)
            s->waitForBytesWritten(1000);
        QTRY_VERIFY_WITH_TIMEOUT(emu.requests().size() >= Wrong, 20000);
        QCOMPARE(emu.login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword),
                 qint64(EmulatorFixture::DemoId));
        QTRY_VERIFY_WITH_TIMEOUT(
            emu.requests().size() == Wrong + 1 && emu.requests().last().status == 200, 20000);
        int checked = 0;
        int refusedAtOnce = 0;
        for (const RequestLogEntry &e : emu.requests()) {
            checked += e.note == u"wrong password";
            refusedAtOnce += e.note.startsWith(u"too many");
        }
        QVERIFY2(checked <= LoginThrottle::MaxWaitingPerAddress + LoginThrottle::FreeFailures,
                 qPrintable(QString::number(checked)));
        QCOMPARE(checked + refusedAtOnce, Wrong);
    }
};

QTEST_MAIN(TestPortalHostile)
#include "tst_portal_hostile.moc"
