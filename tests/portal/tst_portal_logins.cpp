// Logins, registrations and sessions under load: members behind one address
// logging in at the same moment, floods of registrations, and a password
// change. Each keeps what one caller can take bounded, never refuses a right
// password as a wrong one, and never ends a member's session for another's
// doing.
#include "accountpages.h"
#include "emulatorfixture.h"
#include "loginthrottle.h"
#include "sessionstore.h"
#include "testenv.h"

#include <QTcpSocket>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {
using Clock = LoginThrottle::Clock;
using Verdict = LoginThrottle::Verdict;
using Params = QList<QPair<QString, QString>>;

const QByteArray BusyMark = "\r\nX-Portal-Login: busy\r\n";
const QByteArray ExpiredMark = "\r\nX-Portal-Login: expired\r\n";

QByteArray getRequest(const QString &page, const Params &params,
                      const QByteArray &cookie = QByteArray()) {
    QByteArray r = "GET /" + page.toLatin1() + '?' + EmulatorFixture::query(params).toLatin1() +
                   " HTTP/1.1\r\nHost: h\r\n";
    if (!cookie.isEmpty()) r += "Cookie: " + cookie + "\r\n";
    return r + "\r\n";
}

QByteArray loginRequest(const QString &number, const QString &password) {
    return getRequest(QStringLiteral("_vti_login/_vti_login2.asp"),
                      {{"USER_NO", number}, {"USER_PASS", password}, {"SOFT_VER", "3.0"}});
}

QByteArray registrationRequest(int n) {
    return getRequest(QStringLiteral("_vti_login/_vti_add_login.asp"),
                      {{"stable", "qyxx"},
                       {"stid", "id=0"},
                       {"USER_NAME", QStringLiteral("1390000%1").arg(n)},
                       {"USER_PASS", QStringLiteral("pw%1").arg(n)},
                       {"QIYE", QStringLiteral("注册公司%1").arg(n)}});
}

// A connection from a loopback address of its own choosing.
std::unique_ptr<QTcpSocket> connectFrom(const QString &from, quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    if (!socket->bind(QHostAddress(from), 0)) return nullptr;
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(5000)) return nullptr;
    return socket;
}

struct RawReply {
    QByteArray head; // status line and headers, up to the blank line
    QByteArray body;
    bool complete = false;
    // Cell 1 of the answer's first row: the member id of a login or save.
    qint64 firstCell() const {
        const auto rows = EmulatorFixture::table(QString::fromLatin1(body));
        return rows && !rows->isEmpty() ? rows->first().value(0).toLongLong() : -1;
    }
    // A cell of the answer's first row (1 of a login or save: the member number).
    QString cell(int n) const {
        const auto rows = EmulatorFixture::table(QString::fromLatin1(body));
        return rows && !rows->isEmpty() ? rows->first().value(n) : QString();
    }
    QByteArray cookie() const {
        for (const QByteArray &line : head.split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.startsWith("Set-Cookie: PortalSession=")) return l.mid(12, l.indexOf(';') - 12);
        }
        return QByteArray();
    }
};

// Takes the whole answer off bytes read so far; true when one was complete.
bool takeReply(QByteArray &in, RawReply &out) {
    const qsizetype headEnd = in.indexOf("\r\n\r\n");
    if (headEnd < 0) return false;
    const qsizetype at = in.indexOf("Content-Length: ");
    if (at < 0 || at > headEnd) return false;
    const qsizetype length = in.mid(at + 16, in.indexOf("\r\n", at) - at - 16).toLongLong();
    if (in.size() < headEnd + 4 + length) return false;
    out.head = in.left(headEnd + 2);
    out.body = in.mid(headEnd + 4, length);
    out.complete = true;
    in.remove(0, headEnd + 4 + length);
    return true;
}

// Sends each request on a connection of its own from `from`, all before
// reading any answer; then the answers, in the requests' order (incomplete
// where none came within the time).
QList<RawReply> sendAtOnce(const QString &from, quint16 port, const QList<QByteArray> &requests,
                           int timeoutMs = 60000) {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (const QByteArray &r : requests) {
        auto s = connectFrom(from, port);
        if (s) s->write(r);
        sockets.push_back(std::move(s));
    }
    QList<RawReply> replies(requests.size());
    std::vector<QByteArray> in(requests.size());
    QElapsedTimer timer;
    timer.start();
    qsizetype done = 0;
    while (done < replies.size() && timer.elapsed() < timeoutMs) {
        for (size_t i = 0; i < sockets.size(); ++i) {
            if (!sockets[i] || replies[qsizetype(i)].complete) continue;
            if (sockets[i]->bytesToWrite() > 0) sockets[i]->waitForBytesWritten(0);
            sockets[i]->waitForReadyRead(0);
            in[i] += sockets[i]->readAll();
            if (takeReply(in[i], replies[qsizetype(i)])) ++done;
        }
        QTest::qWait(10);
    }
    return replies;
}

// Connections from given addresses that each send a request and, as soon as
// it is answered, the next one: an attack that keeps its pressure. Bounded
// by `limit` requests in all.
struct Flood {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    std::vector<QByteArray> in;
    std::function<QByteArray(int)> request; // the n-th request sent
    QList<RawReply> answers;
    int sent = 0;
    int limit = 20000;

    bool open(const QStringList &from, int connections, quint16 port) {
        for (int i = 0; i < connections; ++i) {
            auto s = connectFrom(from.at(i % from.size()), port);
            if (!s) return false;
            s->write(request(sent++));
            sockets.push_back(std::move(s));
            in.emplace_back();
        }
        return true;
    }
    void pump() {
        for (size_t i = 0; i < sockets.size(); ++i) {
            QTcpSocket *s = sockets[i].get();
            if (s->state() != QAbstractSocket::ConnectedState) continue;
            s->waitForReadyRead(0);
            in[i] += s->readAll();
            RawReply r;
            while (takeReply(in[i], r)) {
                answers << r;
                if (sent < limit) s->write(request(sent++));
            }
            if (s->bytesToWrite() > 0) s->waitForBytesWritten(0);
        }
    }
    // Keeps the flood going until pred() holds or the time is up; pred().
    template <typename Pred> bool pumpUntil(Pred &&pred, int timeoutMs = 60000) {
        QElapsedTimer timer;
        timer.start();
        while (!pred() && timer.elapsed() < timeoutMs) {
            pump();
            QTest::qWait(5);
        }
        return pred();
    }
    // One request on a connection of its own from `from`, answered while the
    // flood goes on.
    RawReply ask(const QString &from, quint16 port, const QByteArray &r, int timeoutMs = 60000) {
        RawReply reply;
        auto s = connectFrom(from, port);
        if (!s) return reply;
        s->write(r);
        QByteArray got;
        pumpUntil(
            [&] {
                s->waitForReadyRead(0);
                got += s->readAll();
                return takeReply(got, reply) || s->state() != QAbstractSocket::ConnectedState;
            },
            timeoutMs);
        return reply;
    }
};

// Runs attempts through a throttle as a server would: each check that is let
// through ends, in order, with the given result, and hands the turns it
// decides on; every attempt's final verdict, by attempt.
struct ThrottleRun {
    explicit ThrottleRun(LoginThrottle &t) : throttle(t) {}
    LoginThrottle &throttle;
    Clock::time_point now{};
    QHash<LoginThrottle::Ticket, int> queued; // attempt by ticket
    QList<int> checking;                      // attempts being checked, oldest first
    QHash<int, Verdict> verdicts;
    QList<int> decided;                      // attempts in the order they were decided
    QList<QPair<QString, QString>> attempts; // number, address

    void decide(int attempt, Verdict v) {
        verdicts[attempt] = v;
        decided.append(attempt);
        if (v == Verdict::Check) checking.append(attempt);
    }
    void turns(const QList<LoginThrottle::Turn> &ts) {
        for (const auto &t : ts)
            decide(queued.take(t.ticket), t.verdict);
    }
    void arrive(const QString &number, const QString &address) {
        const int attempt = int(attempts.size());
        attempts.append({number, address});
        LoginThrottle::Ticket ticket = 0;
        const Verdict v = throttle.admit(number, address, now, &ticket);
        if (v == Verdict::Queued)
            queued.insert(ticket, attempt);
        else
            decide(attempt, v);
    }
    // Ends the oldest check with the result right() gives for its attempt.
    template <typename Right> bool finishOne(Right &&right) {
        if (checking.isEmpty()) return false;
        const int attempt = checking.takeFirst();
        const auto &[number, address] = attempts.at(attempt);
        turns(throttle.finished(number, address, right(attempt), now));
        return true;
    }
    int count(Verdict v) const {
        int n = 0;
        for (const Verdict x : verdicts)
            n += x == v;
        return n;
    }
};
} // namespace

class TestPortalLogins : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::init(); }

    // Members behind one address who log in at the same moment wait their
    // turn, all of them checked; none is refused.
    void throttleQueuesMembersOfOneAddress() {
        LoginThrottle t;
        ThrottleRun run(t);
        constexpr int Members = 60;
        for (int i = 0; i < Members; ++i)
            run.arrive(QStringLiteral("%1").arg(20000 + i), "10.0.0.1");
        QCOMPARE(run.checking.size(), LoginThrottle::MaxWaitingPerAddress);
        QCOMPARE(t.queued(), Members - LoginThrottle::MaxWaitingPerAddress);
        while (run.finishOne([](int) { return true; })) {
        }
        QCOMPARE(run.count(Verdict::Check), Members);
        QCOMPARE(t.queued(), 0);
        QCOMPARE(t.waiting(), 0);
    }

    // Guesses queued behind each other are refused as soon as the first of
    // them have failed: no more are checked than without a queue. Beyond the
    // queue's bound an attempt is refused as busy at once.
    void throttleQueueKeepsGuessingBounded() {
        LoginThrottle t;
        ThrottleRun run(t);
        constexpr int Guesses = 100;
        for (int i = 0; i < Guesses; ++i)
            run.arrive("100", "10.0.0.1");
        const int busyAtOnce =
            Guesses - LoginThrottle::MaxWaitingPerAddress - LoginThrottle::MaxQueuedPerAddress;
        QCOMPARE(run.count(Verdict::Busy), busyAtOnce);
        while (run.finishOne([](int) { return false; })) {
        }
        QCOMPARE(t.queued(), 0);
        QCOMPARE(run.verdicts.size(), Guesses);
        const int checked = run.count(Verdict::Check);
        QVERIFY2(checked <= LoginThrottle::MaxWaitingPerAddress + LoginThrottle::FreeFailures,
                 qPrintable(QString::number(checked)));
        QCOMPARE(run.count(Verdict::Busy) + run.count(Verdict::AddressBackoff) +
                     run.count(Verdict::MemberBackoff) + checked,
                 Guesses);
    }

    // A queued attempt that waits too long is refused as busy; the member
    // from an address it logged in from before does not wait behind others.
    void throttleQueueWaitsBoundedTime() {
        LoginThrottle t;
        ThrottleRun run(t);
        run.arrive("100", "10.0.0.9");
        QVERIFY(run.finishOne([](int) { return true; })); // 10.0.0.9 is now known for 100
        // Other addresses fill the overall bound and queue behind it.
        for (int i = 0; run.checking.size() < LoginThrottle::MaxWaiting; ++i)
            run.arrive(QStringLiteral("%1").arg(300 + i), QStringLiteral("10.0.1.%1").arg(i));
        run.arrive("999", "10.0.2.1");
        run.arrive("998", "10.0.2.2");
        QCOMPARE(t.queued(), 2);
        run.arrive("100", "10.0.0.9");
        QCOMPARE(run.verdicts.value(int(run.attempts.size()) - 1), Verdict::Check);
        run.turns(t.expire(run.now));
        QCOMPARE(t.queued(), 2);
        run.now += LoginThrottle::MaxQueueWait + std::chrono::seconds(1);
        run.turns(t.expire(run.now));
        QCOMPARE(t.queued(), 0);
        QCOMPARE(run.count(Verdict::Busy), 2);
    }

    // Saves that hash a password are bounded per address and overall, and a
    // new member's registrations slow down per address and overall.
    void registrationThrottle() {
        using V = RegistrationThrottle::Verdict;
        RegistrationThrottle t;
        Clock::time_point now{};
        for (int i = 0; i < RegistrationThrottle::MaxWaitingPerAddress; ++i)
            QCOMPARE(t.admit("10.0.0.1", true, now), V::Take);
        QCOMPARE(t.admit("10.0.0.1", true, now), V::Busy);
        QCOMPARE(t.admit("10.0.0.1", false, now), V::Busy); // a password change waits too
        for (int i = 2; t.waiting() < RegistrationThrottle::MaxWaiting; ++i)
            QCOMPARE(t.admit(QStringLiteral("10.0.0.%1").arg(i), false, now), V::Take);
        QCOMPARE(t.admit("10.0.9.9", true, now), V::Busy);
        t.finished("10.0.0.1");
        t.finished("10.0.0.1");
        for (int i = 2; i < RegistrationThrottle::MaxWaiting; ++i)
            t.finished(QStringLiteral("10.0.0.%1").arg(i));
        QCOMPARE(t.waiting(), 0);

        // A few registrations freely, then a wait that doubles.
        for (int i = 2; i < RegistrationThrottle::FreeRegistrations; ++i) {
            QCOMPARE(t.admit("10.0.0.1", true, now), V::Take);
            t.finished("10.0.0.1");
        }
        QCOMPARE(t.admit("10.0.0.1", true, now), V::AddressBackoff);
        QCOMPARE(t.admit("10.0.0.1", false, now), V::Take); // a member's save is no registration
        t.finished("10.0.0.1");
        now += std::chrono::milliseconds(1100);
        QCOMPARE(t.admit("10.0.0.1", true, now), V::Take);
        t.finished("10.0.0.1");
        now += std::chrono::milliseconds(1100);
        QCOMPARE(t.admit("10.0.0.1", true, now), V::AddressBackoff); // now two seconds

        // All addresses together: a bounded number a minute.
        now += std::chrono::minutes(1);
        for (int i = 0; i < RegistrationThrottle::MaxPerMinute; ++i) {
            QCOMPARE(t.admit(QStringLiteral("10.1.%1.1").arg(i), true, now), V::Take);
            t.finished(QStringLiteral("10.1.%1.1").arg(i));
        }
        QCOMPARE(t.admit("10.2.0.1", true, now), V::Busy);
        now += std::chrono::minutes(1);
        QCOMPARE(t.admit("10.2.0.1", true, now), V::Take);
    }

    // However many members register, the sessions of members who logged in
    // stay; registrations make room among themselves.
    void registrationsNeverEndLoginSessions() {
        SessionStore store(std::chrono::seconds(1800));
        const QByteArray member = store.open(EmulatorFixture::DemoId);
        const QByteArray cookie = QByteArray(SessionStore::CookieName) + '=' + member;
        QByteArray firstNewcomer;
        for (qsizetype i = 0; i <= SessionStore::MaxSessions; ++i) {
            const QByteArray s = store.open(1000 + i, SessionStore::Kind::Registration);
            if (i == 0) firstNewcomer = s;
        }
        QVERIFY(store.find(cookie));
        QCOMPARE(store.find(cookie)->firm, qint64(EmulatorFixture::DemoId));
        QCOMPARE(store.count(SessionStore::Kind::Login), qsizetype(1));
        QCOMPARE(store.count(SessionStore::Kind::Registration), SessionStore::MaxRegistrations);
        QVERIFY(!store.find(QByteArray(SessionStore::CookieName) + '=' + firstNewcomer));
        // A member's other sessions end on request, the one kept stays.
        const QByteArray second = store.open(EmulatorFixture::DemoId);
        const QByteArray other = store.open(2);
        QCOMPARE(store.endOthers(EmulatorFixture::DemoId, second), qsizetype(1));
        QVERIFY(!store.find(cookie));
        QVERIFY(store.find(QByteArray(SessionStore::CookieName) + '=' + second));
        QVERIFY(store.find(QByteArray(SessionStore::CookieName) + '=' + other));
    }

    // Sixty members behind one address log in at the same moment: every one
    // with the right password is let in.
    void membersBehindOneAddressAllLogIn() {
        EmulatorFixture emu;
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        constexpr int Members = 60;
        QList<QByteArray> requests;
        QList<qint64> ids;
        for (int i = 0; i < Members; ++i) {
            const QString number = QStringLiteral("%1").arg(30000 + i);
            ids << emu.addMember(number, QStringLiteral("pw%1").arg(i), QStringLiteral("公司"));
            requests << loginRequest(number, QStringLiteral("pw%1").arg(i));
        }
        const QList<RawReply> replies =
            sendAtOnce(QStringLiteral("127.0.0.2"), emu.port(), requests);
        for (int i = 0; i < Members; ++i) {
            QVERIFY2(replies[i].complete, qPrintable(QString::number(i)));
            QCOMPARE(replies[i].firstCell(), ids[i]);
            QVERIFY(!replies[i].cookie().isEmpty());
        }
    }

    // A refusal for want of room says so beside the answer, which still
    // reads as a refusal to a client that does not look; a wrong password is
    // never marked busy.
    void busyRefusalIsMarked() {
        const PortalResponse busy = AccountPages::busy(QStringLiteral("x"));
        QVERIFY(busy.headers.contains(QByteArray(AccountPages::BusyHeader)));
        QCOMPARE(busy.body, AccountPages::refused(QStringLiteral("x")).body);

        EmulatorFixture emu;
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        const QList<RawReply> wrong =
            sendAtOnce(QStringLiteral("127.0.0.2"), emu.port(),
                       {loginRequest(EmulatorFixture::DemoNumber, QStringLiteral("wrong"))});
        QVERIFY(wrong[0].complete);
        QCOMPARE(wrong[0].firstCell(), qint64(0));
        QVERIFY(!wrong[0].head.contains("X-Portal-Login"));
    }

    // 250 registrations at once from one address: a few are hashed and
    // stored, the rest refused at once as busy; a member's right login from
    // another address is answered with its session meanwhile.
    void registrationFloodIsBounded() {
        PortalEmulator::Options options;
        options.seed = true;
        options.maxConnections = 600;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        const qint64 membersBefore = emu.countRows("qyxx");
        constexpr int Flood = 250;
        QList<QByteArray> requests;
        for (int i = 0; i < Flood; ++i)
            requests << registrationRequest(i);
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        for (const QByteArray &r : requests) {
            auto s = connectFrom(QStringLiteral("127.0.0.2"), emu.port());
            QVERIFY(s);
            s->write(r);
            flood.push_back(std::move(s));
        }
        for (auto &s : flood)
            s->waitForBytesWritten(1000);
        QTRY_VERIFY_WITH_TIMEOUT(emu.requests().size() >= Flood, 20000);
        const QList<RawReply> login =
            sendAtOnce(QStringLiteral("127.0.0.3"), emu.port(),
                       {loginRequest(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword)});
        QVERIFY(login[0].complete);
        QCOMPARE(login[0].firstCell(), qint64(EmulatorFixture::DemoId));

        // Every registration answered: stored, or refused as busy.
        int stored = 0;
        QElapsedTimer timer;
        timer.start();
        std::vector<QByteArray> in(flood.size());
        std::vector<bool> done(flood.size());
        int answered = 0;
        while (answered < Flood && timer.elapsed() < 60000) {
            for (size_t i = 0; i < flood.size(); ++i) {
                if (done[i]) continue;
                flood[i]->waitForReadyRead(0);
                in[i] += flood[i]->readAll();
                RawReply r;
                if (!takeReply(in[i], r)) continue;
                done[i] = true;
                ++answered;
                if (r.firstCell() > 0) {
                    ++stored;
                    QVERIFY(!r.head.contains(BusyMark));
                } else {
                    QVERIFY2(r.head.contains(BusyMark), r.head.constData());
                }
            }
            QTest::qWait(10);
        }
        QCOMPARE(answered, Flood);
        qInfo("registrations stored: %d of %d", stored, Flood);
        QVERIFY(stored >= 1);
        QVERIFY2(stored <= RegistrationThrottle::FreeRegistrations + 3,
                 qPrintable(QString::number(stored)));
        QCOMPARE(emu.countRows("qyxx"), membersBefore + stored);
    }

    // 256 connections registering back to back while a reader reads: the
    // reader gets every page; the flood is refused at once, so its
    // connections give way to the reader's.
    void readerServedDuringRegistrationFlood() {
        EmulatorFixture emu;
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        constexpr int Connections = 256;
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        std::vector<QByteArray> in(Connections);
        int next = 0;
        for (int i = 0; i < Connections; ++i) {
            auto s = connectFrom(QStringLiteral("127.0.0.2"), emu.port());
            QVERIFY(s);
            s->write(registrationRequest(next++));
            flood.push_back(std::move(s));
        }
        // Keeps every flood connection sending its next registration as soon
        // as the last is answered.
        auto pump = [&] {
            for (int i = 0; i < Connections; ++i) {
                QTcpSocket *s = flood[size_t(i)].get();
                if (s->state() != QAbstractSocket::ConnectedState) continue;
                s->waitForReadyRead(0);
                in[size_t(i)] += s->readAll();
                RawReply r;
                while (takeReply(in[size_t(i)], r))
                    s->write(registrationRequest(next++));
                if (s->bytesToWrite() > 0) s->waitForBytesWritten(0);
            }
        };
        for (int i = 0; i < 20; ++i) {
            pump();
            QTest::qWait(10);
        }
        constexpr int Reads = 20;
        const QByteArray read = getRequest(QStringLiteral("_vti_login/_vti_detail_field_s.asp"),
                                           {{"STABLE", "SHEN"}, {"STRDATA", "id,shen,"}});
        int answered = 0;
        for (int i = 0; i < Reads; ++i) {
            auto reader = connectFrom(QStringLiteral("127.0.0.3"), emu.port());
            QVERIFY(reader);
            reader->write(read);
            QByteArray got;
            RawReply r;
            QElapsedTimer timer;
            timer.start();
            while (!r.complete && timer.elapsed() < 10000 &&
                   reader->state() == QAbstractSocket::ConnectedState) {
                pump();
                reader->waitForReadyRead(10);
                got += reader->readAll();
                takeReply(got, r);
            }
            answered += r.complete && r.head.startsWith("HTTP/1.1 200") && r.firstCell() > 0;
        }
        qInfo("flood registrations sent: %d; reads answered: %d of %d", next, answered, Reads);
        QCOMPARE(answered, Reads);
    }

    // Fifty members, each from an address it logged in from before, log in
    // again as soon as they are in, more at once than there is room for;
    // first logins from new addresses meanwhile, more than their own room,
    // all get their checks, the queued ones in the order they came.
    void newAddressesServedUnderLoadOfKnownOnes() {
        LoginThrottle t;
        ThrottleRun run(t);
        constexpr int Members = 50;
        constexpr int Newcomers = LoginThrottle::MaxWaiting + 8;
        auto member = [](int i) { return QString::number(30000 + i); };
        auto home = [](int i) { return QStringLiteral("10.0.%1.1").arg(i); };
        for (int i = 0; i < Members; ++i) {
            run.arrive(member(i), home(i));
            while (run.finishOne([](int) { return true; })) {
            }
        }
        const int firstNewcomer = Members + Members;
        for (int i = 0; i < Members; ++i)
            run.arrive(member(i), home(i));
        for (int i = 0; i < Newcomers; ++i)
            run.arrive(QString::number(40000 + i), QStringLiteral("10.9.%1.1").arg(i));
        // Each member who is in comes again; newcomers do not.
        auto newcomer = [&](int attempt) {
            return attempt >= firstNewcomer && attempt < firstNewcomer + Newcomers;
        };
        for (int ended = 0; ended < 20 * Members && !run.checking.isEmpty(); ++ended) {
            const int attempt = run.checking.first();
            run.finishOne([](int) { return true; });
            if (!newcomer(attempt)) {
                const auto [number, address] = run.attempts.at(attempt);
                run.arrive(number, address);
            }
        }
        QList<int> newcomersInTurn;
        for (const int a : std::as_const(run.decided))
            if (newcomer(a)) newcomersInTurn << a;
        QCOMPARE(newcomersInTurn.size(), Newcomers);
        QVERIFY(std::is_sorted(newcomersInTurn.cbegin(), newcomersInTurn.cend()));
        for (const int a : std::as_const(newcomersInTurn))
            QCOMPARE(run.verdicts.value(a), Verdict::Check);
    }

    // Sixteen addresses register again and again, every hundredth of a
    // second for two minutes, each registration holding its room for a
    // tenth of a second; a newcomer from a network of its own every five
    // seconds, trying as often, registers within a few seconds.
    void registrationFloodLeavesNewcomersTheirTurn_data() {
        QTest::addColumn<QString>("flooder"); // %1: 0 to 15
        QTest::newRow("one IPv4 network") << QStringLiteral("10.0.0.%1");
        QTest::newRow("sixteen IPv4 networks") << QStringLiteral("10.%1.0.1");
        QTest::newRow("one IPv6 network") << QStringLiteral("2001:db8::%1");
        QTest::newRow("sixteen IPv6 networks") << QStringLiteral("2001:db8:%1::1");
    }
    void registrationFloodLeavesNewcomersTheirTurn() {
        QFETCH(QString, flooder);
        using V = RegistrationThrottle::Verdict;
        using std::chrono::milliseconds;
        RegistrationThrottle t;
        QList<QPair<Clock::time_point, QString>> holding; // end, address
        int floodIn = 0;
        int newcomers = 0;
        qint64 longestWaitMs = 0;
        std::optional<qint64> newcomerSince;
        for (qint64 ms = 0; ms < 120000; ms += 10) {
            const Clock::time_point now = Clock::time_point{} + milliseconds(ms);
            holding.removeIf([&](const auto &h) {
                if (h.first > now) return false;
                t.finished(h.second);
                return true;
            });
            for (int a = 0; a < 16; ++a) {
                const QString address = flooder.arg(a);
                if (t.admit(address, true, now) != V::Take) continue;
                ++floodIn;
                holding.append({now + milliseconds(100), address});
            }
            if (ms % 5000 == 0 && !newcomerSince) newcomerSince = ms;
            if (!newcomerSince) continue;
            const QString newcomer = QStringLiteral("10.200.%1.1").arg(newcomers);
            if (t.admit(newcomer, true, now) != V::Take) continue;
            t.finished(newcomer);
            longestWaitMs = std::max(longestWaitMs, ms - *newcomerSince);
            ++newcomers;
            newcomerSince.reset();
        }
        qInfo("flood registered %d; newcomers %d, the longest wait %lld ms", floodIn, newcomers,
              qlonglong(longestWaitMs));
        QCOMPARE(newcomers, 24);
        QVERIFY2(longestWaitMs <= 3000, qPrintable(QString::number(longestWaitMs)));
        QVERIFY2(floodIn <= 2 * RegistrationThrottle::MaxPerMinute,
                 qPrintable(QString::number(floodIn)));
    }

    // One member logging in more times than all login sessions together may
    // number: its own sessions unused longest give way, another member's
    // session stays.
    void oneMembersLoginsNeverEndOthersSessions() {
        SessionStore store(std::chrono::seconds(1800));
        auto cookie = [](const QByteArray &token) {
            return QByteArray(SessionStore::CookieName) + '=' + token;
        };
        const QByteArray other = store.open(EmulatorFixture::DemoId);
        QList<QByteArray> own;
        for (qsizetype i = 0; i <= SessionStore::MaxSessions; ++i)
            own << store.open(2);
        QVERIFY(store.find(cookie(other)));
        QVERIFY(store.find(cookie(own.last())));
        QVERIFY(!store.find(cookie(own.first())));
        QVERIFY2(store.count(SessionStore::Kind::Login) <= SessionStore::MaxPerMember + 1,
                 qPrintable(QString::number(store.count(SessionStore::Kind::Login))));
    }

    // A member logs in with its right password on 200 connections from two
    // addresses it logged in from before, again as soon as it is answered:
    // beyond its share it waits or is refused as busy, never as a wrong
    // password, and member 10001 gets in meanwhile, from its own address and
    // from new ones.
    void oneMembersRightLoginsLeaveOthersTheirShare() {
        PortalEmulator::Options options;
        options.seed = true;
        options.maxConnections = 600;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        // A member of its own registration: its password is stored at the
        // full cost, so that every check of it costs what a real one does.
        const RawReply registered =
            sendAtOnce(QStringLiteral("127.0.0.9"), emu.port(), {registrationRequest(1)})[0];
        const qint64 flooderId = registered.firstCell();
        QVERIFY2(flooderId > 0, registered.body.constData());
        const QString flooder = registered.cell(1);
        const QString password = QStringLiteral("pw1");
        const QStringList from{QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")};
        for (const QString &a : from)
            QCOMPARE(sendAtOnce(a, emu.port(), {loginRequest(flooder, password)})[0].firstCell(),
                     flooderId);
        const QByteArray demo =
            loginRequest(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword);
        QCOMPARE(sendAtOnce(QStringLiteral("127.0.0.5"), emu.port(), {demo})[0].firstCell(),
                 qint64(EmulatorFixture::DemoId));

        Flood flood;
        flood.limit = 5000;
        flood.request = [&](int) { return loginRequest(flooder, password); };
        QVERIFY(flood.open(from, 200, emu.port()));
        auto refusedBusy = [&] {
            return std::count_if(flood.answers.cbegin(), flood.answers.cend(),
                                 [](const RawReply &r) { return r.head.contains(BusyMark); });
        };
        // The flood is past its share once it is refused as busy.
        QVERIFY(flood.pumpUntil([&] { return refusedBusy() >= 20; }));
        for (const char *address : {"127.0.0.5", "127.0.0.6", "127.0.0.7"}) {
            const RawReply r = flood.ask(QString::fromLatin1(address), emu.port(), demo);
            QVERIFY2(r.complete, address);
            QVERIFY2(r.firstCell() == EmulatorFixture::DemoId, (address + r.head).constData());
        }
        for (const RawReply &r : std::as_const(flood.answers))
            QVERIFY2(r.firstCell() == flooderId || r.head.contains(BusyMark), r.head.constData());
    }

    // Thirty-two addresses guess member 10001's password, again as soon as
    // answered. A refusal for the slow-down is marked busy, never taken for
    // a wrong password, and the right password from addresses that never
    // failed gets in meanwhile.
    void guessingLeavesTheRightPasswordFromNewAddresses() {
        PortalEmulator::Options options;
        options.seed = true;
        options.maxConnections = 600;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        constexpr int Guessers = 32;
        QStringList guessers;
        for (int i = 1; i <= Guessers; ++i)
            guessers << QStringLiteral("127.0.3.%1").arg(i);
        Flood flood;
        flood.limit = 20000;
        flood.request = [](int n) {
            return loginRequest(EmulatorFixture::DemoNumber, QStringLiteral("guess%1").arg(n));
        };
        QVERIFY(flood.open(guessers, 2 * Guessers, emu.port()));
        // The guessing addresses have been answered more often than they may
        // fail freely.
        QVERIFY(flood.pumpUntil(
            [&] { return flood.answers.size() > Guessers * LoginThrottle::FreeFailures; }));
        for (int i = 1; i <= 4; ++i) {
            const RawReply r =
                flood.ask(QStringLiteral("127.0.4.%1").arg(i), emu.port(),
                          loginRequest(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword));
            QVERIFY2(r.complete, qPrintable(QString::number(i)));
            QVERIFY2(r.firstCell() == EmulatorFixture::DemoId, r.head.constData());
        }
        // A guess is refused unmarked only when its password was checked, and
        // no address has more than its free failures checked: the flood had
        // more answers than that, the rest marked busy.
        qsizetype unmarked = 0;
        for (const RawReply &r : std::as_const(flood.answers))
            unmarked += r.firstCell() == 0 && !r.head.contains(BusyMark);
        QVERIFY2(unmarked <= Guessers * LoginThrottle::FreeFailures,
                 qPrintable(QString::number(unmarked)));
    }

    // A password change ends the member's other sessions; the session that
    // changed it writes on, and a save that keeps the password ends nothing.
    void passwordChangeEndsOtherSessions() {
        EmulatorFixture emu;
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        const QString number = EmulatorFixture::DemoNumber;
        QCOMPARE(emu.login(number, EmulatorFixture::DemoPassword), qint64(EmulatorFixture::DemoId));
        const QByteArray before = emu.session();
        QCOMPARE(emu.login(number, EmulatorFixture::DemoPassword), qint64(EmulatorFixture::DemoId));
        const QByteArray changer = emu.session();
        QVERIFY(before != changer);
        const quint16 port = emu.port();
        auto save = [&](const QByteArray &cookie, const Params &fields) {
            return sendAtOnce(
                       QStringLiteral("127.0.0.1"), port,
                       {getRequest(QStringLiteral("_vti_login/_vti_add_login.asp"),
                                   Params{{"stable", "qyxx"}, {"stid", "id=1"}} + fields, cookie)})
                .first();
        };
        auto writeGoods = [&](const QByteArray &cookie) {
            return sendAtOnce(
                       QStringLiteral("127.0.0.1"), port,
                       {getRequest(
                           QStringLiteral("_vti_product/_vti_add.asp"),
                           {{"stable", "ximu"}, {"stother", "id=0 and qiye_id=1"}, {"XIMU", "x"}},
                           cookie)})
                .first();
        };
        // Saving the record without a new password ends no session.
        QCOMPARE(save(changer, {{"FUZH", "张三"}}).firstCell(), qint64(1));
        QVERIFY(writeGoods(before).firstCell() > 0);
        // A new password: the session opened before it is refused as ended.
        QCOMPARE(save(changer, {{"USER_PASS", "new-secret"}}).firstCell(), qint64(1));
        const RawReply stale = writeGoods(before);
        QCOMPARE(stale.firstCell(), qint64(0));
        QVERIFY(stale.head.contains(ExpiredMark));
        QVERIFY(writeGoods(changer).firstCell() > 0);
        // The old password opens nothing; the new one does.
        QCOMPARE(emu.login(number, EmulatorFixture::DemoPassword), qint64(0));
        QCOMPARE(emu.login(number, QStringLiteral("new-secret")), qint64(EmulatorFixture::DemoId));
    }
};

QTEST_MAIN(TestPortalLogins)
#include "tst_portal_logins.moc"
