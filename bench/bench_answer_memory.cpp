// The client's memory when a server sends an answer far beyond any real one:
// a hostile server on loopback streams 400 MB (once with its size announced,
// once without), the transfer control fetches it, and the process's resident
// memory is read from /proc/self/status before, at its peak and afterwards.
// The server writes the filler as the socket drains, so it holds well under
// a megabyte itself; the peak is the client's.
#include "httptestserver.h"
#include "base/transfercontrol.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {
// A field of /proc/self/status ("VmRSS", "VmHWM") in MB.
double statusMb(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Resets the peak (VmHWM) to the current resident size.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    constexpr qint64 kAnswer = qint64(400) * 1024 * 1024;
    HttpTestServer server([](const HttpTestRequest &request) {
        HttpTestResponse r;
        if (request.path() == "/small") {
            r.body = "start_pos<table><tr><td>1</td></tr></table>";
            return r;
        }
        r.floodBytes = kAnswer;
        if (request.path() == "/declared")
            r.headers.append({"Content-Length", QByteArray::number(kAnswer)});
        return r;
    });
    TransferControl &control = TransferControl::instance();
    control.setAccessType(1);
    control.setTimeout(120000);
    control.get(server.baseUrl() + "small"); // worker thread and network stack up
    std::printf("answer bound: %lld bytes\n", static_cast<long long>(control.kMaxAnswerBytes));
    const double start = statusMb("VmRSS");
    std::printf("RSS after a small answer: %.1f MB\n", start);
    for (const char *page : {"declared", "undeclared"}) {
        resetPeak();
        const TransferResult result = control.get(server.baseUrl() + page);
        std::printf("400 MB answer, size %s: %s (%s); peak RSS %.1f MB, RSS after %.1f MB "
                    "(%.2fx the RSS after a small answer)\n",
                    page, result.ok ? "accepted" : "failed", qPrintable(result.error),
                    statusMb("VmHWM"), statusMb("VmRSS"), statusMb("VmRSS") / start);
    }
    control.shutdown();
    return 0;
}
