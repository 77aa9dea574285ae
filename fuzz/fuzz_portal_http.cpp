// The emulator's HTTP front: any bytes sent on a real loopback connection, cut
// into pieces as the network may hand them over, framed into requests (head,
// then the body its length announces) within small limits. Each request handed
// out keeps within the limits, answers go out, and once the connection is gone
// no body room stays reserved.
#include "answer.h"
#include "httpconnection.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstddef>
#include <cstdint>
#include <memory>

#include <sys/socket.h>

namespace {
struct Harness {
    int argc = 1;
    char name[17] = "fuzz_portal_http";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTcpServer server;
    Harness() {
        if (!server.listen(QHostAddress::LocalHost, 0)) __builtin_trap();
    }
};

Harness &harness() {
    static Harness h;
    return h;
}

bool isToken(const QByteArray &s) {
    static const QByteArray extra("!#$%&'*+-.^_`|~");
    if (s.isEmpty()) return false;
    for (const char c : s) {
        const bool token = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || extra.contains(c);
        if (!token) return false;
    }
    return true;
}

void pump() {
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    Harness &h = harness();
    // The first byte picks the cut lengths and whether answers come at once or later.
    const unsigned seed = data[0];
    const bool answerLater = seed & 0x80u;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    HttpLimits limits;
    limits.maxRequestLine = 200;
    limits.maxHeaderBytes = 300;
    limits.maxBodyBytes = 500;
    limits.maxBodiesInFlight = 800;

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, h.server.serverPort());
    if (!client.waitForConnected(5000) || !h.server.waitForNewConnection(5000)) __builtin_trap();
    QTcpSocket *accepted = h.server.nextPendingConnection();
    if (!accepted) __builtin_trap();

    qsizetype inFlight = 0;
    bool closed = false;
    auto *connection = new HttpConnection(
        accepted, limits, inFlight,
        [&](HttpConnection *c, const RawRequest &request) {
            if (!isToken(request.method)) __builtin_trap();
            if (request.body.size() > limits.maxBodyBytes) __builtin_trap();
            if (inFlight > limits.maxBodiesInFlight) __builtin_trap();
            PortalResponse answer;
            answer.contentType = "text/plain";
            answer.body = "ok";
            if (answerLater)
                QMetaObject::invokeMethod(
                    c, [c, answer] { c->respond(answer); }, Qt::QueuedConnection);
            else
                c->respond(answer);
        },
        [](const QByteArray &, const QByteArray &, int status, const QString &) {
            if (status < 400 || status > 599) __builtin_trap();
        });
    QObject::connect(connection, &HttpConnection::closed, [&closed] { closed = true; });

    qsizetype at = 0;
    for (unsigned k = 0; at < bytes.size() && !closed; ++k) {
        const qsizetype len = qsizetype(1) << ((seed >> (k % 5)) & 7u); // 1 to 128 bytes
        client.write(bytes.mid(at, len));
        client.flush();
        at += len;
        pump();
        (void)client.readAll();
    }
    pump();
    (void)client.readAll();

    // A reset rather than a close: no socket lingers once the run is over.
    const struct linger reset = {1, 0};
    ::setsockopt(int(client.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    client.abort();
    for (int i = 0; i < 50 && !closed; ++i)
        pump();
    delete connection;
    if (inFlight != 0) __builtin_trap();
    return 0;
}
