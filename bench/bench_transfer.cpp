// The transfer control's GET against a bare QNetworkAccessManager GET of the
// same answer (what the transfer control used before it read HTTP itself),
// both from a local HTTP server on its own thread, connections kept alive.
// Answers of 1 KB, 1 MB (announced length, and chunked) and 50 MB, and 100
// GETs of 1 KB one after another on one kept connection. Printed as the
// medians of paired, interleaved runs and their ratio (transfer control ÷
// bare GET: below 1 is faster).
#include "bareget.h"
#include "base/transfercontrol.h"
#include "httptestserver.h"
#include "pairedtiming.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QUrl>

#include <cstdio>
#include <map>

namespace {
void print(const char *what, const PairedResult &r) {
    std::printf("%-40s %10.3f ms %10.3f ms %7.2fx\n", what, r.subjectMs, r.baselineMs, r.ratio);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::map<QByteArray, QByteArray> bodies;
    for (const auto &[name, size] : {std::pair<QByteArray, qsizetype>{"1k", 1024},
                                     {"1m", 1024 * 1024},
                                     {"50m", 50 * 1024 * 1024}}) {
        QByteArray body(size, 'x');
        for (qsizetype i = 0; i < size; i += 61)
            body[i] = char('a' + i % 26);
        bodies.emplace(name, body);
    }
    const QByteArray chunkedMb = HttpTestServer::chunked(bodies.at("1m"), 16 * 1024);
    HttpTestServer server([&bodies, &chunkedMb](const HttpTestRequest &request) {
        HttpTestResponse r;
        r.keepAlive = true;
        if (request.query() == "1m-chunked")
            r.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedMb;
        else
            r.body = bodies.at(request.query());
        return r;
    });
    TransferControl &control = TransferControl::instance();
    control.setAccessType(1);
    control.setTimeout(120000);
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    std::printf("%-40s %13s %13s %8s\n", "GET", "transfer", "bare QNAM", "ratio");
    qsizetype sink = 0;
    const auto pair = [&](const char *what, const QByteArray &query, int rounds, int gets) {
        const QString url = server.baseUrl() + "answer?" + QString::fromLatin1(query);
        const QUrl qurl(url);
        const PairedResult r = timePaired(
            Clock::Wall, rounds,
            [&] {
                for (int i = 0; i < gets; ++i)
                    sink += bareGet(nam, qurl).size();
            },
            [&] {
                for (int i = 0; i < gets; ++i) {
                    const TransferResult result = control.get(url);
                    if (!result.ok) qFatal("%s", qPrintable(result.error));
                    sink += result.body.size();
                }
            });
        print(what, r);
    };
    pair("1 KB", "1k", 201, 1);
    pair("1 MB", "1m", 41, 1);
    pair("1 MB chunked (16 KB chunks)", "1m-chunked", 41, 1);
    pair("50 MB", "50m", 7, 1);
    pair("100 GETs of 1 KB, one kept connection", "1k", 21, 100);
    if (sink == 0) std::printf("(nothing read)\n");
    control.shutdown();
    return 0;
}
