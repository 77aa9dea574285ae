// The emulator's connection slots under many addresses: a flood of password
// guesses from many addresses, each on several connections, against a small
// cap leaves a member's right logins and a browser's keep-alive connections
// in, and every connection turned away is answered; a request received whole
// is never the one cut, so a save answered busy was never stored, while heads
// trickling in past a short grace make room for a member's save; an address
// at its bound keeps what it holds and makes room among its own connections
// only. A client that ends its sending side gets its answers.
#include "emulatorfixture.h"
#include "httprequest.h"
#include "requestlog.h"

#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
const QByteArray ReadPage = "/_vti_login/_vti_detail_field_s.asp?STABLE=SHEN&STRDATA=id%2Cshen%2C";
const QByteArray ReadRequest = "GET " + ReadPage + " HTTP/1.1\r\nHost: h\r\n\r\n";

// A member's save of new goods under a name of its own.
QByteArray saveRequest(const QByteArray &name, const QByteArray &cookie) {
    return "GET /_vti_product/_vti_add.asp?stable=ximu&stother=id%3D0&XIMU=" + name +
           " HTTP/1.1\r\nHost: h\r\nCookie: " + cookie + "\r\n\r\n";
}

// The address of the i-th network of its own (a /24 each), apart from those
// the other connections use.
QByteArray networkAddress(int i) {
    return "127." + QByteArray::number(2 + i / 250) + '.' + QByteArray::number(i % 250) + ".1";
}

QByteArray loginRequest(const QString &number, const QString &password, bool close = true) {
    return "GET /_vti_login/_vti_login2.asp?" +
           EmulatorFixture::query(
               {{"USER_NO", number}, {"USER_PASS", password}, {"SOFT_VER", "3.0"}})
               .toLatin1() +
           " HTTP/1.1\r\nHost: h\r\n" + (close ? "Connection: close\r\n" : "") + "\r\n";
}

// A blocking loopback connection from a source address of its own choosing;
// every wait is bounded.
class Client {
public:
    Client(const QByteArray &from, quint16 port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return;
        const timeval wait{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.constData(), &source.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0 ||
            ::connect(fd_, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Ends the sending side; answers are still read.
    void endSending() {
        if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
    }
    // True when the server's end follows (within the receive wait), nothing
    // else coming before it.
    bool endsNext() {
        char byte = 0;
        return fd_ >= 0 && in_.isEmpty() && ::recv(fd_, &byte, 1, 0) == 0;
    }
    bool send(const QByteArray &bytes) {
        return fd_ >= 0 && ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) ==
                               ssize_t(bytes.size());
    }
    // One answer: its status (0 when none came: closed, reset or timed out)
    // and body.
    struct Reply {
        int status = 0;
        QByteArray body;
        bool memberIn(qint64 id) const {
            const auto rows = EmulatorFixture::table(QString::fromLatin1(body));
            return status == 200 && rows && !rows->isEmpty() &&
                   rows->first().value(0).toLongLong() == id;
        }
    };
    Reply read() {
        Reply reply;
        qsizetype end = -1;
        qsizetype length = -1;
        while (fd_ >= 0) {
            if (end < 0 && (end = in_.indexOf("\r\n\r\n")) >= 0) {
                const qsizetype at = in_.toLower().indexOf("\r\ncontent-length: ");
                length = at < 0
                             ? 0
                             : in_.mid(at + 18, in_.indexOf("\r\n", at + 2) - at - 18).toLongLong();
            }
            if (end >= 0 && in_.size() >= end + 4 + length) {
                if (in_.startsWith("HTTP/1.1 ")) reply.status = in_.mid(9, 3).toInt();
                reply.body = in_.mid(end + 4, length);
                in_.remove(0, end + 4 + length);
                return reply;
            }
            char buffer[16384];
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            in_.append(buffer, got);
        }
        return reply;
    }
    Reply ask(const QByteArray &request) { return send(request) ? read() : Reply(); }
    // True when the server closed the connection (what it sent before taken).
    bool closedByServer() {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0) return true;
            if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
        }
    }

private:
    int fd_ = -1;
    QByteArray in_;
};

// Threads guessing passwords of random member numbers, each on a connection
// of its own at a time, until stopped; what became of each guess.
class Flood {
public:
    Flood(quint16 port, const QList<QByteArray> &addresses, int perAddress) {
        for (int i = 0; i < addresses.size() * perAddress; ++i) {
            threads_.emplace_back([this, port, from = addresses[i % addresses.size()], i] {
                for (int k = 0; !stop_; ++k) {
                    Client c(from, port);
                    const Client::Reply r =
                        c.ask(loginRequest(QString::number(20000 + (i * 7919 + k * 104729) % 90000),
                                           QStringLiteral("guess%1").arg(k)));
                    (r.status ? answered_ : dropped_)++;
                    busy_ += r.status == 503;
                    // Turned away: a moment before the next try.
                    if (r.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
        }
    }
    ~Flood() { stop(); }
    void stop() {
        stop_ = true;
        for (std::thread &t : threads_)
            if (t.joinable()) t.join();
    }
    int answered() const { return answered_; }
    int dropped() const { return dropped_; }
    int busy() const { return busy_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::atomic<int> dropped_{0};
    std::atomic<int> busy_{0};
    std::vector<std::thread> threads_;
};

// Connections from a few addresses, each sending the start of a request line
// and then one byte a second, never ending its head, and opened again at
// once when the server closes it; until stopped.
class Trickle {
public:
    Trickle(quint16 port, const QList<QByteArray> &addresses, int perAddress) {
        thread_ = std::thread([this, port, addresses, perAddress] {
            using Steady = std::chrono::steady_clock;
            struct Held {
                QByteArray from;
                std::unique_ptr<Client> client;
                Steady::time_point last;
            };
            const auto open = [port](Held &h) {
                h.client = std::make_unique<Client>(h.from, port);
                h.client->send("GET /_vti_login/_vti_detail_field_s.asp?a=");
                h.last = Steady::now();
            };
            std::vector<Held> held;
            for (const QByteArray &from : addresses)
                for (int i = 0; i < perAddress; ++i) {
                    held.push_back({from, nullptr, {}});
                    open(held.back());
                }
            while (!stop_) {
                for (Held &h : held) {
                    if (h.client->closedByServer()) {
                        ++cut_;
                        open(h);
                    } else if (Steady::now() - h.last >= std::chrono::seconds(1)) {
                        h.client->send("a");
                        h.last = Steady::now();
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~Trickle() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int cut() const { return cut_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> cut_{0};
    std::thread thread_;
};

// A member saving new goods on keep-alive connections from one address, one
// thread each, until stopped; after an answer other than 200 (or none) its
// client opens a new connection a moment later. What each save was answered
// (0: no answer), by its goods name.
class Savers {
public:
    Savers(quint16 port, const QByteArray &from, const QByteArray &cookie, int connections) {
        for (int i = 0; i < connections; ++i) {
            threads_.emplace_back([this, port, from, cookie, i] {
                std::unique_ptr<Client> c;
                for (int k = 0; !stop_; ++k) {
                    if (!c) c = std::make_unique<Client>(from, port);
                    const QByteArray name =
                        "cut-" + QByteArray::number(i) + '-' + QByteArray::number(k);
                    const int status = c->ask(saveRequest(name, cookie)).status;
                    {
                        const std::lock_guard lock(mutex_);
                        answered_.insert(QString::fromLatin1(name), status);
                    }
                    if (status != 200) {
                        c.reset();
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                }
            });
        }
    }
    ~Savers() { stop(); }
    void stop() {
        stop_ = true;
        for (std::thread &t : threads_)
            if (t.joinable()) t.join();
    }
    QHash<QString, int> answered() const {
        const std::lock_guard lock(mutex_);
        return answered_;
    }

private:
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    QHash<QString, int> answered_;
    std::vector<std::thread> threads_;
};
} // namespace

class TestPortalConnectionSlots : public QObject {
    Q_OBJECT
private slots:
    // Sixteen addresses, four connections each, guess passwords against a
    // cap of half as many slots, or against a network bound of a third of
    // theirs. The member's right logins from an address it used before and
    // from new ones all come in, a browser's keep-alive connections opened
    // before keep answering, and every guess gets an answer: those turned
    // away a busy one, logged as a refusal. A guess under way is never cut
    // for a newcomer: while every slot carries one, a right login is
    // answered busy and comes in when tried again. When the cap is what is
    // reached, the slots are shared out about evenly (two each), so the browser's
    // share there is one connection (a holder never gives way to one as big
    // as itself); a network at its bound leaves the others all they hold.
    void floodLeavesOthersIn_data() {
        QTest::addColumn<bool>("oneNetwork");
        QTest::addColumn<int>("browserConnections");
        QTest::newRow("addresses in networks of their own") << false << 1;
        QTest::newRow("addresses of one network") << true << 3;
    }
    void floodLeavesOthersIn() {
        QFETCH(bool, oneNetwork);
        QFETCH(int, browserConnections);
        PortalEmulator::Options options;
        options.seed = true;
        options.maxConnections = oneNetwork ? 64 : 32;
        if (oneNetwork) options.maxConnectionsPerNetwork = 24;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        const QString demo = QString::fromLatin1(EmulatorFixture::DemoNumber);
        const QString password = QString::fromLatin1(EmulatorFixture::DemoPassword);
        const QByteArray known = "127.0.0.5";
        QVERIFY(Client(known, emu.port()).ask(loginRequest(demo, password)).memberIn(1));
        std::vector<std::unique_ptr<Client>> browser;
        for (int i = 0; i < browserConnections; ++i) {
            browser.push_back(std::make_unique<Client>("127.0.9.7", emu.port()));
            QCOMPARE(browser.back()->ask("GET " + ReadPage + " HTTP/1.1\r\nHost: h\r\n\r\n").status,
                     200);
        }
        QList<QByteArray> addresses;
        for (int i = 0; i < 16; ++i)
            addresses << (oneNetwork ? QByteArray("127.0.60.") + QByteArray::number(i + 1)
                                     : "127.0." + QByteArray::number(100 + i) + ".1");
        Flood flood(emu.port(), addresses, 4);
        QTest::qWait(500);
        QStringList missed;
        for (int i = 0; i < 8; ++i) {
            const QByteArray from = i % 2 ? known : "127.0.200." + QByteArray::number(i + 1);
            QElapsedTimer took;
            took.start();
            // While every slot carries a guess under way, the login is the
            // one answered busy (nothing of it ran): tried again a moment
            // later, as the client does.
            Client::Reply r;
            int tries = 0;
            do {
                if (tries++ > 0) QTest::qWait(100);
                r = Client(from, emu.port()).ask(loginRequest(demo, password));
            } while (r.status == 503 && tries < 30);
            if (!r.memberIn(1))
                missed << QStringLiteral("login from %1: status %2 after %3 tries")
                              .arg(from)
                              .arg(r.status)
                              .arg(tries);
            qInfo("right login from %s: status %d after %d tries in %lld ms", from.constData(),
                  r.status, tries, qint64(took.elapsed()));
            for (auto &c : browser) {
                const int status =
                    c->ask("GET " + ReadPage + " HTTP/1.1\r\nHost: h\r\n\r\n").status;
                if (status != 200) missed << QStringLiteral("browser read: status %1").arg(status);
            }
            QTest::qWait(150);
        }
        flood.stop();
        qInfo("flood: %d answered (%d busy), %d without an answer", flood.answered(), flood.busy(),
              flood.dropped());
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join(u"; ")));
        QCOMPARE(flood.dropped(), 0);
        QVERIFY(flood.busy() > 0);
        int logged = 0;
        for (const RequestLogEntry &e : emu.requests())
            logged += e.status == 503 && e.note == u"too many connections";
        QVERIFY(logged > 0);
    }

    // A member saves on eight keep-alive connections, the biggest holder of a
    // small cap, while four networks hold two silent connections each and a
    // silent newcomer from a network never seen before arrives every 20 ms
    // (each stays a moment). Requests of the member that have started are
    // never cut, and its connections between saves are left alone: a save
    // answered busy, or not answered, was never stored, and the member's
    // saves are answered; the newcomers take the silent connections' slots
    // once those have been quiet a while, and are answered busy after.
    void startedRequestsAreNeverCut() {
        PortalEmulator::Options options;
        options.seed = true;
        options.maxConnections = 16;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        QVERIFY(emu.login(QString::fromLatin1(EmulatorFixture::DemoNumber),
                          QString::fromLatin1(EmulatorFixture::DemoPassword)) > 0);
        Savers savers(emu.port(), "127.0.0.50", emu.session(), 8);
        // Each of its connections has saved before the others come.
        const auto eachSaved = [&savers] {
            const QHash<QString, int> answered = savers.answered();
            for (int i = 0; i < 8; ++i)
                if (answered.value(QStringLiteral("cut-%1-0").arg(i)) != 200) return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(eachSaved(), 10000);
        std::vector<std::unique_ptr<Client>> silent;
        for (int i = 0; i < 8; ++i)
            silent.push_back(std::make_unique<Client>(networkAddress(i / 2), emu.port()));
        std::deque<std::unique_ptr<Client>> newcomers;
        for (int i = 0; i < 150; ++i) {
            newcomers.push_back(std::make_unique<Client>(networkAddress(10 + i), emu.port()));
            if (newcomers.size() > 5) newcomers.pop_front();
            QTest::qWait(20);
        }
        savers.stop();
        const QHash<QString, int> answered = savers.answered();
        QSet<QString> stored;
        for (const QVariantList &row :
             emu.rows(QStringLiteral("SELECT ximu FROM ximu WHERE ximu LIKE 'cut-%'")))
            stored.insert(row.value(0).toString());
        int ok = 0;
        QStringList wrong;
        QStringList failed;
        for (auto it = answered.cbegin(); it != answered.cend(); ++it) {
            ok += it.value() == 200;
            if (it.value() != 200) failed << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
            if ((it.value() == 200) != stored.contains(it.key()))
                wrong << QStringLiteral("%1 answered %2, %3")
                             .arg(it.key())
                             .arg(it.value())
                             .arg(stored.contains(it.key()) ? u"stored" : u"not stored");
        }
        qInfo("%d saves, %d answered 200", int(answered.size()), ok);
        QVERIFY(answered.size() >= 50);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 10).join(u"; ")));
        int turnedAway = 0;
        for (const RequestLogEntry &e : emu.requests()) {
            turnedAway += e.status == 503 && e.note == u"too many connections";
            if (e.status != 200 && e.note != u"too many connections")
                failed << QStringLiteral("logged %1 %2").arg(e.status).arg(e.note);
        }
        QVERIFY2(ok * 100 >= answered.size() * 99, qPrintable(failed.join(u"; ")));
        QVERIFY(turnedAway > 0);
    }

    // Four addresses in two networks hold every slot of a small cap with
    // heads that never end, a byte a second each, opening a new connection
    // at once when one is cut. A member saving on a new connection each
    // time, trying again a moment after "busy", is answered every time: the
    // heads arriving past their grace give way (answered busy), its whole
    // request is never cut, and what was answered 200 is stored.
    void trickledHeadsGiveWay() {
        PortalEmulator::Options options;
        options.seed = true;
        options.maxConnections = 24;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        QVERIFY(emu.login(QString::fromLatin1(EmulatorFixture::DemoNumber),
                          QString::fromLatin1(EmulatorFixture::DemoPassword)) > 0);
        Trickle trickle(emu.port(), {"127.0.70.1", "127.0.70.2", "127.0.71.1", "127.0.71.2"}, 6);
        // Every slot is held before the member comes.
        QTest::qWait(500);
        QStringList missed;
        for (int i = 0; i < 5; ++i) {
            const QByteArray name = "trickle-" + QByteArray::number(i);
            QElapsedTimer took;
            took.start();
            int status = 0;
            int tries = 0;
            while (status != 200 && took.elapsed() < 15000) {
                if (tries++ > 0) QTest::qWait(200);
                status =
                    Client("127.0.0.50", emu.port()).ask(saveRequest(name, emu.session())).status;
            }
            qInfo("save %d: status %d after %d tries in %lld ms", i, status, tries,
                  qint64(took.elapsed()));
            if (status != 200) {
                missed << QStringLiteral("%1: %2").arg(QString::fromLatin1(name)).arg(status);
                break;
            }
            QTest::qWait(300);
        }
        trickle.stop();
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join(u"; ")));
        QCOMPARE(emu.countRows(QStringLiteral("ximu"), QStringLiteral("ximu LIKE 'trickle-%'")), 5);
        QVERIFY(trickle.cut() > 0);
        int turnedAway = 0;
        for (const RequestLogEntry &e : emu.requests())
            turnedAway += e.status == 503 && e.note == u"too many connections";
        QVERIFY(turnedAway > 0);
    }

    // A client that sends whole requests and then ends its sending side
    // (shutdown(SHUT_WR)) gets every answer and then the server's end; a
    // request it cut short is dropped without an answer.
    void answersAfterClientEndsSending_data() {
        QTest::addColumn<int>("rounds");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("cutShort");
        QTest::newRow("one request") << 40 << 1 << false;
        QTest::newRow("pipelined requests") << 10 << 3 << false;
        QTest::newRow("a request cut short") << 10 << 0 << true;
        QTest::newRow("requests, then one cut short") << 10 << 2 << true;
    }
    void answersAfterClientEndsSending() {
        QFETCH(int, rounds);
        QFETCH(int, requests);
        QFETCH(bool, cutShort);
        EmulatorFixture emu;
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        int answered = 0;
        QStringList wrong;
        for (int round = 0; round < rounds; ++round) {
            Client c("127.0.0.1", emu.port());
            QByteArray sent;
            for (int i = 0; i < requests; ++i)
                sent += ReadRequest;
            if (cutShort) sent += ReadRequest.first(ReadRequest.size() / 2);
            QVERIFY(c.send(sent));
            c.endSending();
            int got = 0;
            for (int i = 0; i < requests; ++i)
                got += c.read().status == 200;
            answered += got;
            if (got != requests || !c.endsNext())
                wrong << QStringLiteral("round %1: %2 of %3 answered")
                             .arg(round)
                             .arg(got)
                             .arg(requests);
        }
        qInfo("%d of %d answered", answered, rounds * requests);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 5).join(u"; ")));
        // Only whole requests reached the pages.
        QCOMPARE(int(emu.requests().size()), rounds * requests);
    }

    // A newcomer at a full cap, beside a bigger holder: a slot left is
    // simply taken; a connection that has been silent past its grace, or
    // that was opened a moment ago and sent nothing yet, gives way (answered
    // busy); one whose request has begun, or that answered a moment ago, is
    // kept and the newcomer is answered busy. Whatever is kept answers its
    // request.
    void newcomerAtFullCap_data() {
        QTest::addColumn<int>("held");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("newcomerStatus");
        QTest::addColumn<int>("givenWay");
        QTest::newRow("a slot left") << 2 << "answered" << 200 << 0;
        QTest::newRow("silent past the grace") << 3 << "silent" << 200 << 1;
        QTest::newRow("opened a moment ago") << 3 << "new" << 200 << 1;
        QTest::newRow("answered a moment ago") << 3 << "answered" << 503 << 0;
        QTest::newRow("request half received") << 3 << "partial" << 503 << 0;
    }
    void newcomerAtFullCap() {
        QFETCH(int, held);
        QFETCH(QString, state);
        QFETCH(int, newcomerStatus);
        QFETCH(int, givenWay);
        PortalEmulator::Options options;
        options.seed = true;
        options.maxConnections = 4;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        Client other("127.0.5.1", emu.port());
        QCOMPARE(other.ask(ReadRequest).status, 200);
        const qsizetype split = ReadRequest.size() / 2;
        std::vector<std::unique_ptr<Client>> holder;
        for (int i = 0; i < held; ++i) {
            holder.push_back(std::make_unique<Client>("127.0.3.1", emu.port()));
            if (state == u"answered") QCOMPARE(holder.back()->ask(ReadRequest).status, 200);
            if (state == u"partial") QVERIFY(holder.back()->send(ReadRequest.first(split)));
        }
        if (state == u"silent") QTest::qWait(2300);
        // Every byte sent is in before the newcomer comes.
        QTest::qWait(50);
        QCOMPARE(Client("127.0.4.1", emu.port()).ask(ReadRequest).status, newcomerStatus);
        int turnedAway = 0;
        for (auto &c : holder) {
            const int status = state == u"partial" ? c->ask(ReadRequest.sliced(split)).status
                                                   : c->ask(ReadRequest).status;
            if (status == 503 && (state == u"silent" || state == u"new")) {
                ++turnedAway;
                continue;
            }
            QCOMPARE(status, 200);
        }
        QCOMPARE(turnedAway, givenWay);
        QCOMPARE(other.ask(ReadRequest).status, 200);
    }

    // An address at its bound keeps every connection it holds, each answering
    // again and again. While they all answered a moment ago, the next one it
    // opens is answered busy; once they have been quiet a while, it is let in
    // and its own connection idle longest makes room, not another address's.
    void addressAtItsBound() {
        PortalEmulator::Options options;
        options.seed = true;
        options.maxConnectionsPerAddress = 4;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        const QByteArray read = "GET " + ReadPage + " HTTP/1.1\r\nHost: h\r\n\r\n";
        Client other("127.0.0.8", emu.port());
        QCOMPARE(other.ask(read).status, 200);
        std::vector<std::unique_ptr<Client>> held;
        for (int i = 0; i < 4; ++i) {
            held.push_back(std::make_unique<Client>("127.0.0.7", emu.port()));
            QCOMPARE(held.back()->ask(read).status, 200);
        }
        for (int round = 0; round < 2; ++round) {
            for (auto &c : held)
                QCOMPARE(c->ask(read).status, 200);
        }
        QCOMPARE(Client("127.0.0.7", emu.port()).ask(read).status, 503);
        for (auto &c : held)
            QCOMPARE(c->ask(read).status, 200);
        // The first one is the one idle longest once the others answered again.
        for (qsizetype i = 1; i < 4; ++i)
            QCOMPARE(held[i]->ask(read).status, 200);
        QTest::qWait(2300);
        Client fifth("127.0.0.7", emu.port());
        QCOMPARE(fifth.ask(read).status, 200);
        QTRY_VERIFY_WITH_TIMEOUT(held[0]->closedByServer(), 5000);
        for (qsizetype i = 1; i < 4; ++i)
            QCOMPARE(held[i]->ask(read).status, 200);
        QCOMPARE(other.ask(read).status, 200);
    }

    // Thousands of slots: long heads held at once count against the bytes
    // in flight of all connections, so that connections sending the longest
    // request line the front takes, each keeping it unfinished, are answered
    // busy once together they pass that bound, while a short request still
    // comes in; a head as long as the front takes is read whole on its own.
    void longHeadsShareOneBound() {
        EmulatorFixture emu;
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        const HttpLimits limits;
        // A request line as long as the longest query a page takes.
        const QByteArray longLine = "GET " + ReadPage + "&a=" +
                                    QByteArray(RequestSize::MaxQueryBytes - ReadPage.size(), 'a');
        // Alone, it is answered.
        QCOMPARE(
            Client("127.0.0.9", emu.port()).ask(longLine + " HTTP/1.1\r\nHost: h\r\n\r\n").status,
            200);
        const int holders =
            int(limits.maxRequestBytesInFlight / (longLine.size() - limits.headAllowance)) + 8;
        std::vector<std::unique_ptr<Client>> held;
        for (int i = 0; i < holders; ++i) {
            held.push_back(std::make_unique<Client>("127.0." + QByteArray::number(20 + i / 200) +
                                                        '.' + QByteArray::number(i % 200 + 1),
                                                    emu.port()));
            QVERIFY(held.back()->send(longLine));
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const RequestLogEntry &e : emu.requests())
                    if (e.status == 503 && e.note == u"too many requests in flight") return true;
                return false;
            }(),
            20000);
        QCOMPARE(Client("127.0.0.10", emu.port())
                     .ask("GET " + ReadPage + " HTTP/1.1\r\nHost: h\r\n\r\n")
                     .status,
                 200);
    }
};

QTEST_MAIN(TestPortalConnectionSlots)
#include "tst_portal_connslots.moc"
