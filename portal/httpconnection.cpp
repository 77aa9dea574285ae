#include "httpconnection.h"

#include <charconv>

#include <QHostAddress>

#include <QTcpSocket>
#include <sys/socket.h>

namespace {
constexpr qint64 SocketReadBuffer = 64 * 1024;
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

HttpConnection::HttpConnection(QTcpSocket *socket, const HttpLimits &limits,
                               qsizetype &bodiesInFlight, Handler handler, Refusal refusal,
                               QObject *parent)
    : QObject(parent), socket_(socket), limits_(limits), bodiesInFlight_(bodiesInFlight),
      handler_(std::move(handler)), refusal_(std::move(refusal)), framer_(limits) {
    socket_->setParent(this);
    // Bytes the connection does not take yet stay in the kernel, not here.
    socket_->setReadBufferSize(SocketReadBuffer);
    lastActivity_.start();
    requestStarted_.start();
    bodyWindow_.start();
    lastWritten_.start();
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readSome);
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        lastActivity_.restart();
        lastWritten_.restart();
        if (!holds_.isEmpty() && socket_->bytesToWrite() == 0) holds_.clear();
        if (state_ == State::Draining) finishDraining();
        // Answers taken: a request held back behind them is read next (not
        // from within the write, which may run while the server is looking
        // over its connections).
        if (state_ == State::Head && !writeQueueFull() &&
            (framer_.holdsBytes() || socket_->bytesAvailable() > 0))
            QMetaObject::invokeMethod(this, &HttpConnection::readSome, Qt::QueuedConnection);
    });
    connect(socket_, &QTcpSocket::disconnected, this, &HttpConnection::closeNow);
}

HttpConnection::~HttpConnection() {
    releaseBody();
}

void HttpConnection::releaseBody() {
    bodiesInFlight_ -= reservedBody_;
    reservedBody_ = 0;
}

void HttpConnection::closeNow() {
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    releaseBody();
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
    if (socket_->bytesToWrite() > 0 && socket_->flush()) lastWritten_.restart();
    return lastWritten_.elapsed();
}

bool HttpConnection::writeQueueFull() const {
    return socket_->bytesToWrite() > limits_.maxQueuedWrite;
}

bool HttpConnection::reserveBody(qsizetype bytes) {
    if (bodiesInFlight_ + bytes > limits_.maxBodiesInFlight) {
        releaseBody();
        refuse(503, QStringLiteral("too many bodies in flight"));
        return false;
    }
    reservedBody_ += bytes;
    bodiesInFlight_ += bytes;
    return true;
}

bool HttpConnection::closeIfStale() {
    if (state_ == State::Closed || state_ == State::Answering) return false;
    const bool idle = idleMs() > limits_.idleTimeoutMs;
    // Once the last answer is out and our side shut, the client has a short
    // while to close; while it is still taking the answer, it is judged as
    // any reader is (idle time, unread answers).
    const bool draining = state_ == State::Draining && halfClosed_ &&
                          (idleMs() > DrainMs || requestStarted_.elapsed() > 2 * DrainMs);
    const qint64 elapsed = requestStarted_.elapsed();
    const bool slow =
        (state_ == State::Body || framer_.inRequest()) && elapsed > limits_.requestTimeoutMs;
    // A body trickling in below the least rate holds its connection and its
    // share of the bodies in flight for nothing. The rate is judged on each
    // stretch on its own, so a fast start buys no pause afterwards.
    bool trickling = false;
    if (state_ == State::Body && bodyWindow_.elapsed() >= limits_.bodyWindowMs) {
        const qsizetype body = framer_.request().body.size();
        const qsizetype got = body - windowStartBody_;
        const qsizetype rest = framer_.bodyLength() - windowStartBody_;
        const qsizetype least =
            qMin(rest, limits_.minBodyBytesPerSecond * bodyWindow_.elapsed() / 1000);
        trickling = got < least;
        windowStartBody_ = body;
        bodyWindow_.restart();
    }
    if (!idle && !draining && !slow && !trickling) return false;
    // A request dropped half-way is a refusal of its own in the log.
    if (trickling || slow)
        refusal_(framer_.request().method, framer_.request().path, 408,
                 trickling ? QStringLiteral("body arrives too slowly")
                           : QStringLiteral("request took too long"));
    closeNow();
    return true;
}

void HttpConnection::refuse(int status, const QString &reason) {
    refusal_(framer_.request().method, framer_.request().path, status, reason);
    keepAlive_ = false;
    headOnly_ = false;
    state_ = State::Answering;
    respond(Answer::httpError(status, reason));
}

void HttpConnection::readSome() {
    while (state_ == State::Head || state_ == State::Body || state_ == State::Draining) {
        if (state_ == State::Draining) {
            // After a refusal, the rest of what the client sends is read and
            // dropped, so that it sees the answer rather than a reset.
            if (socket_->bytesAvailable() > 0) {
                socket_->skip(socket_->bytesAvailable());
                lastActivity_.restart();
            }
            return;
        }
        // Answers the client has not taken yet: its next request waits.
        if (state_ == State::Head && writeQueueFull()) return;
        // Only what is there and what the framer takes: bytes of a later
        // request stay in the kernel, and a body's bytes count against the
        // bodies in flight before they are held.
        const qint64 want = qMin<qint64>(framer_.room(), socket_->bytesAvailable());
        if (want > 0) {
            if (state_ == State::Head && !framer_.inRequest()) requestStarted_.restart();
            if (state_ == State::Body && !reserveBody(want)) return;
            framer_.fill(want, [this](char *to, qsizetype n) { return socket_->read(to, n); });
            lastActivity_.restart();
        }
        switch (framer_.step()) {
        case HttpFramer::Step::More:
            return;
        case HttpFramer::Step::Refused:
            return refuse(framer_.refusal().status, framer_.refusal().reason);
        case HttpFramer::Step::Head:
            startBody();
            if (state_ != State::Body) return;
            break;
        case HttpFramer::Step::Request:
            startRequest();
            break;
        }
    }
}

void HttpConnection::startBody() {
    keepAlive_ = framer_.keepAlive();
    headOnly_ = framer_.headOnly();
    // The body's room is taken as its bytes arrive, not as announced; those
    // that came along with the head count now.
    releaseBody();
    state_ = State::Body;
    if (!reserveBody(framer_.request().body.size())) return;
    if (framer_.expectsContinue() && framer_.bodyLength() > 0)
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    windowStartBody_ = 0;
    bodyWindow_.restart();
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

void HttpConnection::finishDraining() {
    // Once the answer is out, only our side is shut: what the client still
    // sends is read and dropped until it closes (or the drain time ends), so
    // that a close never turns into a reset that loses the answer.
    if (halfClosed_ || socket_->bytesToWrite() > 0) return;
    halfClosed_ = true;
    requestStarted_.restart();
    ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
    readSome();
}

void HttpConnection::respond(const PortalResponse &response) {
    if (state_ != State::Answering) return;
    releaseBody();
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
    out += keepAlive_ ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (headOnly_) {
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
    lastActivity_.restart();
    lastWritten_.restart();
    if (!keepAlive_) {
        state_ = State::Draining;
        framer_.clear();
        requestStarted_.restart();
        finishDraining();
        return;
    }
    state_ = State::Head;
    requestStarted_.restart();
    // A request that came in behind this one is read now; what arrives
    // later announces itself.
    if (framer_.holdsBytes() || socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::readSome, Qt::QueuedConnection);
}
