#include "httptestserver.h"

#include <memory>

#include <QHash>
#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

QByteArray HttpTestRequest::path() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray HttpTestRequest::query() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

QByteArray HttpTestRequest::param(const QByteArray &pairs, const QByteArray &name) {
    for (const QByteArray &pair : pairs.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq >= 0 && pair.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return pair.mid(eq + 1);
    }
    return QByteArray();
}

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
        server_->listen(QHostAddress::LocalHost, 0);
        const auto accept = [this] {
            while (QTcpSocket *socket = server_->nextPendingConnection()) {
                socket->setParent(this);
                socket->setProperty(kConnectionProperty, ++connections_);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                if (socket->bytesAvailable() > 0) read(socket);
            }
        };
        connect(server_, &QTcpServer::newConnection, this, accept);
        connect(server_, &QTcpServer::pendingConnectionAvailable, this, accept);
        return server_->serverPort();
    }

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
    void read(QTcpSocket *socket) {
        QByteArray &buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        HttpTestRequest request;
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
        owner_->record(request);
        const HttpTestResponse response = owner_->handler_(request);
        if (response.kind == HttpTestResponse::NeverAnswer) return;
        if (response.kind == HttpTestResponse::CloseConnection) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        QPointer<QTcpSocket> guard(socket);
        auto answer = [guard, response] {
            if (!guard) return;
            if (!response.raw.isEmpty()) {
                guard->write(response.raw);
                if (response.keepAlive) return;
                if (response.closeAfterMs > 0)
                    QTimer::singleShot(response.closeAfterMs, guard, [guard] {
                        if (guard) guard->disconnectFromHost();
                    });
                else
                    guard->disconnectFromHost();
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
            out += "Content-Type: text/html\r\nConnection: ";
            out += response.keepAlive ? "keep-alive\r\n" : "close\r\n";
            for (const auto &h : response.headers)
                out += h.first + ": " + h.second + "\r\n";
            if (response.floodBytes > 0) {
                guard->write(out + "\r\n");
                flood(guard, response.floodBytes);
                return;
            }
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
            if (response.trickleMs > 0) {
                guard->write(out);
                trickle(guard, response.body, response.trickleMs);
                return;
            }
            out += response.body;
            guard->write(out);
            if (!response.keepAlive) guard->disconnectFromHost();
        };
        if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, socket, answer);
        else
            answer();
    }

    // Writes `total` filler bytes, a chunk whenever the socket's queue runs low.
    static void flood(QPointer<QTcpSocket> socket, qint64 total) {
        auto left = std::make_shared<qint64>(total);
        auto fill = [socket, left] {
            constexpr qint64 chunk = 256 * 1024;
            if (!socket) return;
            static const QByteArray filler(chunk, 'x');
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
        if (!socket) return;
        if (rest.isEmpty()) {
            socket->disconnectFromHost();
            return;
        }
        QTimer::singleShot(interval, socket, [socket, rest, interval] {
            if (!socket) return;
            socket->write(rest.left(1));
            trickle(socket, rest.mid(1), interval);
        });
    }

    static constexpr char kConnectionProperty[] = "httpTestConnection";

    HttpTestServer *owner_;
    QTcpServer *server_ = nullptr;
    int connections_ = 0;
    QHash<QTcpSocket *, QByteArray> buffers_;
};

HttpTestServer::HttpTestServer(Handler handler) : handler_(std::move(handler)) {
    start();
}

HttpTestServer::HttpTestServer(Handler handler, const QSslConfiguration &tls)
    : handler_(std::move(handler)), tls_(std::make_unique<QSslConfiguration>(tls)) {
    start();
}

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

QByteArray HttpTestServer::chunked(const QByteArray &body, qsizetype size) {
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += size) {
        const QByteArray piece = body.mid(at, size);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}
