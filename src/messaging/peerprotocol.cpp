/*
 * Runs the message window's TCP side: a QTcpServer for element 1 and a vector of socket elements,
 * with element 0 for the outgoing call and elements from 2 up for accepted connections, each with
 * its own GBK stream decoder. attach is the one place a socket joins an element; it discards the
 * element's previous socket and routes readyRead and errorOccurred back here, where the element is
 * found again by socket pointer. Received text is decoded, parsed by PeerWire and written into the
 * shared peer table at the same index before any signal goes out, so ensureTable keeps table_ at
 * least as long as the element indices used.
 */
#include "peerprotocol.h"

#include "gbk.h"
#include "globals.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {
// An IPv4-mapped IPv6 peer address is written in dotted IPv4 form; any other address keeps Qt's
// text.
QString hostText(const QHostAddress &address) {
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4).toString() : address.toString();
}
} // namespace

PeerProtocol::PeerProtocol(QList<PeerEntry> &table, const PeerEndpoint &bind, QObject *parent)
    : QObject(parent), table_(table), bind_(bind) {
    // A lambda, so the member's id and name are read at each send, not once here.
    identity_ = [] { return Identity{Member::OwnFirmId, Member::OwnFirmName}; };
    ensureTable(Listener);
    elements_.resize(FirstAccepted);
    listener_ = new QTcpServer(this);
    listener_->setObjectName(QStringLiteral("TcpPeer_1"));
    connect(listener_, &QTcpServer::newConnection, this, &PeerProtocol::TcpPeer_ConnectionRequest);
    // Element 1 never gets a socket; state() and closeElement treat it through listener_.
    attach(Target, new QTcpSocket(this));
}

PeerProtocol::~PeerProtocol() = default;

void PeerProtocol::setIdentity(std::function<Identity()> identity) {
    identity_ = std::move(identity);
}

void PeerProtocol::ensureTable(int k) {
    while (table_.size() <= k)
        table_.append(PeerEntry{});
}

bool PeerProtocol::listen() {
    // A second call does not rebind.
    if (listener_->isListening()) return true;
    if (!listener_->listen(bind_.address, bind_.port)) {
        listenError_ = QStringLiteral("%1:%2: %3")
                           .arg(bind_.address.toString())
                           .arg(bind_.port)
                           .arg(listener_->errorString());
        return false;
    }
    listenError_.clear();
    return true;
}

void PeerProtocol::attach(int k, QTcpSocket *socket) {
    // Growing past the end leaves any skipped elements without a socket, which state() reports as
    // Closed.
    if (size_t(k) >= elements_.size()) elements_.resize(size_t(k) + 1);
    Element &e = elements_[size_t(k)];
    if (e.socket) {
        // Disconnected from this first so the aborted old socket cannot reach the handlers;
        // deleteLater because it may be in the middle of emitting.
        e.socket->disconnect(this);
        e.socket->abort();
        e.socket->deleteLater();
    }
    socket->setParent(this);
    socket->setObjectName(QStringLiteral("TcpPeer_%1").arg(k));
    e.socket = socket;
    // A fresh decoder, so half a character left from the old connection cannot prefix the new
    // one's text.
    e.decoder = std::make_unique<Gbk::StreamDecoder>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { TcpPeer_DataArrival(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { TcpPeer_Error(socket); });
}

int PeerProtocol::indexOf(const QTcpSocket *socket) const {
    for (size_t k = 0; k < elements_.size(); ++k)
        if (elements_[k].socket == socket) return int(k);
    return -1;
}

int PeerProtocol::state(int k) const {
    if (k == Listener) return listener_->isListening() ? Listening : Closed;
    if (k < 0 || size_t(k) >= elements_.size() || !elements_[size_t(k)].socket) return Closed;
    switch (elements_[size_t(k)].socket->state()) {
    case QAbstractSocket::UnconnectedState:
        return Closed;
    case QAbstractSocket::HostLookupState:
        return Resolving;
    case QAbstractSocket::ConnectingState:
        return Connecting;
    case QAbstractSocket::ConnectedState:
        return Connected;
    case QAbstractSocket::BoundState:
        return Open;
    case QAbstractSocket::ListeningState:
        return Listening;
    case QAbstractSocket::ClosingState:
        return Closing;
    }
    return Error;
}

void PeerProtocol::connectElement(int k, const QString &host, int port) {
    // The listener is never a peer slot; without a host there is nobody to call.
    if (k == Listener || k < 0 || size_t(k) >= elements_.size() || host.trimmed().isEmpty()) return;
    auto *socket = new QTcpSocket(this);
    // Outgoing connections start from our own address, so that the peer can
    // call back where we listen.
    if (bind_.address != QHostAddress(QHostAddress::Any) &&
        bind_.address != QHostAddress(QHostAddress::AnyIPv4) &&
        bind_.address != QHostAddress(QHostAddress::AnyIPv6))
        socket->bind(bind_.address, 0);
    attach(k, socket);
    socket->connectToHost(host.trimmed(), quint16(port));
}

bool PeerProtocol::sendText(int k, const QString &content) {
    // The state check also covers an index out of range and an element without a socket.
    if (state(k) != Connected) return false;
    QTcpSocket *socket = elements_[size_t(k)].socket;
    const Identity me = identity_();
    const QByteArray bytes = Gbk::encode(PeerWire::format(me.id, me.name, content));
    // Anything short of a complete write reports false.
    if (socket->write(bytes) != bytes.size()) return false;
    socket->flush();
    return true;
}

void PeerProtocol::closeElement(int k) {
    if (k == Listener) {
        listener_->close();
        return;
    }
    if (k < 0 || size_t(k) >= elements_.size() || !elements_[size_t(k)].socket) return;
    QTcpSocket *socket = elements_[size_t(k)].socket;
    socket->flush();
    socket->disconnectFromHost();
    // If the graceful close could not finish at once, abort drops pending data. The socket stays
    // attached to its element.
    if (socket->state() != QAbstractSocket::UnconnectedState) socket->abort();
}

void PeerProtocol::closeAll() {
    for (int k = 0; k < elementCount(); ++k) {
        // UNLINK goes out before the close so the peer can mark the element offline.
        if (state(k) == Connected) sendText(k, PeerWire::Unlink);
        closeElement(k);
    }
}

void PeerProtocol::TcpPeer_ConnectionRequest() {
    while (QTcpSocket *socket = listener_->nextPendingConnection()) {
        // Each accepted connection takes the next index. Indices are never reused, so elements_
        // only grows.
        const int n = NextPeerIndex;
        ensureTable(n);
        attach(n, socket);
        PeerEntry &entry = table_[n];
        // id and qiye stay as they were until the peer's first text fills them.
        entry.ipurl = hostText(socket->peerAddress());
        // A peer is called back where every copy listens, not on the port
        // its connection came from.
        entry.port = bind_.port;
        entry.online = false;
        NextPeerIndex = n + 1;
        emit accepted(n);
    }
}

void PeerProtocol::TcpPeer_DataArrival(QTcpSocket *socket) {
    const int k = indexOf(socket);
    // Signals from a socket already replaced on its element are ignored here.
    if (k < 0) return;
    // Everything that has arrived is one text; a character split across two
    // reads waits in the decoder for its second half.
    const QString s = elements_[size_t(k)].decoder->decode(socket->readAll());
    // Bytes holding only half a character produce no text and no signal.
    if (s.isEmpty()) return;
    const PeerText text = PeerWire::parse(s);
    ensureTable(k);
    table_[k].id = text.senderId;
    table_[k].qiye = text.senderName;
    // Closed and marked offline before textArrived, so receivers already see the closed state.
    if (text.content == PeerWire::Unlink) {
        closeElement(k);
        table_[k].online = false;
    }
    emit textArrived(k, text);
}

void PeerProtocol::TcpPeer_Error(QTcpSocket *socket) {
    const int k = indexOf(socket);
    if (k < 0) return;
    ensureTable(k);
    table_[k].online = false;
    // The peer closing its end is the normal end of a conversation.
    if (socket->error() == QAbstractSocket::RemoteHostClosedError) {
        emit disconnected(k);
        return;
    }
    const QString description = socket->errorString();
    closeElement(k);
    emit socketError(k, description);
}
