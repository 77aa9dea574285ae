#include "gateways/peerprotocol.h"

#include "base/gbk.h"
#include "base/session.h"
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace {
QString hostText(const QHostAddress &address) {
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4).toString() : address.toString();
}
} // namespace

PeerProtocol::PeerProtocol(QList<PeerEntry> &table, const PeerEndpoint &bind, QObject *parent)
    : QObject(parent), table_(table), bind_(bind) {
    identity_ = [] { return Identity{session().OwnFirmId, session().OwnFirmName}; };
    clock_.start();
    ensureTable(Listener);
    elements_.resize(FirstAccepted);
    listener_ = new QTcpServer(this);
    listener_->setObjectName(QStringLiteral("TcpPeer_1"));
    connect(listener_, &QTcpServer::newConnection, this, &PeerProtocol::TcpPeer_ConnectionRequest);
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
    if (size_t(k) >= elements_.size()) elements_.resize(size_t(k) + 1);
    Element &e = elements_[size_t(k)];
    if (e.socket) {
        e.socket->disconnect(this);
        e.socket->abort();
        e.socket->deleteLater();
    }
    socket->setParent(this);
    socket->setObjectName(QStringLiteral("TcpPeer_%1").arg(k));
    socket->setReadBufferSize(ReadBufferBytes);
    e.socket = socket;
    e.decoder = std::make_unique<Gbk::StreamDecoder>();
    e.established = socket->state() == QAbstractSocket::ConnectedState;
    e.heard = false;
    e.runBytes = 0;
    e.lastData = -1;
    e.dropping = false;
    e.lastUse = ++useTick_;
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        const int i = indexOf(socket);
        if (i >= 0) elements_[size_t(i)].established = true;
    });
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
    if (state(k) != Connected) return false;
    QTcpSocket *socket = elements_[size_t(k)].socket;
    const Identity me = identity_();
    const QByteArray bytes = Gbk::encode(PeerWire::format(me.id, me.name, content));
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
    if (socket->state() != QAbstractSocket::UnconnectedState) socket->abort();
}

void PeerProtocol::closeAll() {
    for (int k = 0; k < elementCount(); ++k) {
        if (state(k) == Connected) sendText(k, PeerWire::Unlink);
        closeElement(k);
    }
}

int PeerProtocol::openAccepted() const {
    int open = 0;
    for (size_t k = FirstAccepted; k < elements_.size(); ++k)
        if (elements_[k].socket &&
            elements_[k].socket->state() != QAbstractSocket::UnconnectedState)
            ++open;
    return open;
}

// The element for the next accepted connection: a closed one on which
// nothing was ever heard (its peer left without a word, nothing to keep),
// else a new one, else, with all elements taken, the closed one used longest
// ago.
int PeerProtocol::slotForAccepted() const {
    auto closed = [this](size_t k) {
        const Element &e = elements_[k];
        return !e.socket || e.socket->state() == QAbstractSocket::UnconnectedState;
    };
    for (size_t k = FirstAccepted; k < size_t(NextPeerIndex) && k < elements_.size(); ++k)
        if (closed(k) && !elements_[k].heard) return int(k);
    if (NextPeerIndex < FirstAccepted + MaxAcceptedElements) return NextPeerIndex;
    int oldest = -1;
    for (size_t k = FirstAccepted; k < elements_.size(); ++k)
        if (closed(k) && (oldest < 0 || elements_[k].lastUse < elements_[size_t(oldest)].lastUse))
            oldest = int(k);
    return oldest;
}

void PeerProtocol::TcpPeer_ConnectionRequest() {
    // Every pending connection is taken off the queue, also those refused:
    // one left there would wake the listener again and again.
    while (QTcpSocket *socket = listener_->nextPendingConnection()) {
        const int n = openAccepted() < MaxOpenPeers ? slotForAccepted() : -1;
        if (n < 0) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ensureTable(n);
        attach(n, socket);
        PeerEntry &entry = table_[n];
        if (n < NextPeerIndex) entry = PeerEntry{}; // a closed element taken again
        entry.ipurl = hostText(socket->peerAddress());
        // A peer is called back where every copy listens, not on the port
        // its connection came from.
        entry.port = bind_.port;
        entry.online = false;
        NextPeerIndex = std::max(NextPeerIndex, n + 1);
        emit accepted(n);
    }
}

void PeerProtocol::TcpPeer_DataArrival(QTcpSocket *socket) {
    const int k = indexOf(socket);
    if (k < 0) return;
    Element &e = elements_[size_t(k)];
    QByteArray bytes = socket->readAll();
    const qint64 now = clock_.elapsed();
    if (e.lastData < 0 || now - e.lastData >= TextRunGapMs) {
        e.runBytes = 0;
        e.dropping = false;
    }
    e.lastData = now;
    // The rest of a run that went beyond the bound is read and dropped.
    if (e.dropping) return;
    bool truncated = false;
    if (e.runBytes + bytes.size() > MaxTextBytes) {
        bytes.truncate(qsizetype(MaxTextBytes - e.runBytes));
        truncated = true;
        e.dropping = true;
    }
    e.runBytes += bytes.size();
    // Everything that has arrived is one text; a character split across two
    // reads waits in the decoder for its second half.
    const QString s = e.decoder->decode(bytes);
    // Half a character cut off at the bound must not join the next text.
    if (truncated) e.decoder = std::make_unique<Gbk::StreamDecoder>();
    if (s.isEmpty() && !truncated) return;
    e.heard = true;
    e.lastUse = ++useTick_;
    ensureTable(k);
    PeerText text;
    if (s.isEmpty()) {
        // The bound fell right after the previous read: only the note is left.
        text.senderId = table_[k].id;
        text.senderName = table_[k].qiye;
    } else {
        text = PeerWire::parse(s);
        table_[k].id = text.senderId;
        table_[k].qiye = text.senderName;
    }
    text.truncated = truncated;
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
    // A call nobody answers (a member logged in without its message window,
    // or out of reach) is not a fault of the window: the text goes by relay.
    if (!elements_[size_t(k)].established) {
        closeElement(k);
        emit connectFailed(k);
        return;
    }
    const QString description = socket->errorString();
    closeElement(k);
    emit socketError(k, description);
}
