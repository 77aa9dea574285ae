#include "gateways/peerprotocol.h"

#include "base/gbk.h"
#include "base/session.h"
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {
QString hostText(const QHostAddress &address) {
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4).toString() : address.toString();
}
} // namespace

PeerProtocol::PeerProtocol(const PeerEndpoint &bind, QObject *parent)
    : QObject(parent), bind_(bind) {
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
    while (PeerTable.size() <= k)
        PeerTable.append(PeerEntry{});
}

PeerEntry PeerProtocol::peer(int k) const {
    return k >= 0 && k < PeerTable.size() ? PeerTable.at(k) : PeerEntry{};
}

void PeerProtocol::setPeer(int k, const PeerEntry &entry) {
    if (k < 0) return;
    ensureTable(k);
    PeerTable[k] = entry;
}

void PeerProtocol::setTarget(const PeerEntry &entry) {
    setPeer(Target, entry);
    // A host name is not matched: the address a connection comes from is
    // compared, and the portal keeps the address a member logged in from.
    const QHostAddress address(entry.ipurl.trimmed());
    if (address.isNull()) return;
    const QString host = hostText(address);
    members_.removeAll(host);
    members_.append(host);
    // From now on its texts do not draw on the strangers' share.
    shares_.remove(host);
    while (members_.size() > MaxMemberAddresses) {
        memberBudgets_.remove(members_.first());
        members_.removeFirst();
    }
}

bool PeerProtocol::isMemberAddress(const QString &host) const {
    return !host.isEmpty() && members_.contains(host);
}

bool PeerProtocol::isMember(int k) const {
    if (k == Target) return true;
    return k >= 0 && size_t(k) < elements_.size() && isMemberAddress(elements_[size_t(k)].address);
}

void PeerProtocol::startOver() {
    for (size_t k = FirstAccepted; k < elements_.size(); ++k)
        release(elements_[k]);
    elements_.resize(FirstAccepted);
    while (PeerTable.size() > FirstAccepted)
        PeerTable.removeLast();
    NextPeerIndex = FirstAccepted;
    refreshOnline();
}

void PeerProtocol::refreshOnline() {
    for (int k = 0; k < PeerTable.size(); ++k)
        PeerTable[k].online = k < elementCount() && state(k) == Connected;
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
    release(e);
    socket->setParent(this);
    socket->setObjectName(QStringLiteral("TcpPeer_%1").arg(k));
    socket->setReadBufferSize(ReadBufferBytes);
    e.socket = socket;
    e.established = socket->state() == QAbstractSocket::ConnectedState;
    e.heard = false;
    e.run.clear();
    e.lastData = -1;
    e.lastActive = clock_.elapsed();
    e.dropping = false;
    e.lastUse = ++useTick_;
    e.address = hostText(socket->peerAddress());
    e.budget = Budget{};
    // The timers go with the socket.
    e.runEnd = new QTimer(socket);
    e.runEnd->setSingleShot(true);
    connect(e.runEnd, &QTimer::timeout, this, [this, socket] {
        const int i = indexOf(socket);
        if (i >= 0) endRun(i);
    });
    e.silence = new QTimer(socket);
    e.silence->setSingleShot(true);
    e.silence->setInterval(SilentTimeoutMs);
    connect(e.silence, &QTimer::timeout, this, [this, socket] {
        const int i = indexOf(socket);
        if (i >= FirstAccepted && !elements_[size_t(i)].heard) dropAccepted(i);
    });
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        const int i = indexOf(socket);
        if (i >= 0) elements_[size_t(i)].established = true;
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { TcpPeer_DataArrival(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { TcpPeer_Error(socket); });
}

void PeerProtocol::release(Element &e) {
    if (!e.socket) return;
    e.socket->disconnect(this);
    if (e.runEnd) e.runEnd->stop();
    if (e.silence) e.silence->stop();
    e.socket->abort();
    e.socket->deleteLater();
    e.socket = nullptr;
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
    // What has arrived is a message all the same.
    endRun(k);
    if (size_t(k) >= elements_.size() || !elements_[size_t(k)].socket) return;
    QTcpSocket *socket = elements_[size_t(k)].socket;
    if (elements_[size_t(k)].silence) elements_[size_t(k)].silence->stop();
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
    // A member's element (its box holds the conversation) is taken only
    // when every closed one is a member's.
    int oldest = -1;
    for (size_t k = FirstAccepted; k < elements_.size(); ++k) {
        if (!closed(k)) continue;
        if (oldest < 0) {
            oldest = int(k);
            continue;
        }
        const bool member = isMember(int(k)), oldestMember = isMember(oldest);
        if (member != oldestMember ? !member
                                   : elements_[k].lastUse < elements_[size_t(oldest)].lastUse)
            oldest = int(k);
    }
    return oldest;
}

// The open accepted connection that gives way to a new one: a stranger's
// before a member's; of those, one of the address holding the most places
// (a flood from a few addresses cannot push out a peer with one connection);
// then one that never sent anything, the one waiting longest, else the one
// quiet longest.
int PeerProtocol::idlestAccepted() const {
    const auto open = [this](size_t k) {
        return elements_[k].socket &&
               elements_[k].socket->state() != QAbstractSocket::UnconnectedState;
    };
    QHash<QString, int> places;
    for (size_t k = FirstAccepted; k < elements_.size(); ++k)
        if (open(k)) ++places[elements_[k].address];
    int best = -1;
    bool bestMember = false;
    int bestPlaces = 0;
    for (size_t k = FirstAccepted; k < elements_.size(); ++k) {
        if (!open(k)) continue;
        const Element &e = elements_[k];
        const bool member = isMember(int(k));
        const int held = places.value(e.address);
        if (best >= 0) {
            const Element &b = elements_[size_t(best)];
            const bool before = member != bestMember ? !member
                                : held != bestPlaces ? held > bestPlaces
                                : e.heard != b.heard ? !e.heard
                                                     : e.lastActive < b.lastActive;
            if (!before) continue;
        }
        best = int(k);
        bestMember = member;
        bestPlaces = held;
    }
    return best;
}

void PeerProtocol::dropAccepted(int k) {
    closeElement(k);
    ensureTable(k);
    PeerTable[k].online = false;
    emit disconnected(k);
}

void PeerProtocol::TcpPeer_ConnectionRequest() {
    // Every pending connection is taken off the queue: one left there would
    // wake the listener again and again.
    while (QTcpSocket *socket = listener_->nextPendingConnection()) {
        if (openAccepted() >= MaxOpenPeers) {
            const int idlest = idlestAccepted();
            if (idlest >= 0) dropAccepted(idlest);
        }
        const int n = openAccepted() < MaxOpenPeers ? slotForAccepted() : -1;
        if (n < 0) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ensureTable(n);
        attach(n, socket);
        elements_[size_t(n)].silence->start();
        PeerEntry &entry = PeerTable[n];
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

namespace {
// A piece that is a control text on its own: "id@name,LINK" or "id@name,UNLINK".
bool isControlPiece(const QString &piece) {
    const qsizetype at = piece.indexOf(u'@');
    if (at < 0 || piece.indexOf(u',', at) < 0) return false;
    const QString content = PeerWire::parse(piece).content;
    return content == PeerWire::Link || content == PeerWire::Unlink;
}
} // namespace

void PeerProtocol::TcpPeer_DataArrival(QTcpSocket *socket) {
    const int k = indexOf(socket);
    if (k < 0) return;
    QByteArray bytes = socket->readAll();
    if (bytes.isEmpty()) return;
    Element &e = elements_[size_t(k)];
    const qint64 now = clock_.elapsed();
    const bool sameRun = e.lastData >= 0 && now - e.lastData < limits_.runGapMs;
    e.lastData = now;
    e.lastActive = now;
    e.heard = true;
    if (e.silence) e.silence->stop();
    // The rest of a run that went beyond the bound is read and dropped.
    if (e.dropping && sameRun) return;
    e.dropping = false;
    // "LINK" or "UNLINK" in a piece of its own ends the message before it
    // and is taken at once: the watchdog's "LINK" just before a text, or the
    // "UNLINK" of a window closed right after one, stays apart from it.
    if (bytes.size() < 512 && isControlPiece(Gbk::decode(bytes))) {
        endRun(k);
        deliver(k, bytes, false);
        return;
    }
    if (e.run.size() + bytes.size() > MaxTextBytes) {
        // Cut at the bound, at a character boundary: half a character would
        // decode as a wrong one.
        e.run += bytes;
        qsizetype cut = qsizetype(MaxTextBytes);
        while (cut > 0 && !Gbk::startsCharacter(e.run, cut))
            --cut;
        e.run.truncate(cut);
        e.dropping = true;
        if (e.runEnd) e.runEnd->stop();
        deliver(k, std::exchange(e.run, QByteArray()), true);
        return;
    }
    e.run += bytes;
    if (e.runEnd) e.runEnd->start(int(limits_.runGapMs));
}

void PeerProtocol::endRun(int k) {
    if (k < 0 || size_t(k) >= elements_.size()) return;
    Element &e = elements_[size_t(k)];
    if (e.runEnd) e.runEnd->stop();
    if (e.run.isEmpty()) return;
    deliver(k, std::exchange(e.run, QByteArray()), false);
}

bool PeerProtocol::Budget::roll(qint64 now, qint64 period) {
    if (start >= 0 && now - start < period) return false;
    *this = Budget{};
    start = now;
    return true;
}

bool PeerProtocol::admit(int k, qint64 size) {
    const qint64 now = clock_.elapsed();
    const qint64 period = limits_.periodMs;
    Element &e = elements_[size_t(k)];
    if (e.address.isEmpty() && e.socket) e.address = hostText(e.socket->peerAddress());
    const bool member = isMember(k);
    if (total_.roll(now, period)) {
        moreNoted_ = false;
        shares_.clear();
        shareUsed_ = 0;
    }
    e.budget.roll(now, period);
    // Members' addresses are few (MaxMemberAddresses) and never refused a
    // budget. Strangers' addresses whose period is over are forgotten; with
    // too many addresses in one period a new one gets nothing.
    QHash<QString, Budget> &budgets = member ? memberBudgets_ : addressBudgets_;
    if (!member && addressBudgets_.size() > 1024)
        addressBudgets_.removeIf(
            [now, period](const auto &item) { return now - item.value().start >= period; });
    auto at = budgets.find(e.address);
    if (at == budgets.end()) {
        if (!member && addressBudgets_.size() >= 4096) return false;
        at = budgets.insert(e.address, Budget{});
    }
    Budget &address = at.value();
    address.roll(now, period);
    const Limits &l = limits_;
    if (!e.budget.allows(l.connectionTexts, l.connectionBytes, size) ||
        !address.allows(l.addressTexts, l.addressBytes, size) ||
        (!member && !takeShare(e.address, size)))
        return false;
    e.budget.charge(size);
    address.charge(size);
    return true;
}

namespace {
qint64 saturatedProduct(qint64 a, qint64 b) {
    qint64 out = 0;
    return a < 0 || b < 0 ? 0 : __builtin_mul_overflow(a, b, &out) ? INT64_MAX : out;
}
} // namespace

bool PeerProtocol::takeShare(const QString &address, qint64 size) {
    // In units where the whole share is totalTexts x totalBytes: a text
    // costs totalBytes (one text of the count) or its bytes x totalTexts
    // (its part of the bytes), whichever is more. What the addresses use
    // together then stays within both bounds.
    const qint64 whole = saturatedProduct(limits_.totalTexts, limits_.totalBytes);
    const qint64 cost =
        std::max({qint64(1), limits_.totalBytes, saturatedProduct(size, limits_.totalTexts)});
    // An address that tried is heard from in the period, whether it got
    // anything or not: room is kept for it as for the others.
    qint64 &mine = shares_[address];
    if (cost > whole - shareUsed_) return false;
    const qint64 level = mine + cost;
    // After this text: what is used, and room for one address not heard from
    // yet to reach the same level.
    if (level > whole - shareUsed_ - cost) return false;
    qint64 need = shareUsed_ + cost + level;
    // The others below that level need room to come up to it. Most texts
    // are far from the bound: the sum is only worked out near it.
    if ((whole - need) / level < qint64(shares_.size()) - 1) {
        for (auto it = shares_.cbegin(); it != shares_.cend(); ++it) {
            if (it.key() == address || it.value() >= level) continue;
            if (level - it.value() > whole - need) return false;
            need += level - it.value();
        }
    }
    mine = level;
    shareUsed_ += cost;
    return true;
}

void PeerProtocol::noteDropped(int k, const PeerText &sender) {
    ++dropped_;
    const Element &e = elements_[size_t(k)];
    QHash<QString, Budget> &budgets = isMember(k) ? memberBudgets_ : addressBudgets_;
    auto at = budgets.find(e.address);
    // The address's budget exists (admit made it) unless the table was full:
    // such an address is told of with the others beyond the notes' bound.
    if (at != budgets.end() && at->notes > 0) return;
    if (at == budgets.end() || total_.notes >= limits_.totalNotes) {
        if (moreNoted_) return;
        moreNoted_ = true;
        emit moreTextsDropped(k);
        return;
    }
    ++at->notes;
    ++total_.notes;
    // A name is what the sender says it is: only its start goes into the note.
    constexpr qsizetype MaxWho = 32;
    const QString name = sender.senderName.left(MaxWho);
    emit textsDropped(k, sender.senderId, name.isEmpty() ? e.address : name);
}

void PeerProtocol::deliver(int k, const QByteArray &bytes, bool truncated) {
    if (bytes.isEmpty() && !truncated) return;
    elements_[size_t(k)].lastUse = ++useTick_;
    ensureTable(k);
    PeerText text;
    if (bytes.isEmpty()) {
        // The bound fell right at the start of the run: only the note is left.
        text.senderId = PeerTable[k].id;
        text.senderName = PeerTable[k].qiye;
    } else {
        text = PeerWire::parse(Gbk::decode(bytes));
    }
    // A text to show and store counts against the peer's share; control
    // texts keep the connection's state right and are never dropped.
    const bool control = text.content == PeerWire::Link || text.content == PeerWire::Unlink;
    if (!control && !admit(k, bytes.size())) {
        noteDropped(k, text);
        return;
    }
    if (!bytes.isEmpty()) {
        PeerTable[k].id = text.senderId;
        PeerTable[k].qiye = text.senderName;
    }
    text.truncated = truncated;
    if (text.content == PeerWire::Unlink) {
        closeElement(k);
        PeerTable[k].online = false;
    }
    emit textArrived(k, text);
}

void PeerProtocol::TcpPeer_Error(QTcpSocket *socket) {
    const int k = indexOf(socket);
    if (k < 0) return;
    // What arrived before the connection ended is a message all the same.
    if (socket->bytesAvailable() > 0) TcpPeer_DataArrival(socket);
    endRun(k);
    if (indexOf(socket) != k) return;
    ensureTable(k);
    PeerTable[k].online = false;
    if (elements_[size_t(k)].silence) elements_[size_t(k)].silence->stop();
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
