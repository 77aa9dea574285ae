// The emulator under 50 concurrent loopback clients mixing reads, saves and
// logins: p50 and p99 of the reads, without and with a storm of logins
// (whose password hashing must not hold the reads up), and their ratio.
// Every client makes a bounded number of requests; each phase has a time cap.
#include "emulatorfixture.h"
#include "loopbacksocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr int Clients = 50;
constexpr int Savers = 5;
constexpr int Loginers = 5;
// 50 − 5 − 5 leaves 40 readers.
constexpr int Readers = Clients - Savers - Loginers;
constexpr int ReadsPerReader = 150;
constexpr int SavesPerSaver = 30;
constexpr int CalmLogins = 3;   // per login client, without the storm
constexpr int StormLogins = 40; // per login client, back to back
// The deadline is checked only before each request, so a phase can pass the cap by the time of
// requests already under way.
constexpr auto PhaseCap = std::chrono::seconds(90);

// A blocking keep-alive HTTP/1.1 client on loopback.
class Client : private LoopbackHttpClient {
public:
    explicit Client(quint16 port) : LoopbackHttpClient(port) {}
    // GET of the target; the status, or 0 when the exchange failed.
    int get(const std::string &target, const std::string &cookie = std::string()) {
        const std::string in = LoopbackHttpClient::get(target, cookie);
        // In "HTTP/1.1 200 OK" the status is the three characters at offset 9; an answer shorter
        // than 12 bytes counts as a failed exchange and gives 0.
        return in.size() < 12 ? 0 : std::stoi(in.substr(9, 3));
    }
};

// Nearest rank with rounding: for 6,000 reads and p = 0.99 the index is 0.99 × 5999 + 0.5 =
// 5939.51, so element 5939 of the sorted copy; an empty vector gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

struct PhaseResult {
    std::vector<double> reads; // ms
    std::vector<double> saves; // ms
    int logins = 0;
    int failures = 0;
    double seconds = 0;
};

PhaseResult runPhase(quint16 port, const std::string &read, const std::vector<std::string> &saves,
                     const std::vector<std::string> &cookies, const std::string &login,
                     bool storm) {
    PhaseResult out;
    // Each thread appends only to its own vector, so no lock is needed; the vectors are merged
    // after all threads are joined.
    std::vector<std::vector<double>> readTimes(Readers), saveTimes(Savers);
    std::atomic<int> logins{0}, failures{0};
    const auto deadline = std::chrono::steady_clock::now() + PhaseCap;
    // Set once every reader is done; login clients check it before each login, so a storm stops
    // with the reads and does not run past them.
    std::atomic<bool> readersDone{false};
    std::vector<std::thread> threads;
    QElapsedTimer wall;
    wall.start();
    for (int r = 0; r < Readers; ++r) {
        threads.emplace_back([&, r] {
            Client c(port);
            for (int i = 0; i < ReadsPerReader && std::chrono::steady_clock::now() < deadline;
                 ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                if (c.get(read) != 200) ++failures;
                readTimes[r].push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count());
            }
        });
    }
    for (int s = 0; s < Savers; ++s) {
        threads.emplace_back([&, s] {
            Client c(port);
            for (int i = 0; i < SavesPerSaver && std::chrono::steady_clock::now() < deadline; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                // Saver s uses the s-th target and cookie built in main, one member each, so saves
                // and cookies must hold at least Savers entries.
                if (c.get(saves[size_t(s)], cookies[size_t(s)]) != 200) ++failures;
                saveTimes[s].push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    for (int l = 0; l < Loginers; ++l) {
        // Storm logins go back to back; calm logins are 300 ms apart, three per client.
        threads.emplace_back([&] {
            Client c(port);
            const int count = storm ? StormLogins : CalmLogins;
            for (int i = 0;
                 i < count && !readersDone && std::chrono::steady_clock::now() < deadline; ++i) {
                // The login target carries a wrong password (see main); any status other than 200
                // still counts as a failure, and each attempt counts as a login.
                if (c.get(login) != 200) ++failures;
                ++logins;
                if (!storm) std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        });
    }
    // Readers were started first, so the first Readers threads are the readers; readersDone is set
    // only after they have all been joined.
    for (int r = 0; r < Readers; ++r)
        threads[size_t(r)].join();
    readersDone = true;
    for (size_t i = Readers; i < threads.size(); ++i)
        threads[i].join();
    out.seconds = double(wall.elapsed()) / 1000.0;
    for (auto &v : readTimes)
        out.reads.insert(out.reads.end(), v.begin(), v.end());
    for (auto &v : saveTimes)
        out.saves.insert(out.saves.end(), v.begin(), v.end());
    out.logins = logins;
    out.failures = failures;
    return out;
}

void print(const char *name, const PhaseResult &r) {
    std::printf("%-22s reads %5zu  p50 %7.2f ms  p99 %7.2f ms | saves %4zu  p50 %7.2f ms | "
                "logins %4d | failures %d | %.1f s\n",
                name, r.reads.size(), percentile(r.reads, 0.5), percentile(r.reads, 0.99),
                r.saves.size(), percentile(r.saves, 0.5), r.logins, r.failures, r.seconds);
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    EmulatorFixture emu;
    if (!emu.isRunning()) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(emu.error()));
        return 1;
    }
    const std::string read = ("_vti_product/_vti_detail_onepage.asp?" +
                              EmulatorFixture::query({{"STABLE", "XIMU"},
                                                      {"STRDATA", "id,ximu,diji,noth,jigex,"},
                                                      {"STOTHER", "QIYE_ID=1"},
                                                      {"STPAGE", "1"},
                                                      {"STPAGESIZE", "10"},
                                                      {"STORDER", "NOTH,ID"}}))
                                 .toStdString();
    std::vector<std::string> saves, cookies;
    // Each saver is a new member numbered 90 to 94 with its own firm; the session cookie is read
    // right after its login, so this order of login and session() matters.
    for (int s = 0; s < Savers; ++s) {
        const QString number = QStringLiteral("9%1").arg(s);
        const qint64 firm = emu.addMember(number, QStringLiteral("pw"), QStringLiteral("负载公司"));
        emu.login(number, QStringLiteral("pw"));
        cookies.push_back(emu.session().toStdString());
        saves.push_back(
            ("_vti_product/_vti_add.asp?" +
             EmulatorFixture::query({{"stable", "ximu"},
                                     {"stother", QStringLiteral("id=0 and qiye_id=%1").arg(firm)},
                                     {"XIMU", "负载商品"},
                                     {"NOTH", "True"}}))
                .toStdString());
    }
    const std::string login = ("_vti_login/_vti_login2.asp?" +
                               EmulatorFixture::query({{"USER_NO", EmulatorFixture::DemoNumber},
                                                       {"USER_PASS", "wrong password"},
                                                       {"SOFT_VER", "3.0"}}))
                                  .toStdString();

    std::printf("%d clients on loopback: %d readers x %d reads, %d savers x %d saves, "
                "%d login clients\n",
                Clients, Readers, ReadsPerReader, Savers, SavesPerSaver, Loginers);
    // The calm phase runs first and the storm second, against the same emulator and the same data.
    const PhaseResult calm = runPhase(emu.port(), read, saves, cookies, login, false);
    print("without a login storm", calm);
    const PhaseResult storm = runPhase(emu.port(), read, saves, cookies, login, true);
    print("during a login storm", storm);
    // A ratio of read p99s; when the calm phase gave no reads its p99 is 0 and the ratio is not
    // finite.
    const double ratio = percentile(storm.reads, 0.99) / percentile(calm.reads, 0.99);
    std::printf("read p99 during the storm / without: %.2f (goal <= 3)\n", ratio);
    return 0;
}
