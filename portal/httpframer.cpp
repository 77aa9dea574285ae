#include "httpframer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {
// What a byte may be: part of a token (a method, a field name, a
// connection option), of a field value (any visible byte, space or tab,
// or one past ASCII), of a request target (anything but a control byte).
enum ByteKind : unsigned char { Token = 1, FieldByte = 2, TargetByte = 4 };

constexpr std::array<unsigned char, 256> byteKinds() {
    std::array<unsigned char, 256> kinds{};
    constexpr std::string_view tokenExtra = "!#$%&'*+-.^_`|~";
    for (int c = 0; c < 256; ++c) {
        const bool control = c < 0x20 || c == 0x7f;
        const bool token = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || tokenExtra.find(char(c)) != tokenExtra.npos;
        kinds[size_t(c)] = (token ? Token : 0) | (!control || c == '\t' ? FieldByte : 0) |
                           (!control ? TargetByte : 0);
    }
    return kinds;
}

constexpr std::array<unsigned char, 256> ByteKinds = byteKinds();

bool is(char c, ByteKind kind) {
    return ByteKinds[uchar(c)] & kind;
}

bool allAre(QByteArrayView s, ByteKind kind) {
    return std::all_of(s.begin(), s.end(), [kind](char c) { return is(c, kind); });
}

bool isToken(QByteArrayView s) {
    return !s.isEmpty() && allAre(s, Token);
}

bool isDigits(QByteArrayView s) {
    if (s.isEmpty() || s.size() > 18) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Drops the spaces and tabs around a value, and nothing else.
QByteArrayView trimSpaces(QByteArrayView s) {
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.isEmpty() && space(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && space(s.back()))
        s.chop(1);
    return s;
}

bool named(QByteArrayView name, QByteArrayView lowerCase) {
    return name.size() == lowerCase.size() && name.compare(lowerCase, Qt::CaseInsensitive) == 0;
}

const char *find(const char *from, const char *end, char c) {
    return from < end ? static_cast<const char *>(std::memchr(from, c, size_t(end - from)))
                      : nullptr;
}
} // namespace

qsizetype HttpFramer::room() const {
    switch (state_) {
    case State::Head:
        return qMax<qsizetype>(0, limits_.maxRequestLine + limits_.maxHeaderBytes + 4 -
                                      buffer_.size());
    case State::Body:
        return bodyLength_ - request_.body.size();
    case State::Ready:
    case State::Refused:
        break;
    }
    return 0;
}

void HttpFramer::feed(QByteArrayView bytes) {
    fill(bytes.size(), [&](char *to, qsizetype n) {
        std::memcpy(to, bytes.data(), size_t(n));
        return n;
    });
}

HttpFramer::Step HttpFramer::stop(int status, const QString &reason) {
    state_ = State::Refused;
    refusal_ = {status, reason};
    // A refusal is answered with its reason, and the connection closed.
    keepAlive_ = false;
    headOnly_ = false;
    return Step::Refused;
}

void HttpFramer::restartHead() {
    state_ = State::Head;
    request_ = RawRequest();
    bodyLength_ = 0;
    keepAlive_ = true;
    headOnly_ = false;
    expectContinue_ = false;
    scanned_ = 0;
    methodScanned_ = 0;
    methodDone_ = false;
    requestLineEnd_ = -1;
    headEnd_ = -1;
    lineEnds_.clear();
}

void HttpFramer::next() {
    if (state_ == State::Ready) restartHead();
}

void HttpFramer::clear() {
    buffer_.clear();
    restartHead();
}

bool HttpFramer::methodSoFarIsToken() {
    for (; !methodDone_ && methodScanned_ < buffer_.size(); ++methodScanned_) {
        const char c = buffer_[methodScanned_];
        // The method ends at its space; an empty one is no method.
        if (c == ' ') {
            methodDone_ = true;
            return methodScanned_ > 0;
        }
        if (!is(c, Token)) return false;
    }
    return true;
}

bool HttpFramer::scanLines() {
    // One pass: each LF is found with memchr, and the bytes of its line
    // before it are searched for a CR the same way. Only the line's last
    // byte may be a CR; one at the very end of what came waits for the next.
    const char *b = buffer_.constData();
    const char *end = b + buffer_.size();
    while (headEnd_ < 0 && scanned_ < buffer_.size()) {
        const char *from = b + scanned_;
        const char *lf = find(from, end, '\n');
        const char *crUpTo = lf ? lf - 1 : end - 1;
        if (find(from, crUpTo, '\r')) return false;
        if (!lf) {
            scanned_ = end[-1] == '\r' ? buffer_.size() - 1 : buffer_.size();
            return true;
        }
        const qsizetype at = lf - b;
        if (at == 0 || b[at - 1] != '\r') return false;
        const qsizetype lineStart = requestLineEnd_ < 0   ? 0
                                    : lineEnds_.isEmpty() ? requestLineEnd_ + 2
                                                          : lineEnds_.last() + 2;
        if (requestLineEnd_ < 0)
            requestLineEnd_ = at - 1;
        else if (at - 1 == lineStart)
            headEnd_ = at + 1;
        else
            lineEnds_.append(at - 1);
        scanned_ = at + 1;
    }
    return true;
}

qsizetype HttpFramer::earliestHeadEnd() const {
    // The empty line can end the head no sooner than right after the bytes
    // held, less those that may already be its first bytes.
    static constexpr char End[] = "\r\n\r\n";
    const qsizetype n = buffer_.size();
    for (qsizetype k = 3; k > 0; --k) {
        if (n >= k && QByteArrayView(buffer_).last(k) == QByteArrayView(End, k)) return n - k + 4;
    }
    return n + 4;
}

HttpFramer::Step HttpFramer::step() {
    if (state_ == State::Refused) return Step::Refused;
    if (state_ == State::Ready) return Step::Request;
    if (state_ == State::Body) {
        if (request_.body.size() < bodyLength_) return Step::More;
        state_ = State::Ready;
        return Step::Request;
    }
    // Empty lines between requests are passed over.
    if (scanned_ == 0) {
        qsizetype blank = 0;
        while (buffer_.size() - blank >= 2 && buffer_[blank] == '\r' && buffer_[blank + 1] == '\n')
            blank += 2;
        buffer_.remove(0, blank);
        if (buffer_.size() == 1 && buffer_[0] == '\r') return Step::More;
    }
    // A request starts with a method token: anything else (a TLS hello,
    // binary garbage) is refused at once rather than waited on.
    if (!methodSoFarIsToken()) return stop(400, QStringLiteral("not an HTTP request"));
    // Lines end in CR LF, every one: a bare LF that a peer in front of us
    // might take for a line's (or the head's) end is refused, so the two
    // never see different requests.
    if (!scanLines()) return stop(400, QStringLiteral("mixed line ends"));
    // A part is refused once it is sure to pass its limit, judged from
    // where its end can be at the earliest: the same request is refused or
    // taken however its bytes are cut.
    const qsizetype held = scanned_ < buffer_.size() ? buffer_.size() - 1 : buffer_.size();
    if ((requestLineEnd_ < 0 ? held : requestLineEnd_) > limits_.maxRequestLine)
        return stop(414, QStringLiteral("request line too long"));
    if (headEnd_ < 0) {
        if (requestLineEnd_ >= 0 &&
            earliestHeadEnd() - 4 - requestLineEnd_ > limits_.maxHeaderBytes)
            return stop(431, QStringLiteral("header fields too large"));
        return Step::More;
    }
    if (headEnd_ - 4 - requestLineEnd_ > limits_.maxHeaderBytes)
        return stop(431, QStringLiteral("header fields too large"));
    return parseHead();
}

HttpFramer::Step HttpFramer::parseHead() {
    const QByteArrayView all(buffer_);
    // Method, target and version, one space apart, and nothing around them:
    // a head a server in front of us reads otherwise is refused.
    const QByteArrayView requestLine = all.first(requestLineEnd_);
    const qsizetype s1 = requestLine.indexOf(' ');
    const qsizetype s2 = s1 < 0 ? -1 : requestLine.indexOf(' ', s1 + 1);
    if (s1 <= 0 || s2 <= s1 + 1 || requestLine.indexOf(' ', s2 + 1) >= 0 ||
        !isToken(requestLine.first(s1)))
        return stop(400, QStringLiteral("request line not understood"));
    const QByteArrayView version = requestLine.sliced(s2 + 1);
    const bool http11 = version == "HTTP/1.1";
    if (!http11 && version != "HTTP/1.0") {
        const auto digit = [&](qsizetype i) { return version[i] >= '0' && version[i] <= '9'; };
        if (version.size() == 8 && version.startsWith("HTTP/") && digit(5) && version[6] == '.' &&
            digit(7))
            return stop(505, QStringLiteral("HTTP version not supported"));
        return stop(400, QStringLiteral("request line not understood"));
    }
    QByteArrayView target = requestLine.sliced(s1 + 1, s2 - s1 - 1);
    if (!allAre(target, TargetByte))
        return stop(400, QStringLiteral("request target not understood"));
    request_.method = requestLine.first(s1).toByteArray();
    // An absolute address names this server: keep its path and query.
    if (target.startsWith("http://") || target.startsWith("HTTP://")) {
        const qsizetype slash = target.indexOf('/', 7);
        target = slash < 0 ? QByteArrayView("/") : target.sliced(slash);
    }
    const qsizetype q = target.indexOf('?');
    request_.path = (q < 0 ? target : target.first(q)).toByteArray();
    request_.query = q < 0 ? QByteArray() : target.sliced(q + 1).toByteArray();
    headOnly_ = request_.method == "HEAD";
    bool lengthGiven = false;
    bool closeAsked = false;
    bool keepAliveAsked = false;
    qsizetype lineStart = requestLineEnd_ + 2;
    for (const qsizetype lineEnd : std::as_const(lineEnds_)) {
        const QByteArrayView line = all.sliced(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        // A name is a token right before its colon: a line that begins with
        // whitespace (a folded line) or has any before its colon is refused,
        // and so is a value with a control byte other than a tab.
        const qsizetype colon = line.indexOf(':');
        const QByteArrayView name = line.first(qMax<qsizetype>(colon, 0));
        if (!isToken(name)) return stop(400, QStringLiteral("header line not understood"));
        const QByteArrayView raw = line.sliced(colon + 1);
        if (!allAre(raw, FieldByte))
            return stop(400, QStringLiteral("header value not understood"));
        const QByteArrayView value = trimSpaces(raw);
        if (named(name, "content-length")) {
            if (!isDigits(value) || (lengthGiven && value.toLongLong() != bodyLength_))
                return stop(400, QStringLiteral("content length not understood"));
            lengthGiven = true;
            bodyLength_ = value.toLongLong();
        } else if (named(name, "transfer-encoding")) {
            return stop(501, QStringLiteral("transfer encodings are not supported"));
        } else if (named(name, "connection")) {
            // Options, comma-separated, each matched whole.
            for (qsizetype from = 0; from <= value.size();) {
                qsizetype comma = value.indexOf(',', from);
                if (comma < 0) comma = value.size();
                const QByteArrayView option = trimSpaces(value.sliced(from, comma - from));
                from = comma + 1;
                if (option.isEmpty()) continue;
                if (!isToken(option))
                    return stop(400, QStringLiteral("connection options not understood"));
                closeAsked = closeAsked || named(option, "close");
                keepAliveAsked = keepAliveAsked || named(option, "keep-alive");
            }
        } else if (named(name, "host")) {
            request_.host = value.toByteArray();
        } else if (named(name, "cookie")) {
            if (!request_.cookie.isEmpty()) request_.cookie += "; ";
            request_.cookie += value;
        } else if (named(name, "expect")) {
            expectContinue_ = value.compare("100-continue", Qt::CaseInsensitive) == 0;
        }
    }
    // HTTP/1.1 keeps the connection unless asked to close it, HTTP/1.0 only
    // when asked to keep it; asked both, it is closed.
    keepAlive_ = !closeAsked && (http11 || keepAliveAsked);
    if (bodyLength_ > limits_.maxBodyBytes) return stop(413, QStringLiteral("body too large"));
    // What came behind the head starts the body; the rest stays for the
    // requests after this one.
    const qsizetype take = qMin(bodyLength_, buffer_.size() - headEnd_);
    request_.body = buffer_.mid(headEnd_, take);
    buffer_.remove(0, headEnd_ + take);
    state_ = State::Body;
    return Step::Head;
}
