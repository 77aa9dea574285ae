// Reads of records, the emulator as it routes them now against every read
// that misses the cache handed to the reader threads (the service's setting
// readsOnTheSpot = false), two emulators in one run on the same data:
//  1. an idle emulator answering small page reads that miss the cache: 2,000
//     sequential keep-alive requests per round, each a page no request of
//     the round asked before (a write between rounds drops the cache); per
//     round the p50 and p99 of each side, and their ratio old/new; the
//     figures are the medians over the rounds;
//  2. a cold goods search through the search index, 10,000 goods of 40,000
//     named with its term: per round a write, then 40 sequential keep-alive
//     searches, each a page no search of the round asked before; the p50 of
//     each side per round, and their ratio new/old; and how many searches
//     were stopped on the server's thread before they were read again;
//  3. a normal reader's latencies while six callers repeat the widest reads
//     (30 goods with 1 MB texts, a page and the field read of them): its p50
//     and p99 on each side, and the wide answers whole, busy or cut.
#include "emulatorfixture.h"
#include "loopbacksocket.h"
#include "pairedtiming.h"
#include "portalservice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int Goods = 20000;
constexpr int Firms = 100;
constexpr int Requests = 2000;
constexpr int Rounds = 18;
constexpr int WideRounds = 3;
constexpr int Hits = 10000;
constexpr int Searches = 40;
constexpr int SearchRounds = 9;
constexpr int WideSeconds = 6;

using Client = LoopbackHttpClient;

bool fill(const EmulatorFixture &emu) {
    return emu.exec(QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                        "?) INSERT INTO ximu (id, qiye_id, qiye, chye, ximu_no, ximu, jigex, zhko, "
                        "noth) SELECT 100000 + i, 1000 + i % ?, '企业' || (i % ?), '品牌' || (i % "
                        "25), 'NO-' || i, '普通商品' || i || '号', 10 + i % 50, '件', i % 7 != 0 "
                        "FROM n"),
                    {Goods - 1, Firms, Firms}) &&
           emu.exec(QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
               "29) INSERT INTO ximu (id, qiye_id, ximu, jish, noth) SELECT 300000 + i, "
               "1, '宽', printf('%.*c', 1048576, 'x'), 1 FROM n")) &&
           emu.exec(QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                        "?) INSERT INTO ximu (id, qiye_id, qiye, chye, ximu_no, ximu, jigex, zhko, "
                        "noth) SELECT 400000 + i, 1000 + i % ?, '企业' || (i % ?), '品牌' || (i % "
                        "25), 'NO-' || i, '精装图书' || i || '号', 10 + i % 50, '件', i % 7 != 0 "
                        "FROM n"),
                    {Hits - 1, Firms, Firms}) &&
           emu.exec(QStringLiteral("ANALYZE"));
}

std::string searchPage(int page) {
    return ("_vti_product/_vti_detail_onepage.asp?" +
            EmulatorFixture::query({{"STABLE", "XIMU"},
                                    {"STRDATA", "id,ximu_no,ximu,jigex,zhko,qiye,chye,qiye_id,"},
                                    {"STOTHER", "noth=true and ximu like '%精装图%'"},
                                    {"STPAGE", QString::number(page)},
                                    {"STPAGESIZE", "20"},
                                    {"STORDER", "NOTH,ID"}}))
        .toStdString();
}

std::string smallPage(int i) {
    return ("_vti_product/_vti_detail_onepage.asp?" +
            EmulatorFixture::query({{"STABLE", "XIMU"},
                                    {"STRDATA", "id,ximu_no,ximu,jigex,zhko,qiye,chye,noth,"},
                                    {"STOTHER", QStringLiteral("QIYE_ID=%1").arg(1000 + i % Firms)},
                                    {"STPAGE", QString::number(1 + i / Firms)},
                                    {"STPAGESIZE", "10"},
                                    {"STORDER", "NOTH,ID"}}))
        .toStdString();
}

int statusOf(const std::string &answer) {
    return answer.size() > 12 ? std::atoi(answer.substr(9, 3).c_str()) : 0;
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

struct Percentiles {
    double p50 = 0;
    double p99 = 0;
    bool ok = true;
};

// One round of cold small reads on one emulator: latencies in ms.
Percentiles coldRound(const EmulatorFixture &emu, int round) {
    // Another connection's commit: the emulator's cache is dropped.
    // (a write that changes nothing would not count as one).
    if (!emu.exec(QStringLiteral("UPDATE ximu SET jigex = jigex + 1 WHERE id = 100000 + ?"),
                  {round}))
        std::fprintf(stderr, "the write between rounds failed\n");
    Client client(emu.port());
    std::vector<double> ms;
    ms.reserve(Requests);
    Percentiles out;
    for (int i = 0; i < Requests; ++i) {
        const std::string target = smallPage(i);
        QElapsedTimer t;
        t.start();
        const std::string answer = client.get(target);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (statusOf(answer) != 200 || answer.find("start_pos") == std::string::npos)
            out.ok = false;
    }
    out.p50 = percentile(ms, 0.5);
    out.p99 = percentile(ms, 0.99);
    return out;
}

// One round of cold searches on one emulator: the p50 in ms, 0 when an
// answer failed.
double searchRound(const EmulatorFixture &emu, int round) {
    if (!emu.exec(QStringLiteral("UPDATE ximu SET jigex = jigex + 1 WHERE id = 100000 + ?"),
                  {round}))
        std::fprintf(stderr, "the write between rounds failed\n");
    Client client(emu.port());
    std::vector<double> ms;
    for (int i = 0; i < Searches; ++i) {
        QElapsedTimer t;
        t.start();
        const std::string answer = client.get(searchPage(1 + i * 7));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (statusOf(answer) != 200 || answer.find("start_pos") == std::string::npos) return 0;
    }
    return percentile(ms, 0.5);
}

struct WideFigures {
    std::vector<double> normalMs;
    int whole = 0;
    int busy = 0;
    int cut = 0;
    int normalFailed = 0;
};

// Six wide readers and a normal one on one emulator for WideSeconds.
void wideRound(const EmulatorFixture &emu, WideFigures &out) {
    const std::string field =
        ("_vti_product/_vti_detail_field_s.asp?" +
         EmulatorFixture::query(
             {{"STABLE", "XIMU"}, {"STRDATA", "id,jish,"}, {"STOTHER", "ximu='宽'"}}))
            .toStdString();
    const std::string page =
        ("_vti_product/_vti_detail_onepage.asp?" + EmulatorFixture::query({{"STABLE", "XIMU"},
                                                                           {"STRDATA", "id,jish,"},
                                                                           {"STOTHER", "ximu='宽'"},
                                                                           {"STPAGE", "1"},
                                                                           {"STPAGESIZE", "30"}}))
            .toStdString();
    const std::string normal =
        ("_vti_product/_vti_detail_field_s.asp?" +
         EmulatorFixture::query(
             {{"STABLE", "XIMU"}, {"STRDATA", "id,ximu,"}, {"STOTHER", "QIYE_ID=1007"}}))
            .toStdString();
    std::atomic<bool> stop{false};
    std::atomic<int> whole{0}, busy{0}, cut{0};
    std::vector<std::thread> wide;
    for (int w = 0; w < 6; ++w) {
        wide.emplace_back([&, w] {
            auto client = std::make_unique<Client>(emu.port());
            while (!stop) {
                const std::string answer = client->get(w % 2 ? field : page);
                const int status = statusOf(answer);
                if (status == 200)
                    ++whole;
                else if (status == 503)
                    ++busy;
                else {
                    ++cut;
                    client = std::make_unique<Client>(emu.port());
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QElapsedTimer running;
    running.start();
    Client client(emu.port());
    int i = 0;
    while (running.elapsed() < WideSeconds * 1000) {
        // A write now and then: the normal read misses the cache as often.
        if (++i % 10 == 0)
            emu.exec(QStringLiteral("UPDATE ximu SET jigex = jigex + 1 WHERE id = 100007"));
        QElapsedTimer t;
        t.start();
        const std::string answer = client.get(normal);
        out.normalMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (statusOf(answer) != 200) out.normalFailed++;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop = true;
    for (std::thread &t : wide)
        t.join();
    out.whole += whole;
    out.busy += busy;
    out.cut += cut;
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    PortalEmulator::Options threaded;
    threaded.seed = true;
    threaded.readsOnTheSpot = false;
    PortalEmulator::Options spot;
    spot.seed = true;
    EmulatorFixture oldEmu(threaded);
    EmulatorFixture newEmu(spot);
    if (!oldEmu.isRunning() || !newEmu.isRunning() || !fill(oldEmu) || !fill(newEmu)) {
        std::fprintf(stderr, "emulator: %s %s\n", qPrintable(oldEmu.error()),
                     qPrintable(newEmu.error()));
        return 1;
    }

    // 1. Cold small reads, the sides in turns (which goes first alternates).
    coldRound(oldEmu, -1);
    coldRound(newEmu, -1);
    std::vector<double> oldP50, oldP99, newP50, newP99, ratioP50, ratioP99;
    bool ok = true;
    for (int r = 0; r < Rounds; ++r) {
        Percentiles o, n;
        if (r % 2 == 0) {
            o = coldRound(oldEmu, r);
            n = coldRound(newEmu, r);
        } else {
            n = coldRound(newEmu, r);
            o = coldRound(oldEmu, r);
        }
        ok = ok && o.ok && n.ok;
        oldP50.push_back(o.p50), oldP99.push_back(o.p99);
        newP50.push_back(n.p50), newP99.push_back(n.p99);
        ratioP50.push_back(o.p50 / n.p50), ratioP99.push_back(o.p99 / n.p99);
    }
    std::printf("reads handed to the reader threads: old %llu, new %llu\n",
                static_cast<unsigned long long>(oldEmu.emulator()->service().readsHandedOver()),
                static_cast<unsigned long long>(newEmu.emulator()->service().readsHandedOver()));
    std::printf("cold small page read (%d sequential keep-alive requests x %d rounds, each a page "
                "not asked before in its round):\n",
                Requests, Rounds);
    std::printf("  p50: all to reader threads %.3f ms, on the spot %.3f ms: old/new %.2fx\n",
                medianOf(oldP50), medianOf(newP50), medianOf(ratioP50));
    std::printf("  p99: all to reader threads %.3f ms, on the spot %.3f ms: old/new %.2fx%s\n",
                medianOf(oldP99), medianOf(newP99), medianOf(ratioP99),
                ok ? "" : "  SOME ANSWERS FAILED");

    // 2. Cold searches through the index, the sides in turns.
    const quint64 stoppedBefore = newEmu.emulator()->service().readsStoppedHere();
    searchRound(oldEmu, -1);
    searchRound(newEmu, -1);
    std::vector<double> oldSearch, newSearch, searchRatio;
    for (int r = 0; r < SearchRounds; ++r) {
        double o = 0, n = 0;
        if (r % 2 == 0) {
            o = searchRound(oldEmu, 100 + r);
            n = searchRound(newEmu, 100 + r);
        } else {
            n = searchRound(newEmu, 100 + r);
            o = searchRound(oldEmu, 100 + r);
        }
        ok = ok && o > 0 && n > 0;
        oldSearch.push_back(o), newSearch.push_back(n), searchRatio.push_back(n / o);
    }
    const double searchGoal = medianOf(searchRatio);
    std::printf("cold search through the index (%d of %d goods, %d pages x %d rounds, each not "
                "asked before in its round):\n  p50: all to reader threads %.2f ms, on the spot "
                "%.2f ms: new/old %.2fx (goal <= 1.1x: %s)%s\n",
                Hits, Goods + Hits + 30, Searches, SearchRounds, medianOf(oldSearch),
                medianOf(newSearch), searchGoal, searchGoal <= 1.1 ? "met" : "NOT met",
                ok ? "" : "  SOME ANSWERS FAILED");
    std::printf("  searches stopped on the server's thread and read again: %llu of %d\n",
                static_cast<unsigned long long>(newEmu.emulator()->service().readsStoppedHere() -
                                                stoppedBefore),
                Searches * (SearchRounds + 1));
    std::printf("  cold small page read p50 new/old %.2fx (goal <= 0.7x: %s)\n",
                1 / medianOf(ratioP50), 1 / medianOf(ratioP50) <= 0.7 ? "met" : "NOT met");

    // 3. A normal reader beside six wide readers.
    WideFigures oldWide, newWide;
    for (int r = 0; r < WideRounds; ++r) {
        if (r % 2 == 0) {
            wideRound(oldEmu, oldWide);
            wideRound(newEmu, newWide);
        } else {
            wideRound(newEmu, newWide);
            wideRound(oldEmu, oldWide);
        }
    }
    auto print = [](const char *what, const WideFigures &f) {
        std::printf("  %s: normal reader p50 %.1f ms, p99 %.1f ms (%zu reads, %d failed); wide "
                    "answers %d whole, %d busy, %d cut\n",
                    what, percentile(f.normalMs, 0.5), percentile(f.normalMs, 0.99),
                    f.normalMs.size(), f.normalFailed, f.whole, f.busy, f.cut);
    };
    std::printf("normal reader beside six wide readers (%d rounds of %d s each side):\n",
                WideRounds, WideSeconds);
    print("all to reader threads", oldWide);
    print("on the spot         ", newWide);
    std::printf("  normal reader p99 old/new %.2fx (goal: new under 500 ms: %s)\n",
                percentile(oldWide.normalMs, 0.99) / percentile(newWide.normalMs, 0.99),
                percentile(newWide.normalMs, 0.99) < 500 ? "met" : "NOT met");
    return ok && oldWide.cut == 0 && newWide.cut == 0 ? 0 : 1;
}
