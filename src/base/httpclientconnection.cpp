/*
 * Drives one transport through a series of requests. send holds a request until the transport
 * opens, bytes read are handed to the current client in pieces of up to 256 KiB, and the
 * transport's end goes to that client. Between requests park detaches the client and starts an
 * idle timer; bytes or an end arriving with no client, or the timer running out, abort the
 * connection and emit dropped.
 */
#include "base/httpclientconnection.h"

#include <QTimer>

#include <utility>

namespace {
// Bytes read from the transport at a time.
constexpr qint64 kPieceBytes = 256 * 1024;
} // namespace

HttpClientConnection::HttpClientConnection(const HttpRoute &route,
                                           std::unique_ptr<HttpTransport> transport,
                                           QObject *parent)
    : QObject(parent), route_(route), transport_(std::move(transport)) {}

HttpClientConnection::~HttpClientConnection() {
    // Once over_ is set the transport was already aborted or ended, so it is not aborted twice.
    if (!over_) transport_->abort();
}

bool HttpClientConnection::quiet() {
    return usable() && !client_ && transport_->quiet();
}

void HttpClientConnection::send(const QByteArray &request, Client *client) {
    client_ = client;
    if (idle_) idle_->stop();
    if (open_) {
        transport_->write(request);
        return;
    }
    // Until the transport reports it is open the request waits here, and open is started only
    // once.
    pending_ = request;
    if (opening_) return;
    opening_ = true;
    transport_->open(route_, this);
}

void HttpClientConnection::transportOpened() {
    if (over_) return;
    open_ = true;
    if (!pending_.isEmpty()) transport_->write(std::exchange(pending_, QByteArray()));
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
    if (transport_->bytesAvailable() > 0) transportReadable();
}

void HttpClientConnection::abort() {
    if (over_) return;
    over_ = true;
    client_ = nullptr;
    if (idle_) idle_->stop();
    transport_->abort();
}

void HttpClientConnection::transportReadable() {
    while (!over_ && transport_->bytesAvailable() > 0) {
        // With no client the bytes answer no request, so the connection cannot be reused.
        if (!client_) {
            abort();
            emit dropped();
            return;
        }
        piece_.resize(kPieceBytes);
        const qint64 got = transport_->read(piece_.data(), kPieceBytes);
        if (got <= 0) break;
        client_->connectionData(QByteArrayView(piece_.constData(), got));
    }
}

void HttpClientConnection::transportEnded(HttpTransport::End end, const QString &error) {
    if (over_) return;
    // What came before the end is read first.
    transportReadable();
    if (over_) return;
    over_ = true;
    if (idle_) idle_->stop();
    // client_ is cleared before the call, so it is already null while the client handles the end.
    if (Client *client = std::exchange(client_, nullptr))
        client->connectionEnded(end, error);
    else
        emit dropped();
}
