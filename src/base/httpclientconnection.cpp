#include "base/httpclientconnection.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace {
// Bytes read from the socket at a time, and held by it at most: a server
// that sends faster than the answer is taken does not fill the memory.
constexpr qint64 kPieceBytes = 256 * 1024;
constexpr qint64 kSocketBufferBytes = 1024 * 1024;
} // namespace

bool HttpRoute::viaHttpProxy() const {
    return !secure && (proxy.type() == QNetworkProxy::HttpProxy ||
                       proxy.type() == QNetworkProxy::HttpCachingProxy);
}

QString HttpRoute::key() const {
    return QStringLiteral("%1://%2:%3 %4 %5:%6 %7")
        .arg(secure ? QStringLiteral("https") : QStringLiteral("http"), host.toLower())
        .arg(port)
        .arg(int(proxy.type()))
        .arg(proxy.hostName())
        .arg(proxy.port())
        .arg(proxy.user());
}

HttpClientConnection::HttpClientConnection(const HttpRoute &route, QObject *parent)
    : QObject(parent), route_(route) {}

HttpClientConnection::~HttpClientConnection() {
    if (socket_) socket_->disconnect(this);
}

bool HttpClientConnection::usable() const {
    return !over_ && open_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void HttpClientConnection::send(const QByteArray &request, Client *client) {
    client_ = client;
    if (idle_) idle_->stop();
    if (open_) {
        socket_->write(request);
        return;
    }
    pending_ = request;
    if (socket_) return;
    if (route_.secure) {
        auto *ssl = new QSslSocket(this);
        connect(ssl, &QSslSocket::encrypted, this, &HttpClientConnection::opened);
        socket_ = ssl;
    } else {
        socket_ = new QTcpSocket(this);
        connect(socket_, &QTcpSocket::connected, this, &HttpClientConnection::opened);
    }
    socket_->setReadBufferSize(kSocketBufferBytes);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpClientConnection::readAvailable);
    connect(socket_, &QTcpSocket::disconnected, this, [this] { ended(QString()); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        ended(error == QAbstractSocket::RemoteHostClosedError ? QString() : socket_->errorString());
    });
    if (route_.viaHttpProxy()) {
        socket_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        socket_->connectToHost(route_.proxy.hostName(), route_.proxy.port());
    } else {
        socket_->setProxy(route_.proxy);
        if (route_.secure)
            static_cast<QSslSocket *>(socket_)->connectToHostEncrypted(route_.host, route_.port);
        else
            socket_->connectToHost(route_.host, route_.port);
    }
}

void HttpClientConnection::opened() {
    if (over_) return;
    open_ = true;
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!pending_.isEmpty()) socket_->write(std::exchange(pending_, QByteArray()));
}

void HttpClientConnection::park() {
    client_ = nullptr;
    ++answers_;
    if (!idle_) {
        idle_ = new QTimer(this);
        idle_->setSingleShot(true);
        connect(idle_, &QTimer::timeout, this, [this] {
            abort();
            emit dropped();
        });
    }
    idle_->start(kIdleMs);
    // Bytes already there belong to no request.
    if (socket_->bytesAvailable() > 0) readAvailable();
}

void HttpClientConnection::abort() {
    if (over_) return;
    over_ = true;
    client_ = nullptr;
    if (idle_) idle_->stop();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

void HttpClientConnection::readAvailable() {
    while (!over_ && socket_->bytesAvailable() > 0) {
        if (!client_) {
            abort();
            emit dropped();
            return;
        }
        piece_.resize(kPieceBytes);
        const qint64 got = socket_->read(piece_.data(), kPieceBytes);
        if (got <= 0) break;
        client_->connectionData(QByteArrayView(piece_.constData(), got));
    }
}

void HttpClientConnection::ended(const QString &error) {
    if (over_) return;
    // What came before the end is read first.
    readAvailable();
    if (over_) return;
    over_ = true;
    if (idle_) idle_->stop();
    socket_->disconnect(this);
    if (Client *client = std::exchange(client_, nullptr))
        client->connectionEnded(error);
    else
        emit dropped();
}
