#include "httpconnection.h"

#include "peersocket.h"

#include <charconv>

namespace {
// What a head is read in at a time: the bytes of a body that come behind
// the head are then mostly taken as the body's, counted once.
constexpr qint64 HeadRead = 16 * 1024;
constexpr int DrainMs = 1000;
// A body up to this size is copied behind the head rather than written on
// its own.
constexpr qsizetype SmallBody = 64 * 1024;

const char *reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        break;
    }
    return "Status";
}

void appendNumber(QByteArray &out, qint64 value) {
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

} // namespace

HttpConnection::HttpConnection(PeerSocket *socket, const HttpLimits &limits,
                               qsizetype &requestBytesInFlight, Handler handler, Refusal refusal,
                               Now now, QObject *parent)
    : QObject(parent), socket_(socket), limits_(limits),
      requestBytesInFlight_(requestBytesInFlight), handler_(std::move(handler)),
      refusal_(std::move(refusal)), framer_(limits), now_(std::move(now)) {
    socket_->setParent(this);
    lastActivity_ = requestStarted_ = bodyWindow_ = lastWritten_ = now_();
    connect(socket_, &PeerSocket::readyRead, this, &HttpConnection::readSome);
    connect(socket_, &PeerSocket::bytesWritten, this, [this] {
        lastActivity_ = lastWritten_ = now_();
        if (!holds_.isEmpty() && socket_->bytesToWrite() == 0) holds_.clear();
        if (state_ == State::Draining) finishDraining();
        // Answers taken: a request held back behind them is read next (not
        // from within the write, which may run while the server is looking
        // over its connections).
        if (state_ == State::Reading && !framer_.readingBody() && !writeQueueFull() &&
            (framer_.holdsBytes() || socket_->bytesAvailable() > 0 || socket_->peerFinished()))
            QMetaObject::invokeMethod(this, &HttpConnection::readSome, Qt::QueuedConnection);
    });
    connect(socket_, &PeerSocket::readFinished, this, &HttpConnection::endOfInput);
    connect(socket_, &PeerSocket::failed, this, &HttpConnection::closeNow);
}

HttpConnection::~HttpConnection() {
    releaseInFlight();
}

void HttpConnection::releaseInFlight() {
    requestBytesInFlight_ -= reserved_;
    reserved_ = 0;
}

void HttpConnection::closeNow() {
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    releaseInFlight();
    framer_.clear();
    socket_->abort();
    holds_.clear();
    emit closed(this);
}

qint64 HttpConnection::queuedBytes() const {
    return socket_->bytesToWrite();
}

qint64 HttpConnection::writeStalledMs() {
    // Bytes the client took while this thread was busy elsewhere show only
    // when the socket is offered more: what it takes now counts as taken.
    if (socket_->bytesToWrite() > 0 && socket_->flush()) lastWritten_ = now_();
    return since(lastWritten_);
}

bool HttpConnection::writeQueueFull() const {
    return socket_->bytesToWrite() > limits_.maxQueuedWrite;
}

bool HttpConnection::reserveInFlight(qsizetype bytes) {
    if (requestBytesInFlight_ + bytes > limits_.maxRequestBytesInFlight) {
        releaseInFlight();
        refuse(503, QStringLiteral("too many requests in flight"));
        return false;
    }
    reserved_ += bytes;
    requestBytesInFlight_ += bytes;
    return true;
}

bool HttpConnection::closeIfStale() {
    if (state_ == State::Closed || state_ == State::Answering) return false;
    const bool idle = idleMs() > limits_.idleTimeoutMs;
    // Once the last answer is out and our side shut, the client has a short
    // while to close; while it is still taking the answer, it is judged as
    // any reader is (idle time, unread answers).
    const bool draining = state_ == State::Draining && halfClosed_ &&
                          (idleMs() > DrainMs || since(requestStarted_) > 2 * DrainMs);
    const qint64 elapsed = since(requestStarted_);
    const bool arriving = state_ == State::Reading && framer_.inRequest();
    // A head is small and sent at once; one still arriving after the head's
    // time holds a slot for nothing.
    const bool slowHead = arriving && !framer_.readingBody() && elapsed > limits_.headTimeoutMs;
    const bool slow = arriving && elapsed > limits_.requestTimeoutMs;
    // A body trickling in below the least rate holds its connection and its
    // share of the bodies in flight for nothing. The rate is judged on each
    // stretch on its own, so a fast start buys no pause afterwards.
    bool trickling = false;
    if (state_ == State::Reading && framer_.readingBody() &&
        since(bodyWindow_) >= limits_.bodyWindowMs) {
        const qsizetype body = framer_.request().body.size();
        const qsizetype got = body - windowStartBody_;
        const qsizetype rest = framer_.bodyLength() - windowStartBody_;
        const qsizetype least =
            qMin(rest, limits_.minBodyBytesPerSecond * since(bodyWindow_) / 1000);
        trickling = got < least;
        windowStartBody_ = body;
        bodyWindow_ = now_();
    }
    if (!idle && !draining && !slowHead && !slow && !trickling) return false;
    // A request dropped half-way is a refusal of its own in the log.
    if (trickling || slowHead || slow)
        refusal_(framer_.request().method, framer_.request().path, 408,
                 trickling  ? QStringLiteral("body arrives too slowly")
                 : slowHead ? QStringLiteral("head took too long")
                            : QStringLiteral("request took too long"));
    closeNow();
    return true;
}

void HttpConnection::refuse(int status, const QString &reason) {
    refusal_(framer_.request().method, framer_.request().path, status, reason);
    answerAndClose(status, reason);
}

void HttpConnection::answerAndClose(int status, const QString &reason) {
    if (leaving()) return;
    // The framer's refusal closes the connection after its answer.
    framer_.refuse(status, reason);
    state_ = State::Answering;
    respond(Answer::httpError(status, reason));
}

HttpConnection::Standing HttpConnection::standing(int graceMs) const {
    if (leaving()) return Standing::Leaving;
    // Something ran for a request received whole: its answer is owed.
    if (state_ == State::Answering || socket_->bytesToWrite() > 0) return Standing::Received;
    if (framer_.inRequest())
        return since(requestStarted_) >= graceMs ? Standing::Overdue : Standing::Arriving;
    if (idleMs() >= graceMs) return Standing::Quiet;
    return answeredAny_ ? Standing::Fresh : Standing::New;
}

qint64 HttpConnection::arrivalRate() const {
    return requestBytes_ * 1000 / qMax<qint64>(1, since(requestStarted_));
}

bool HttpConnection::requestArriving() const {
    return socket_->bytesAvailable() > 0;
}

void HttpConnection::giveWay() {
    if (leaving()) return;
    // Between requests: closed as an idle connection is, once what was
    // written is out.
    if (answeredAny_ && !framer_.inRequest()) {
        startDraining();
        return;
    }
    turnAway();
}

void HttpConnection::turnAway() {
    if (leaving()) return;
    const QString reason = QStringLiteral("too many connections");
    const RawRequest &r = framer_.request();
    refusal_(r.method.isEmpty() ? QByteArray("-") : r.method,
             r.path.isEmpty() ? QByteArray("-") : r.path, 503, reason);
    answerAndClose(503, reason);
}

void HttpConnection::readSome() {
    while (state_ == State::Reading || state_ == State::Draining) {
        if (state_ == State::Draining) {
            // After a refusal, the rest of what the client sends is read and
            // dropped, so that it sees the answer rather than a reset.
            if (socket_->bytesAvailable() > 0) {
                socket_->skip(socket_->bytesAvailable());
                lastActivity_ = now_();
            }
            return;
        }
        // Answers the client has not taken yet: its next request waits.
        const bool body = framer_.readingBody();
        if (!body && writeQueueFull()) return;
        // Only what is there and what the framer takes: bytes of a later
        // request stay in the kernel, and a body's bytes, and those of a head
        // beyond the first few kilobytes, count against the bytes in flight
        // of all connections before they are held.
        const qint64 want = qMin<qint64>(qMin<qint64>(framer_.room(), socket_->bytesAvailable()),
                                         body ? framer_.room() : HeadRead);
        if (want > 0) {
            if (!body && !framer_.inRequest()) {
                requestStarted_ = now_();
                requestBytes_ = 0;
            }
            const qsizetype held = framer_.heldHeadBytes();
            const qsizetype counted =
                body ? want : qMax<qsizetype>(0, held + want - qMax(held, limits_.headAllowance));
            if (counted > 0 && !reserveInFlight(counted)) return;
            requestBytes_ +=
                framer_.fill(want, [this](char *to, qsizetype n) { return socket_->read(to, n); });
            lastActivity_ = now_();
        }
        switch (framer_.step()) {
        case HttpFramer::Step::More:
            if (socket_->peerFinished() && socket_->bytesAvailable() == 0) endOfInput();
            return;
        case HttpFramer::Step::Refused:
            return refuse(framer_.refusal().status, framer_.refusal().reason);
        case HttpFramer::Step::Head:
            if (!startBody()) return;
            break;
        case HttpFramer::Step::Request:
            startRequest();
            break;
        }
    }
}

bool HttpConnection::startBody() {
    // The body's room is taken as its bytes arrive, not as announced; those
    // that came along with the head count now (again, when they were counted
    // as the head's: a bound, not a tally).
    if (!reserveInFlight(framer_.request().body.size())) return false;
    if (framer_.expectsContinue() && framer_.bodyLength() > 0)
        socket_->write(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
    windowStartBody_ = 0;
    bodyWindow_ = now_();
    return true;
}

QString HttpConnection::peerAddress() const {
    // An IPv4 caller reads as "127.0.0.1", also on a dual-stack socket.
    const QHostAddress peer = socket_->peerAddress();
    bool v4 = false;
    const quint32 ip4 = peer.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4).toString() : peer.toString();
}

void HttpConnection::startRequest() {
    state_ = State::Answering;
    RawRequest request = framer_.request();
    request.client = peerAddress();
    handler_(this, request);
}

void HttpConnection::startDraining() {
    state_ = State::Draining;
    framer_.clear();
    requestStarted_ = now_();
    emit finishing(this);
    finishDraining();
}

void HttpConnection::endOfInput() {
    switch (state_) {
    case State::Reading:
        // Bytes still waiting are read first: they may hold whole requests.
        if (socket_->bytesAvailable() > 0) return readSome();
        // A request cut short by the end is dropped; what was answered
        // before still goes out.
        releaseInFlight();
        startDraining();
        return;
    case State::Draining:
        // Our side is shut once the answer is out; then nothing is left.
        if (halfClosed_) closeNow();
        return;
    case State::Answering:
        // Answered first; then the connection reads on and finds the end.
    case State::Closed:
        return;
    }
}

void HttpConnection::finishDraining() {
    // Once the answer is out, only our side is shut: what the client still
    // sends is read and dropped until it closes (or the drain time ends), so
    // that a close never turns into a reset that loses the answer.
    if (halfClosed_ || socket_->bytesToWrite() > 0) return;
    halfClosed_ = true;
    requestStarted_ = now_();
    socket_->shutdownWrite();
    readSome();
    // The client ended its side before: both are done.
    if (state_ == State::Draining && socket_->peerFinished()) closeNow();
}

void HttpConnection::respond(const PortalResponse &response) {
    if (state_ != State::Answering) return;
    const bool keepAlive = framer_.keepAlive();
    const bool headOnly = framer_.headOnly();
    answeredAny_ = true;
    releaseInFlight();
    framer_.next();
    // The head (and a small body) is written into the connection's own
    // buffer, which keeps its room from one answer to the next: the socket
    // copies what it is given anyway.
    QByteArray &out = out_;
    out.truncate(0);
    out += "HTTP/1.1 ";
    appendNumber(out, response.status);
    out += ' ';
    out += reasonPhrase(response.status);
    out += "\r\n";
    if (!response.contentType.isEmpty()) {
        out += "Content-Type: ";
        out += response.contentType;
        out += "\r\n";
    }
    out += "Content-Length: ";
    appendNumber(out, response.body.size());
    out += "\r\n";
    for (const QByteArray &h : response.headers) {
        out += h;
        out += "\r\n";
    }
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (headOnly) {
        socket_->write(out.constData(), out.size());
    } else if (response.body.size() <= SmallBody) {
        // Head and a small body in one write: one block for the socket to
        // send, one system call.
        out += response.body;
        socket_->write(out.constData(), out.size());
    } else {
        // A large body goes to the socket as it is (shared, not copied).
        socket_->write(out.constData(), out.size());
        socket_->write(response.body);
        if (response.hold) holds_.append(response.hold);
    }
    // A large answer's room is not kept.
    if (out.capacity() > 2 * SmallBody) out = QByteArray();
    lastActivity_ = lastWritten_ = now_();
    if (!keepAlive) {
        startDraining();
        return;
    }
    state_ = State::Reading;
    requestStarted_ = now_();
    requestBytes_ = framer_.heldHeadBytes();
    // A request that came in behind this one is read now, or the client's
    // end found; what arrives later announces itself.
    if (framer_.holdsBytes() || socket_->bytesAvailable() > 0 || socket_->peerFinished())
        QMetaObject::invokeMethod(this, &HttpConnection::readSome, Qt::QueuedConnection);
}
