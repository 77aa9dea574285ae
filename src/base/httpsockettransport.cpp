#include "base/httpsockettransport.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <cerrno>
#include <sys/socket.h>
#include <sys/types.h>

namespace {
// Bytes the socket holds at most: a server that sends faster than the answer
// is taken does not fill the memory.
constexpr qint64 kSocketBufferBytes = 1024 * 1024;

// What the system holds for a socket that has not been read: Waiting when a
// byte is there, Ended when the other side closed it, Nothing when neither.
enum class Pending { Nothing, Waiting, Ended, Unknown };

Pending peek(qintptr descriptor) {
    if (descriptor < 0) return Pending::Unknown;
    char byte = 0;
    for (;;) {
        const ssize_t n = ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) return Pending::Waiting;
        if (n == 0) return Pending::Ended;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? Pending::Nothing : Pending::Unknown;
    }
}
} // namespace

HttpSocketTransport::HttpSocketTransport() = default;

HttpSocketTransport::~HttpSocketTransport() {
    if (socket_) socket_->disconnect(this);
}

void HttpSocketTransport::open(const HttpRoute &route, Listener *listener) {
    listener_ = listener;
    secure_ = route.secure;
    if (secure_) {
        auto *ssl = new QSslSocket(this);
        connect(ssl, &QSslSocket::encrypted, this, &HttpSocketTransport::opened);
        // The TLS close comes as an alert before the TCP close; only then
        // may a body that the close ends be whole.
        connect(ssl, &QSslSocket::alertReceived, this,
                [this](QSsl::AlertLevel, QSsl::AlertType type, const QString &) {
                    if (type == QSsl::AlertType::CloseNotify) tlsClosed_ = true;
                });
        socket_ = ssl;
    } else {
        socket_ = new QTcpSocket(this);
        connect(socket_, &QTcpSocket::connected, this, &HttpSocketTransport::opened);
    }
    socket_->setReadBufferSize(kSocketBufferBytes);
    connect(socket_, &QTcpSocket::readyRead, this, [this] {
        if (!over_) listener_->transportReadable();
    });
    connect(socket_, &QTcpSocket::disconnected, this, &HttpSocketTransport::closed);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            closed();
        else
            ended(End::Failed, socket_->errorString());
    });
    if (route.viaHttpProxy()) {
        socket_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        socket_->connectToHost(route.proxy.hostName(), route.proxy.port());
    } else {
        socket_->setProxy(route.proxy);
        if (secure_)
            static_cast<QSslSocket *>(socket_)->connectToHostEncrypted(route.host, route.port);
        else
            socket_->connectToHost(route.host, route.port);
    }
}

void HttpSocketTransport::opened() {
    if (over_) return;
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    listener_->transportOpened();
}

void HttpSocketTransport::write(const QByteArray &bytes) {
    socket_->write(bytes);
    // Out now rather than on the next turn of the event loop: the request
    // leaves right after the connection was found quiet.
    socket_->flush();
}

qint64 HttpSocketTransport::bytesAvailable() const {
    return socket_ ? socket_->bytesAvailable() : 0;
}

qint64 HttpSocketTransport::read(char *into, qint64 max) {
    return socket_ ? socket_->read(into, max) : 0;
}

bool HttpSocketTransport::quiet() {
    if (over_ || !socket_ || socket_->state() != QAbstractSocket::ConnectedState) return false;
    if (socket_->bytesAvailable() > 0) return false;
    // Over TLS any byte counts, a late TLS record too: the connection is
    // simply not used again.
    if (secure_ && static_cast<QSslSocket *>(socket_)->encryptedBytesAvailable() > 0) return false;
    return peek(socket_->socketDescriptor()) == Pending::Nothing;
}

void HttpSocketTransport::abort() {
    if (over_) return;
    over_ = true;
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

void HttpSocketTransport::closed() {
    ended(secure_ && !tlsClosed_ ? End::ClosedWithoutTlsClose : End::Closed, QString());
}

void HttpSocketTransport::ended(End end, const QString &error) {
    if (over_) return;
    over_ = true;
    socket_->disconnect(this);
    listener_->transportEnded(end, error);
}
