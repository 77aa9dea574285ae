#include "portalhttpserver.h"

#include "portalservice.h"

#include <QPointer>
#include <QTcpSocket>

PortalHttpServer::PortalHttpServer(PortalService &service, const HttpLimits &limits,
                                   QObject *parent)
    : QObject(parent), service_(service), limits_(limits) {
    server_.setMaxPendingConnections(64);
    connect(&server_, &QTcpServer::newConnection, this, &PortalHttpServer::acceptAll);
    // Out of descriptors: stop accepting for a moment instead of spinning.
    connect(&server_, &QTcpServer::acceptError, this, [this] {
        server_.pauseAccepting();
        QTimer::singleShot(200, this, [this] { server_.resumeAccepting(); });
    });
    sweeper_.setInterval(qBound(20, limits_.idleTimeoutMs / 4, 1000));
    connect(&sweeper_, &QTimer::timeout, this, &PortalHttpServer::sweep);
}

PortalHttpServer::~PortalHttpServer() {
    server_.close();
    const QList<HttpConnection *> open = connections_;
    connections_.clear();
    for (HttpConnection *c : open) {
        c->disconnect(this);
        delete c;
    }
}

quint16 PortalHttpServer::listen(const QHostAddress &address, quint16 port) {
    if (!server_.listen(address, port)) return 0;
    sweeper_.start();
    return server_.serverPort();
}

void PortalHttpServer::acceptAll() {
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        if (connections_.size() >= limits_.maxConnections) {
            // Full: the connection idle longest gives way; when every one is
            // being answered, the newcomer is turned away.
            HttpConnection *oldest = nullptr;
            for (HttpConnection *c : std::as_const(connections_)) {
                if (!c->answering() && (!oldest || c->idleMs() > oldest->idleMs())) oldest = c;
            }
            if (!oldest) {
                service_.logRefusal("-", "-", 503, QStringLiteral("too many connections"));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            oldest->closeNow();
        }
        auto *connection = new HttpConnection(
            socket, limits_, bodiesInFlight_,
            [this](HttpConnection *c, const RawRequest &raw) {
                QPointer<HttpConnection> target(c);
                QPointer<PortalHttpServer> self(this);
                service_.dispatch(raw, [target, self](const PortalResponse &r) {
                    if (!target) return;
                    target->respond(r);
                    if (self) self->keepAnswersInBudget();
                });
            },
            [this](const QByteArray &method, const QByteArray &path, int status,
                   const QString &reason) { service_.logRefusal(method, path, status, reason); },
            this);
        connect(connection, &HttpConnection::closed, this, &PortalHttpServer::drop);
        connections_.append(connection);
    }
}

void PortalHttpServer::drop(HttpConnection *connection) {
    connections_.removeOne(connection);
    connection->deleteLater();
}

void PortalHttpServer::sweep() {
    const QList<HttpConnection *> open = connections_;
    for (HttpConnection *c : open)
        c->closeIfStale();
    keepAnswersInBudget();
}

void PortalHttpServer::keepAnswersInBudget() {
    qint64 queued = 0;
    for (const HttpConnection *c : std::as_const(connections_))
        queued += c->queuedBytes();
    // A copy: offering a socket its bytes may find it gone and drop it.
    const QList<HttpConnection *> open = connections_;
    while (queued > limits_.maxQueuedAnswers) {
        // A client that takes its answer is never cut off for another's.
        HttpConnection *largest = nullptr;
        for (HttpConnection *c : open) {
            if (c->queuedBytes() > 0 && c->writeStalledMs() >= limits_.answerStallMs &&
                (!largest || c->queuedBytes() > largest->queuedBytes()))
                largest = c;
        }
        if (!largest) return;
        queued -= largest->queuedBytes();
        service_.logRefusal("-", "-", 503, QStringLiteral("answers left unread"));
        largest->closeNow();
    }
}
