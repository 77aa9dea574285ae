/*
 * Runs a small scripted HTTP/1.1 server, plain or TLS, on a loopback port in a thread of its own.
 * HttpTestServerCore lives on that thread. It accepts connections and buffers each one until a
 * whole request (head plus Content-Length body) is in. It then records the request with the owner
 * under the owner's mutex, asks the handler for an HttpTestResponse, and writes it in the form
 * that response asks for: delayed, trickled, flooded, raw, with surplus bytes or closing. The
 * owner starts and stops the core with blocking queued calls and hands recorded requests and
 * surplus times to the test thread.
 */
#include "httptestserver.h"

#include <chrono>
#include <memory>

#include <QHash>
#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

// The target before the first '?', or all of it when there is none.
QByteArray HttpTestRequest::path() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray HttpTestRequest::query() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

// Splits on '&' and returns the first value whose name matches ignoring case, still encoded. A
// pair without '=' never matches, and an absent name gives an empty array, the same as an empty
// value. Example: param("a=1&B=2", "b") gives "2".
QByteArray HttpTestRequest::param(const QByteArray &pairs, const QByteArray &name) {
    for (const QByteArray &pair : pairs.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq >= 0 && pair.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return pair.mid(eq + 1);
    }
    return QByteArray();
}

// The first header of that name, ignoring case; any repeats after it are ignored.
QByteArray HttpTestRequest::header(const QByteArray &name) const {
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return QByteArray();
}

// Lives on the server thread.
class HttpTestServerCore : public QObject {
public:
    explicit HttpTestServerCore(HttpTestServer *owner) : owner_(owner) {}

    quint16 listen() {
        if (owner_->tls_) {
            // Connections come once their handshake is over.
            auto *tls = new QSslServer(this);
            tls->setSslConfiguration(*owner_->tls_);
            server_ = tls;
        } else {
            server_ = new QTcpServer(this);
        }
        // Port 0 lets the system pick a free port, which serverPort() then reports.
        server_->listen(QHostAddress::LocalHost, 0);
        // Drains every pending connection and numbers each one from 1 in accept order, storing the
        // number on the socket so requests can say which connection carried them. Bytes already
        // waiting are read at once, because readyRead does not fire again for data that arrived
        // before the connect.
        const auto accept = [this] {
            while (QTcpSocket *socket = server_->nextPendingConnection()) {
                socket->setParent(this);
                socket->setProperty(kConnectionProperty, ++connections_);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                if (socket->bytesAvailable() > 0) read(socket);
            }
        };
        // Connected to both signals; the drain loop makes any second call find nothing left.
        connect(server_, &QTcpServer::newConnection, this, accept);
        connect(server_, &QTcpServer::pendingConnectionAvailable, this, accept);
        return server_->serverPort();
    }

    // Deleting the server stops new connections. Sockets are cut from the core's slots before
    // deletion, so closing them cannot re-enter read().
    void stop() {
        delete server_;
        server_ = nullptr;
        const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
        for (QTcpSocket *s : sockets)
            s->disconnect(this);
        qDeleteAll(sockets);
        buffers_.clear();
    }

private:
    // Called on each arrival. The request is parsed only once the blank line ending the head is in
    // and the buffer holds Content-Length more bytes; otherwise it waits for more. Example: a head
    // ending at offset 100 with Content-Length 20 needs 124 bytes.
    void read(QTcpSocket *socket) {
        QByteArray &buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        HttpTestRequest request;
        // Only the method and target come from the request line. Header lines are split at their
        // first colon, and lines without one are skipped.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon < 0) continue;
            request.headers.append(
                {lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
            if (request.headers.last().first.compare("content-length", Qt::CaseInsensitive) == 0)
                length = request.headers.last().second.toLongLong();
        }
        if (buffer.size() < headEnd + 4 + length) return;
        request.body = buffer.mid(headEnd + 4, length);
        request.connection = socket->property(kConnectionProperty).toInt();
        buffers_.remove(socket);
        // Recorded before the handler runs, so a test sees the request even when it is never
        // answered.
        owner_->record(request);
        HttpTestResponse response = owner_->handler_(request);
        // A request that came after surplus bytes on its connection gets
        // them taken for its answer by the client, which looked before they
        // came or missed them: answered, and the connection closed, so that
        // the answers after it are not taken for each other.
        if (socket->property(kSurplusProperty).toBool()) {
            socket->setProperty(kSurplusProperty, false);
            response.keepAlive = false;
            response.surplus.clear();
        }
        // NeverAnswer leaves the socket open and silent. CloseConnection aborts it at once,
        // discarding anything queued.
        if (response.kind == HttpTestResponse::NeverAnswer) return;
        if (response.kind == HttpTestResponse::CloseConnection) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        // The socket may be gone by the time a delayed answer runs; the QPointer turns that case
        // into a no-op.
        QPointer<QTcpSocket> guard(socket);
        auto answer = [this, guard, response] {
            if (!guard) return;
            // Raw bytes are written as given. keepAlive leaves the connection open; otherwise
            // tlsClose picks between a plain TCP half-close and a TLS disconnect, the latter
            // optionally after closeAfterMs.
            if (!response.raw.isEmpty()) {
                guard->write(response.raw);
                if (response.keepAlive) return;
                if (!response.tlsClose)
                    closeWithoutTls(guard);
                else if (response.closeAfterMs > 0)
                    QTimer::singleShot(response.closeAfterMs, guard, [guard] {
                        if (guard) guard->disconnectFromHost();
                    });
                else
                    guard->disconnectFromHost();
                return;
            }
            // The status line uses a fixed reason phrase, and Content-Type is always text/html.
            // The handler's headers follow the fixed ones.
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
            out += "Content-Type: text/html\r\nConnection: ";
            out += response.keepAlive ? "keep-alive\r\n" : "close\r\n";
            for (const auto &h : response.headers)
                out += h.first + ": " + h.second + "\r\n";
            // A flood answer has no Content-Length: its body ends when the server closes after
            // floodBytes bytes.
            if (response.floodBytes > 0) {
                guard->write(out + "\r\n");
                flood(guard, response.floodBytes);
                return;
            }
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
            // The full Content-Length goes out first, then the body trickles after it.
            if (response.trickleMs > 0) {
                guard->write(out);
                trickle(guard, response.body, response.trickleMs);
                return;
            }
            out += response.body;
            guard->write(out);
            if (!response.keepAlive) guard->disconnectFromHost();
            // Surplus is scheduled only for a plain answer, after the whole answer has been
            // written.
            if (!response.surplus.isEmpty()) surplus(guard, response);
        };
        // The timer is parented to the socket, so a socket deleted in the meantime drops the
        // delayed answer.
        if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, socket, answer);
        else
            answer();
    }

    // The answer is out whole, then the TCP connection closes (the side
    // that writes): over TLS without the TLS close.
    static void closeWithoutTls(QTcpSocket *socket) {
        // Flushes for up to about 10 s (1000 turns of 10 ms) until the plaintext queue and, under
        // TLS, the encrypted queue are empty. It then shuts down the write side of the descriptor,
        // so the peer sees EOF without a TLS close.
        auto *ssl = qobject_cast<QSslSocket *>(socket);
        for (int turn = 0; turn < 1000; ++turn) {
            socket->flush();
            if (socket->bytesToWrite() == 0 && (!ssl || ssl->encryptedBytesToWrite() == 0)) break;
            socket->waitForBytesWritten(10);
        }
        ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    }

    // Writes the response's surplus bytes its delay after the answer (the
    // milliseconds by a timer, the rest waited out on this thread), unless
    // the next request came first.
    void surplus(QPointer<QTcpSocket> socket, const HttpTestResponse &response) {
        // Example: surplusAfterUs 2500 fires a 2 ms precise timer and then sleeps 500 µs on the
        // server thread.
        const QByteArray bytes = response.surplus;
        const int us = response.surplusAfterUs;
        HttpTestServer *owner = owner_;
        QTimer::singleShot(us / 1000, Qt::PreciseTimer, socket, [socket, bytes, us, owner] {
            if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
            QThread::usleep(us % 1000);
            // Not once the next request is here: bytes that follow a request
            // are its answer for any client.
            char byte = 0;
            // The peek looks at the kernel's queue without consuming it, catching a request that
            // Qt has not read yet.
            if (socket->bytesAvailable() > 0 ||
                ::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0)
                return;
            // Out at once, not held back until the answer is acknowledged
            // (which the next request would do).
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            socket->write(bytes);
            socket->flush();
            // Marks the connection, so the next request on it is answered and then closed (see
            // read()).
            socket->setProperty(kSurplusProperty, true);
            QMutexLocker lock(&owner->mutex_);
            // Appended under the owner's mutex, because surplusTimes() reads the list from the
            // test thread.
            owner->surplusTimes_.append(std::chrono::steady_clock::now());
        });
    }

    // Writes `total` filler bytes, a chunk whenever the socket's queue runs low.
    static void flood(QPointer<QTcpSocket> socket, qint64 total) {
        // Shared, so each bytesWritten call continues the same count. It is set to -1 after the
        // last chunk, so later calls neither write nor disconnect again.
        auto left = std::make_shared<qint64>(total);
        auto fill = [socket, left] {
            constexpr qint64 chunk = 256 * 1024;
            if (!socket) return;
            static const QByteArray filler(chunk, 'x');
            // Keeps under 512 KiB queued. With 300 KiB left and an empty queue, one call writes
            // 256 KiB and then the last 44 KiB.
            while (*left > 0 && socket->bytesToWrite() < 2 * chunk) {
                const qint64 n = qMin(*left, chunk);
                socket->write(filler.constData(), n);
                *left -= n;
            }
            if (*left == 0) {
                *left = -1;
                socket->disconnectFromHost();
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, fill);
        fill();
    }

    // Writes the rest one byte at a time, each after `interval` ms.
    static void trickle(QPointer<QTcpSocket> socket, QByteArray rest, int interval) {
        // Each step writes one byte and reschedules with the remainder, and an empty remainder
        // closes the connection, so a body of n bytes takes about n intervals.
        if (!socket) return;
        if (rest.isEmpty()) {
            socket->disconnectFromHost();
            return;
        }
        // Parented to the socket, so pending steps die with it.
        QTimer::singleShot(interval, socket, [socket, rest, interval] {
            if (!socket) return;
            socket->write(rest.left(1));
            trickle(socket, rest.mid(1), interval);
        });
    }

    static constexpr char kConnectionProperty[] = "httpTestConnection";
    static constexpr char kSurplusProperty[] = "httpTestSurplus";

    HttpTestServer *owner_;
    QTcpServer *server_ = nullptr;
    // Counter for connection numbers, touched only on the server thread.
    int connections_ = 0;
    // Partial bytes per socket until a whole request is in; cleared on stop.
    QHash<QTcpSocket *, QByteArray> buffers_;
};

HttpTestServer::HttpTestServer(Handler handler) : handler_(std::move(handler)) {
    start();
}

HttpTestServer::HttpTestServer(Handler handler, const QSslConfiguration &tls)
    : handler_(std::move(handler)), tls_(std::make_unique<QSslConfiguration>(tls)) {
    start();
}

// The core is created here and moved to the new thread before it starts. listen() runs there
// through a blocking call, so the port is known when the constructor returns. The handler and
// record() are then called from the server thread.
void HttpTestServer::start() {
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("HttpTestServer"));
    core_ = new HttpTestServerCore(this);
    core_->moveToThread(thread_);
    thread_->start();
    HttpTestServerCore *core = core_;
    quint16 port = 0;
    QMetaObject::invokeMethod(
        core, [core, &port] { port = core->listen(); }, Qt::BlockingQueuedConnection);
    port_ = port;
}

// The core stops on its own thread, closing the listener and sockets, before the thread quits. The
// core and thread are then deleted from here once the thread has finished.
HttpTestServer::~HttpTestServer() {
    HttpTestServerCore *core = core_;
    QMetaObject::invokeMethod(
        core, [core] { core->stop(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete core_;
    delete thread_;
}

QString HttpTestServer::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2/").arg(tls_ ? "https" : "http").arg(port_);
}

QList<std::chrono::steady_clock::time_point> HttpTestServer::surplusTimes() const {
    QMutexLocker lock(&mutex_);
    return surplusTimes_;
}

QList<HttpTestRequest> HttpTestServer::requests() const {
    QMutexLocker lock(&mutex_);
    return requests_;
}

void HttpTestServer::clearRequests() {
    QMutexLocker lock(&mutex_);
    requests_.clear();
}

void HttpTestServer::record(const HttpTestRequest &request) {
    QMutexLocker lock(&mutex_);
    requests_.append(request);
}

// Encodes a body in HTTP chunked form: pieces of size bytes, each prefixed by its hex length,
// ending with the zero chunk. Example: 5 bytes at size 2 give chunks of 2, 2 and 1, then
// "0\r\n\r\n". An empty body gives the zero chunk alone, and size must be above 0 for the loop to
// end.
QByteArray HttpTestServer::chunked(const QByteArray &body, qsizetype size) {
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += size) {
        const QByteArray piece = body.mid(at, size);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}
