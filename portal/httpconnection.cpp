#include "httpconnection.h"

#include <algorithm>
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

bool isDigits(const QByteArray &s) {
    if (s.isEmpty() || s.size() > 18) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}
} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, const HttpLimits &limits,
                               qsizetype &bodiesInFlight, Handler handler, Refusal refusal,
                               QObject *parent)
    : QObject(parent), socket_(socket), limits_(limits), bodiesInFlight_(bodiesInFlight),
      handler_(std::move(handler)), refusal_(std::move(refusal)) {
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
        if (state_ == State::Draining) finishDraining();
        // Answers taken: a request held back behind them is read now.
        if (state_ == State::Head && !writeQueueFull()) readSome();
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
    buffer_.clear();
    headScanned_ = 0;
    socket_->abort();
    emit closed(this);
}

qint64 HttpConnection::queuedBytes() const {
    return socket_->bytesToWrite();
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
    const bool draining = state_ == State::Draining &&
                          (idleMs() > DrainMs || requestStarted_.elapsed() > 2 * DrainMs);
    const qint64 elapsed = requestStarted_.elapsed();
    const bool slow =
        (state_ == State::Body || !buffer_.isEmpty()) && elapsed > limits_.requestTimeoutMs;
    // A body trickling in below the least rate holds its connection and its
    // share of the bodies in flight for nothing. The rate is judged on each
    // stretch on its own, so a fast start buys no pause afterwards.
    bool trickling = false;
    if (state_ == State::Body && bodyWindow_.elapsed() >= limits_.bodyWindowMs) {
        const qsizetype got = request_.body.size() - windowStartBody_;
        const qsizetype rest = bodyLength_ - windowStartBody_;
        const qsizetype least =
            qMin(rest, limits_.minBodyBytesPerSecond * bodyWindow_.elapsed() / 1000);
        trickling = got < least;
        windowStartBody_ = request_.body.size();
        bodyWindow_.restart();
    }
    if (!idle && !draining && !slow && !trickling) return false;
    closeNow();
    return true;
}

void HttpConnection::refuse(int status, const QString &reason) {
    refusal_(request_.method, request_.path, status, reason);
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
        if (state_ == State::Head) {
            // Answers the client has not taken yet: its next request waits.
            if (writeQueueFull()) return;
            const qsizetype headLimit = limits_.maxRequestLine + limits_.maxHeaderBytes + 4;
            const qint64 room = headLimit - buffer_.size();
            if (socket_->bytesAvailable() > 0 && room > 0) {
                if (buffer_.isEmpty()) requestStarted_.restart();
                // Only what is there: read(n) sets aside n bytes first, and
                // the limit is far above a common request. Read into the
                // connection's own buffer, which keeps its room from one
                // request to the next; a read into a new array would take
                // the socket's block along and have it allocated anew.
                const qint64 want = qMin(room, socket_->bytesAvailable());
                const qsizetype had = buffer_.size();
                buffer_.resize(had + want);
                const qint64 got = socket_->read(buffer_.data() + had, want);
                buffer_.resize(had + qMax<qint64>(got, 0));
                lastActivity_.restart();
            }
            if (buffer_.startsWith("\r\n")) {
                while (buffer_.startsWith("\r\n"))
                    buffer_.remove(0, 2);
                headScanned_ = 0;
            }
            // A request starts with a method token: anything else (a TLS hello,
            // binary garbage) is refused at once rather than waited on.
            if (!methodSoFarIsToken()) return refuse(400, QStringLiteral("not an HTTP request"));
            // Lines end in CR LF, every one: a bare LF that a peer in front
            // of us might take for a line's (or the head's) end is refused,
            // so the two never see different requests.
            const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
            if (mixedLineEnds(headEnd < 0 ? buffer_.size() : headEnd + 4))
                return refuse(400, QStringLiteral("mixed line ends"));
            const qsizetype lineEnd = buffer_.indexOf("\r\n");
            if (lineEnd > limits_.maxRequestLine ||
                (lineEnd < 0 && buffer_.size() > limits_.maxRequestLine))
                return refuse(414, QStringLiteral("request line too long"));
            if (headEnd < 0) {
                if (lineEnd >= 0 && buffer_.size() - lineEnd > limits_.maxHeaderBytes)
                    return refuse(431, QStringLiteral("header fields too large"));
                return; // wait for more
            }
            if (headEnd - lineEnd > limits_.maxHeaderBytes)
                return refuse(431, QStringLiteral("header fields too large"));
            if (!parseHead(headEnd)) return;
            continue;
        }
        // Body: what the head announced, no more, counted as it arrives.
        const qsizetype need = bodyLength_ - request_.body.size();
        if (need > 0 && !buffer_.isEmpty()) {
            const qsizetype take = qMin(need, buffer_.size());
            if (!reserveBody(take)) return;
            request_.body += buffer_.left(take);
            buffer_.remove(0, take);
        }
        const qsizetype still = bodyLength_ - request_.body.size();
        if (still > 0 && socket_->bytesAvailable() > 0) {
            const qsizetype take = qMin<qint64>(still, socket_->bytesAvailable());
            if (!reserveBody(take)) return;
            request_.body += socket_->read(take);
            lastActivity_.restart();
        }
        if (request_.body.size() < bodyLength_) return;
        startRequest();
    }
}

QString HttpConnection::peerAddress() const {
    // An IPv4 caller reads as "127.0.0.1", also on a dual-stack socket.
    const QHostAddress peer = socket_->peerAddress();
    bool v4 = false;
    const quint32 ip4 = peer.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4).toString() : peer.toString();
}

namespace {
bool isTokenChar(char c) {
    static const QByteArray extra("!#$%&'*+-.^_`|~");
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           extra.contains(c);
}
} // namespace

bool HttpConnection::methodSoFarIsToken() const {
    for (qsizetype i = 0; i < buffer_.size(); ++i) {
        // The method ends at its space; an empty one is no method.
        if (buffer_[i] == ' ') return i > 0;
        if (!isTokenChar(buffer_[i])) return false;
    }
    return true;
}

bool HttpConnection::mixedLineEnds(qsizetype headBytes) {
    // Only the bytes not checked before: a head that comes in slowly is
    // not scanned again from its start. A CR at the very end waits for the
    // byte after it. What follows the head (a body) is not looked at.
    const qsizetype n = headBytes;
    const char *b = buffer_.constData();
    qsizetype i = headScanned_;
    for (; i < n; ++i) {
        if (b[i] == '\n' && (i == 0 || b[i - 1] != '\r')) return true;
        if (b[i] == '\r') {
            if (i + 1 == n) break;
            if (b[i + 1] != '\n') return true;
        }
    }
    headScanned_ = i;
    return false;
}

bool HttpConnection::parseHead(qsizetype headEnd) {
    const QByteArray head = buffer_.left(headEnd);
    buffer_.remove(0, headEnd + 4);
    headScanned_ = 0;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    request_ = RawRequest();
    request_.client = peerAddress();
    bodyLength_ = 0;
    if (start.size() != 3 || !start[2].startsWith("HTTP/1.") || start[0].isEmpty() ||
        !std::all_of(start[0].begin(), start[0].end(), isTokenChar)) {
        refuse(400, QStringLiteral("request line not understood"));
        return false;
    }
    request_.method = start[0];
    QByteArray target = start[1];
    // An absolute address names this server: keep its path and query.
    if (target.startsWith("http://") || target.startsWith("HTTP://")) {
        const qsizetype slash = target.indexOf('/', 7);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    const qsizetype q = target.indexOf('?');
    request_.path = q < 0 ? target : target.left(q);
    request_.query = q < 0 ? QByteArray() : target.mid(q + 1);
    keepAlive_ = start[2] != "HTTP/1.0";
    headOnly_ = request_.method == "HEAD";
    bool lengthGiven = false;
    bool expectContinue = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            refuse(400, QStringLiteral("header line not understood"));
            return false;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            if (!isDigits(value) || (lengthGiven && value.toLongLong() != bodyLength_)) {
                refuse(400, QStringLiteral("content length not understood"));
                return false;
            }
            lengthGiven = true;
            bodyLength_ = value.toLongLong();
        } else if (name == "transfer-encoding") {
            refuse(501, QStringLiteral("transfer encodings are not supported"));
            return false;
        } else if (name == "connection") {
            if (value.toLower().contains("close")) keepAlive_ = false;
            if (value.toLower().contains("keep-alive")) keepAlive_ = true;
        } else if (name == "host") {
            request_.host = value;
        } else if (name == "cookie") {
            request_.cookie += (request_.cookie.isEmpty() ? "" : "; ") + value;
        } else if (name == "expect") {
            expectContinue = value.toLower() == "100-continue";
        }
    }
    if (bodyLength_ > limits_.maxBodyBytes) {
        refuse(413, QStringLiteral("body too large"));
        return false;
    }
    // The body's room is taken as its bytes arrive, not as announced.
    releaseBody();
    if (expectContinue && bodyLength_ > 0) socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    state_ = State::Body;
    windowStartBody_ = 0;
    bodyWindow_.restart();
    return true;
}

void HttpConnection::startRequest() {
    state_ = State::Answering;
    handler_(this, request_);
}

void HttpConnection::finishDraining() {
    // Once the answer is out, only our side is shut: what the client still
    // sends is read and dropped until it closes (or the drain time ends), so
    // that a close never turns into a reset that loses the answer.
    if (halfClosed_ || socket_->bytesToWrite() > 0) return;
    halfClosed_ = true;
    ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
    readSome();
}

void HttpConnection::respond(const PortalResponse &response) {
    if (state_ != State::Answering) return;
    releaseBody();
    request_ = RawRequest();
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
    }
    // A large answer's room is not kept.
    if (out.capacity() > 2 * SmallBody) out = QByteArray();
    lastActivity_.restart();
    lastWritten_.restart();
    if (!keepAlive_) {
        state_ = State::Draining;
        buffer_.clear();
        headScanned_ = 0;
        requestStarted_.restart();
        finishDraining();
        return;
    }
    state_ = State::Head;
    requestStarted_.restart();
    // A request that came in behind this one is read now; what arrives
    // later announces itself.
    if (!buffer_.isEmpty() || socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::readSome, Qt::QueuedConnection);
}
