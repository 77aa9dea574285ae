#include "portalhttpserver.h"

#include "peersocket.h"
#include "portalservice.h"

#include <QPointer>
#include <algorithm>
#include <tuple>

PortalHttpServer::PortalHttpServer(PortalService &service, const HttpLimits &limits,
                                   QObject *parent)
    : QObject(parent), service_(service), limits_(limits) {
    // A burst of connections waits in the kernel's queue for its turn
    // rather than having its first packets dropped.
    server_.setListenBacklogSize(qBound(64, limits_.maxConnections, 4096));
    server_.take = [this](qintptr descriptor) { accept(descriptor); };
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

namespace {
// The keys of a caller's address and network: the /24 of an IPv4 address
// (also when it reaches a dual-stack socket), the /64 of an IPv6 one.
std::pair<QByteArray, QByteArray> holderKeys(const QHostAddress &peer) {
    bool v4 = false;
    const quint32 ip4 = peer.toIPv4Address(&v4);
    if (v4) {
        QByteArray key(5, '4');
        for (int i = 0; i < 4; ++i)
            key[1 + i] = char(ip4 >> (24 - 8 * i));
        return {key, key.first(4)};
    }
    const Q_IPV6ADDR ip6 = peer.toIPv6Address();
    const QByteArray key = '6' + QByteArray(reinterpret_cast<const char *>(ip6.c), 16);
    return {key, key.first(9)};
}

// Descriptors kept for the store's files and connections, the log, thread
// wake-ups and the listening socket (a few dozen are in use).
constexpr qint64 Kept = 256;
} // namespace

int PortalHttpServer::connectionsFor(qint64 descriptors) {
    // Of those not kept, a fifth (and 256) for connections closing.
    return int(std::clamp<qint64>((descriptors - Kept - 256) * 4 / 5, 1, qint64(1) << 20));
}

int PortalHttpServer::closingFor(qint64 descriptors, int held) {
    return int(std::clamp<qint64>(descriptors - Kept - held, 256, qint64(1) << 20));
}

void PortalHttpServer::accept(qintptr descriptor) {
    auto *socket = new PeerSocket(descriptor);
    const QHostAddress peer = socket->peerAddress();
    auto *connection = new HttpConnection(
        socket, limits_, requestBytesInFlight_,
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
        &HttpConnection::Clock::now, this);
    connect(connection, &HttpConnection::closed, this, &PortalHttpServer::drop);
    connect(connection, &HttpConnection::finishing, this, &PortalHttpServer::release);
    connections_.append(connection);
    admit(connection, peer);
}

void PortalHttpServer::admit(HttpConnection *connection, const QHostAddress &peer) {
    const auto [address, network] = holderKeys(peer);
    const auto a = byAddress_.find(address);
    const auto n = byNetwork_.find(network);
    const int onAddress = a == byAddress_.end() ? 0 : a->second;
    const int onNetwork = n == byNetwork_.end() ? 0 : n->second;
    const bool addressFull = onAddress >= limits_.maxConnectionsPerAddress;
    const bool networkFull = onNetwork >= limits_.maxConnectionsPerNetwork;
    if (addressFull || networkFull || held_ >= limits_.maxConnections) {
        HttpConnection *giver =
            giverFor(address, network, onAddress, onNetwork, addressFull, networkFull);
        // Those closing after a refusal keep a descriptor each for a moment:
        // beyond their bound, a connection is closed without an answer.
        const bool canAnswer = leaving() < limits_.maxConnectionsClosing;
        if (!giver) {
            if (canAnswer) {
                connection->turnAway();
            } else {
                service_.logRefusal("-", "-", 503, QStringLiteral("too many connections"));
                connection->closeNow();
            }
            return;
        }
        release(giver);
        if (canAnswer) {
            giver->giveWay();
        } else {
            service_.logRefusal("-", "-", 503, QStringLiteral("too many connections"));
            giver->closeNow();
        }
    }
    hold(connection, address, network);
}

HttpConnection *PortalHttpServer::giverFor(const QByteArray &address, const QByteArray &network,
                                           int onAddress, int onNetwork, bool addressFull,
                                           bool networkFull) const {
    Newcomer newcomer;
    // The newcomer's own address and network, were it let in.
    if (const auto a = byAddress_.find(address); a != byAddress_.end())
        newcomer.address = &a->second;
    if (const auto n = byNetwork_.find(network); n != byNetwork_.end())
        newcomer.network = &n->second;
    newcomer.onAddress = onAddress;
    newcomer.onNetwork = onNetwork;
    newcomer.addressFull = addressFull;
    newcomer.networkFull = networkFull;
    return giverAmong(connections_, newcomer,
                      qMin(limits_.connectionGraceMs, limits_.idleTimeoutMs / 2));
}

HttpConnection *PortalHttpServer::giverAmong(const QList<HttpConnection *> &connections,
                                             const Newcomer &newcomer, int graceMs) {
    HttpConnection *best = nullptr;
    std::tuple<int, int, int, qint64> bestKey;
    for (HttpConnection *c : connections) {
        if (!c->slot.byAddress) continue;
        const bool sameAddress = newcomer.address && c->slot.byAddress == newcomer.address;
        const bool sameNetwork = newcomer.network && c->slot.byNetwork == newcomer.network;
        if (newcomer.addressFull && !sameAddress) continue;
        if (newcomer.networkFull && !sameNetwork) continue;
        // Another's connection gives way only when its holder is bigger than
        // the newcomer's would be; an address makes room among its own.
        if (!sameAddress) {
            const int theirs = sameNetwork ? *c->slot.byAddress : *c->slot.byNetwork;
            const int mine = sameNetwork ? newcomer.onAddress + 1 : newcomer.onNetwork + 1;
            if (theirs <= mine) continue;
        }
        // A request received whole is never cut: something ran for it, and
        // its answer is owed. Nothing has run for one still arriving, so past
        // a short grace it may be cut, the slowest first, after the quiet
        // connections (a close costs them nothing) and before one opened a
        // moment ago, which has its chance to send its first request (if it
        // goes, it is answered busy). One answered a moment ago keeps its
        // slot: its client may be sending its next request, which the close
        // would drop unanswered (and, were it the newcomer's own, the client
        // would only trade one connection for another); so does a request
        // begun a moment ago.
        int rank = 0;
        qint64 within = 0;
        switch (c->standing(graceMs)) {
        case HttpConnection::Standing::Quiet:
            rank = 3;
            within = c->idleMs(); // idle longest first
            break;
        case HttpConnection::Standing::Overdue:
            rank = 2;
            within = -c->arrivalRate(); // slowest first
            break;
        case HttpConnection::Standing::New:
            rank = 1;
            within = c->idleMs(); // opened longest ago first
            break;
        case HttpConnection::Standing::Fresh:
        case HttpConnection::Standing::Arriving:
        case HttpConnection::Standing::Received:
        case HttpConnection::Standing::Leaving:
            continue;
        }
        // The biggest holder first, within it by the order above.
        const std::tuple<int, int, int, qint64> key{*c->slot.byNetwork, *c->slot.byAddress, rank,
                                                    within};
        if (best && key <= bestKey) continue;
        // Bytes waiting in the kernel: a request arrives right now.
        if (c->requestArriving()) continue;
        best = c;
        bestKey = key;
    }
    return best;
}

void PortalHttpServer::hold(HttpConnection *connection, const QByteArray &address,
                            const QByteArray &network) {
    HttpConnection::Slot &slot = connection->slot;
    slot.address = address;
    slot.network = network;
    slot.byAddress = &++byAddress_[address];
    slot.byNetwork = &++byNetwork_[network];
    ++held_;
}

void PortalHttpServer::release(HttpConnection *connection) {
    HttpConnection::Slot &slot = connection->slot;
    if (!slot.byAddress) return;
    // Counts that fall to nothing go: no connection points at them.
    if (--*slot.byAddress == 0) byAddress_.erase(slot.address);
    if (--*slot.byNetwork == 0) byNetwork_.erase(slot.network);
    slot = HttpConnection::Slot();
    --held_;
}

void PortalHttpServer::drop(HttpConnection *connection) {
    release(connection);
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
