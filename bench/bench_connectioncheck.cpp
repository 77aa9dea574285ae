// The connection check as the handlers call it, against a portal on loopback:
// a check while an earlier answer stands (as the many checks of one click
// run) against a check that opens a connection every time. The first should
// cost a small fraction of the second.
#include "base/config.h"
#include "net/ras.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

namespace {
struct Portal {
    QTcpServer listening;
    Portal() {
        TestEnv::init();
        listening.listen(QHostAddress::LocalHost);
        Config::AccessType = 1;
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:%1/").arg(listening.serverPort());
    }
    // Connections the check opened are taken and closed, so the backlog
    // never fills.
    void drain() {
        while (QTcpSocket *s = listening.nextPendingConnection())
            delete s;
    }
};

void BM_CheckWithAnswerKept(benchmark::State &state) {
    Portal portal;
    CheckConnection();
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckConnection());
    portal.drain();
}
BENCHMARK(BM_CheckWithAnswerKept);

void BM_CheckOpeningAConnection(benchmark::State &state) {
    Portal portal;
    for (auto _ : state) {
        ForgetConnectionCheck();
        benchmark::DoNotOptimize(CheckConnection());
        state.PauseTiming();
        QCoreApplication::processEvents();
        portal.drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CheckOpeningAConnection)->Iterations(200);
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
