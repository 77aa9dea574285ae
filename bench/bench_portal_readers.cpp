// The goods page of one firm ("QIYE_ID=n", ordered by NOTH,ID: on sale
// first) read by 50 concurrent keep-alive clients, against a bare QTcpServer
// on its own thread sending the very same answer bytes to the same clients.
// Each round sends the same number of requests to each server in turns (the
// first alternates); the ratio is the median of the per-round ratios of the
// times taken, i.e. the inverse ratio of requests per second. Both servers
// answer on one thread, whose CPU time per round is also compared: on a
// loaded machine it shows what the server itself spends, apart from waiting
// for a processor.
#include "emulatorfixture.h"
#include "loopbacksocket.h"
#include "pairedtiming.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int Clients = 50;
constexpr int RequestsPerClient = 40;
constexpr int Rounds = 9;
constexpr int Goods = 100000;
constexpr int Firms = 100;
constexpr int PageSize = 20;

using Client = LoopbackHttpClient;

// A bare HTTP server: one event loop thread, every request (up to its blank
// line) answered with the same bytes.
class BareServer : public QObject {
public:
    // Each connection gets its own heap buffer; every complete head ending in a blank line is cut
    // from the front and answered, so pipelined requests each get one answer and any body bytes
    // are not read as such.
    explicit BareServer(QByteArray answer) : answer_(std::move(answer)), server_(this) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                auto *pending = new QByteArray;
                connect(s, &QTcpSocket::readyRead, s, [this, s, pending] {
                    *pending += s->readAll();
                    qsizetype end;
                    while ((end = pending->indexOf("\r\n\r\n")) >= 0) {
                        pending->remove(0, end + 4);
                        s->write(answer_);
                    }
                });
                // The buffer lives until the peer disconnects; the socket is freed later by its
                // event loop.
                connect(s, &QTcpSocket::disconnected, s, [s, pending] {
                    delete pending;
                    s->deleteLater();
                });
            }
        });
    }
    // Listens on any free loopback port and returns it; main calls it on the server thread through
    // a blocking invoke.
    quint16 listen() {
        server_.listen(QHostAddress::LocalHost, 0);
        return server_.serverPort();
    }

private:
    QByteArray answer_;
    QTcpServer server_;
};

void fillGoods(const EmulatorFixture &emu) {
    // A separate connection named "fill" to the emulator's own database file, closed before the
    // emulator's pages are read.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(emu.dataDir() + QStringLiteral("/portal.sqlite"));
    db.open();
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO ximu (id, qiye_id, qiye, chye, ximu_no, ximu, jigex, "
                             "zhko, noth) VALUES (?,?,?,?,?,?,?,?,?)"));
    for (int i = 1; i <= Goods; ++i) {
        // Ids run from 100,001 upward; firms run 1000 to 1099, so firm 1042 holds 1,000 goods
        // (Goods / Firms, as printed).
        q.addBindValue(100000 + i);
        q.addBindValue(1000 + i % Firms);
        q.addBindValue(QStringLiteral("企业%1").arg(i % Firms));
        q.addBindValue(QStringLiteral("品牌%1").arg(i % 25));
        q.addBindValue(QStringLiteral("NO-%1").arg(i));
        q.addBindValue(QStringLiteral("普通商品%1号").arg(i));
        q.addBindValue(10.0 + i % 50);
        q.addBindValue(QStringLiteral("件"));
        q.addBindValue(i % 7 != 0 ? 1 : 0);
        q.exec();
    }
    db.commit();
    QSqlQuery(db).exec(QStringLiteral("ANALYZE"));
    db.close();
}

// The CPU clock of the thread an object lives on.
clockid_t cpuClockOf(QObject *onThread) {
    clockid_t id{};
    // pthread_self must run on the object's thread, hence the blocking queued call; calling this
    // from that same thread would deadlock.
    QMetaObject::invokeMethod(
        onThread, [&] { pthread_getcpuclockid(pthread_self(), &id); },
        Qt::BlockingQueuedConnection);
    return id;
}

double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    // Seconds and nanoseconds of the clock, folded into milliseconds.
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// All clients send their requests; false when any answer differs from the
// expected bytes.
bool storm(quint16 port, const std::string &target, const std::string &expected) {
    std::atomic<bool> same{true};
    std::vector<std::thread> threads;
    for (int c = 0; c < Clients; ++c) {
        // Each thread opens its own keep-alive client and compares every whole answer to the
        // expected string.
        threads.emplace_back([&] {
            Client client(port);
            for (int i = 0; i < RequestsPerClient; ++i) {
                if (client.get(target) != expected) same = false;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    return same;
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    EmulatorFixture emu;
    if (!emu.isRunning()) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(emu.error()));
        return 1;
    }
    fillGoods(emu);
    const std::string target =
        ("_vti_product/_vti_detail_onepage.asp?" +
         EmulatorFixture::query({{"STABLE", "XIMU"},
                                 {"STRDATA", "id,ximu_no,ximu,jigex,zhko,qiye,chye,noth,"},
                                 {"STOTHER", "QIYE_ID=1042"},
                                 {"STPAGE", "3"},
                                 {"STPAGESIZE", QString::number(PageSize)},
                                 {"STORDER", "NOTH,ID"}}))
            .toStdString();
    // The expected answer is the emulator's own first reply; the markers make sure it holds a page
    // before the bare server is given the same bytes.
    const std::string answer = Client(emu.port()).get(target);
    if (answer.find("start_pos") == std::string::npos ||
        answer.find("</tr>") == std::string::npos) {
        std::fprintf(stderr, "the emulator gave no page\n");
        return 1;
    }

    QThread serverThread;
    auto *bare = new BareServer(QByteArray::fromStdString(answer));
    // Moved before the thread starts, so all its sockets live and answer on serverThread.
    bare->moveToThread(&serverThread);
    serverThread.start();
    quint16 barePort = 0;
    QMetaObject::invokeMethod(
        bare, [&] { barePort = bare->listen(); }, Qt::BlockingQueuedConnection);

    // The clocks are read once; they stay valid for as long as their threads run.
    const clockid_t emuCpu = cpuClockOf(emu.emulator());
    const clockid_t bareCpu = cpuClockOf(bare);
    bool same = true;
    std::vector<double> emuWall, bareWall, wallRatios, emuCpuMs, bareCpuMs, cpuRatios;
    auto one = [&](quint16 port, clockid_t cpu, std::vector<double> &wall,
                   std::vector<double> &thread) {
        const double c0 = cpuMs(cpu);
        // storm runs before && same is tested, so every round runs even after a mismatch, and once
        // false same stays false.
        const double w = timeMs(Clock::Wall, [&] { same = storm(port, target, answer) && same; });
        thread.push_back(cpuMs(cpu) - c0);
        wall.push_back(w);
    };
    // One pair run before timing; its figures are cleared right after.
    one(barePort, bareCpu, bareWall, bareCpuMs); // warm-up pair
    one(emu.port(), emuCpu, emuWall, emuCpuMs);
    emuWall.clear(), bareWall.clear(), emuCpuMs.clear(), bareCpuMs.clear();
    for (int i = 0; i < Rounds; ++i) {
        // Even rounds start with the bare server, odd rounds with the emulator, so neither always
        // runs second.
        if (i % 2 == 0) {
            one(barePort, bareCpu, bareWall, bareCpuMs);
            one(emu.port(), emuCpu, emuWall, emuCpuMs);
        } else {
            one(emu.port(), emuCpu, emuWall, emuCpuMs);
            one(barePort, bareCpu, bareWall, bareCpuMs);
        }
        // Each round's emulator time is divided by the bare time of the same round, and the median
        // of these ratios is reported.
        wallRatios.push_back(emuWall.back() / bareWall.back());
        cpuRatios.push_back(emuCpuMs.back() / bareCpuMs.back());
    }
    // 50 clients × 40 requests = 2,000 requests per server per round.
    const double requests = double(Clients) * RequestsPerClient;
    const double wallRatio = medianOf(wallRatios);
    const double cpuRatio = medianOf(cpuRatios);
    const auto range = [](const std::vector<double> &v) {
        return std::make_pair(*std::min_element(v.begin(), v.end()),
                              *std::max_element(v.begin(), v.end()));
    };
    std::printf("goods page of one firm (%d of %d goods, %d rows, %zu bytes), %d clients x %d "
                "requests, %d rounds\n",
                Goods / Firms, Goods, PageSize, answer.size(), Clients, RequestsPerClient, Rounds);
    // A median of ms per round × 1000 / 2,000 requests gives µs per request.
    std::printf("server thread CPU per request: emulator %.1f us, bare server %.1f us, ratio "
                "%.2fx (range %.2f-%.2f) (goal <= 2.0x: %s)\n",
                medianOf(emuCpuMs) * 1000 / requests, medianOf(bareCpuMs) * 1000 / requests,
                cpuRatio, range(cpuRatios).first, range(cpuRatios).second,
                cpuRatio <= 2.0 ? "met" : "NOT met");
    std::printf("emulator %.0f req/s, bare server %.0f req/s, ratio %.2fx (range %.2f-%.2f) "
                "(goal <= 2.0x: %s)%s\n",
                requests * 1000 / medianOf(emuWall), requests * 1000 / medianOf(bareWall),
                wallRatio, range(wallRatios).first, range(wallRatios).second,
                wallRatio <= 2.0 ? "met" : "NOT met", same ? "" : "  ANSWERS DIFFERED");

    // The server is deleted on its own thread, where its sockets live, before that thread is
    // stopped.
    QMetaObject::invokeMethod(
        bare, [bare] { delete bare; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    // A nonzero exit marks answers that differed from the expected bytes.
    return same ? 0 : 1;
}
