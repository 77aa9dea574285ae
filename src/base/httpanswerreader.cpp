/*
 * Parses one HTTP/1.x answer piece by piece as a state machine. feed passes each step (status
 * line, header lines, then the body framing that headEnded picks) the bytes it needs, and takeLine
 * gathers CRLF-ended lines across pieces in line_. Head lines and trailer lines share the byte and
 * line bounds through countHeadLine and headerCount_, which are reset for each interim answer and
 * again before the trailers. Malformed input goes through fail, which keeps the first reason and
 * stops reading; closed decides, from the step reached, whether the connection's end completes the
 * answer.
 */
#include "base/httpanswerreader.h"

#include <algorithm>
#include <limits>

namespace {
// The characters of an HTTP token such as a header name, so "Content-Length" passes and "Content
// Length" or "Name;" fails.
bool isTokenChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

// An empty name is no token, so a line that starts with ':' is refused.
bool isToken(QByteArrayView s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), isTokenChar);
}

// Control characters other than the tab have no place in a field value, a
// reason phrase or a chunk extension.
bool isFieldText(QByteArrayView s) {
    return std::none_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

bool isWhitespace(char c) {
    return c == ' ' || c == '\t';
}

// Only blanks and tabs are stripped; the lines given here hold no CR or LF, since takeLine removes
// them.
QByteArrayView trimmed(QByteArrayView s) {
    while (!s.isEmpty() && isWhitespace(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isWhitespace(s.back()))
        s.chop(1);
    return s;
}

// -1 for a character that is not hex, which ends the digit loop in chunkSizeLine.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The comma-separated elements of every header of that name, trimmed.
QList<QByteArrayView> listElements(const QList<QPair<QByteArray, QByteArray>> &headers,
                                   QByteArrayView name) {
    // Each comma starts a new element and empty ones are kept: "5, 5" gives "5" and "5", and an
    // empty value gives one empty element, which the Content-Length and Transfer-Encoding checks
    // then refuse.
    QList<QByteArrayView> out;
    for (const auto &h : headers) {
        if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) != 0) continue;
        QByteArrayView rest(h.second);
        while (true) {
            const qsizetype comma = rest.indexOf(',');
            out.append(trimmed(comma < 0 ? rest : rest.first(comma)));
            if (comma < 0) break;
            rest = rest.sliced(comma + 1);
        }
    }
    return out;
}

// Where the name of a header or trailer line ends (its colon), or -1 when the
// line is no unfolded "name: value" with a token for its name and field text
// for its value.
qsizetype fieldNameEnd(QByteArrayView line) {
    // Both callers return on an empty line first, so front() is valid. A leading blank marks a
    // folded continuation, which is refused, not joined; "Host : x" fails because the blank makes
    // the name no token.
    const qsizetype colon = line.indexOf(':');
    const bool ok = !isWhitespace(line.front()) && colon > 0 && isToken(line.first(colon)) &&
                    isFieldText(line.sliced(colon + 1));
    return ok ? colon : -1;
}

// Presence alone counts, even with an empty value, so an empty Transfer-Encoding still takes the
// chunked branch and fails there.
bool hasHeader(const QList<QPair<QByteArray, QByteArray>> &headers, QByteArrayView name) {
    return std::any_of(headers.begin(), headers.end(), [name](const auto &h) {
        return QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0;
    });
}
} // namespace

HttpAnswerReader::HttpAnswerReader(Limits limits) : limits_(limits) {}

// Rebuilding from the kept limits clears every other field in one step: a held CR, the error, the
// headers and the counts.
void HttpAnswerReader::reset() {
    *this = HttpAnswerReader(limits_);
}

// A repeated header yields only its first value.
QByteArray HttpAnswerReader::header(QByteArrayView name) const {
    for (const auto &h : headers_)
        if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return QByteArray();
}

bool HttpAnswerReader::keepAlive() const {
    // A body ended by the close, or chunks sent beside a Content-Length, leave the connection
    // unfit for reuse whatever the headers say.
    if (state_ != State::Whole || framing_ == Framing::Close || conflicting_) return false;
    bool close = false;
    bool keep = false;
    for (QByteArrayView option : listElements(headers_, "Connection")) {
        close = close || option.compare("close", Qt::CaseInsensitive) == 0;
        keep = keep || option.compare("keep-alive", Qt::CaseInsensitive) == 0;
    }
    // "close" wins when both options are listed; HTTP/1.0 needs "keep-alive", and any minor
    // version from 1 up stays open by default.
    return !close && (minorVersion_ >= 1 || keep);
}

// Only the first reason is kept, so later failures from the same bytes cannot hide the cause.
void HttpAnswerReader::fail(const QString &why) {
    if (state_ == State::Broken) return;
    state_ = State::Broken;
    error_ = why;
    line_.clear();
}

// A line without its LF stays in line_, and a CR that ends a piece is taken off and remembered in
// sawCr_. Example: "OK\r" then "\n": the first call holds "OK" with sawCr_ set, the second finds
// the LF at once and returns true. A bare LF, or a CR anywhere else, fails.
bool HttpAnswerReader::takeLine(QByteArrayView bytes, qsizetype &at) {
    const qsizetype lf = bytes.indexOf('\n', at);
    const qsizetype end = lf < 0 ? bytes.size() : lf;
    // The CR that ends the line is held beside the line until its LF comes.
    if (end > at && sawCr_) {
        // Reached when a CR held from the piece before is followed by anything but the LF.
        fail(QStringLiteral("malformed answer: a CR within a line"));
        return false;
    }
    line_.append(bytes.sliced(at, end - at));
    // at moves past the LF, or to the piece's end when none came, so feed's loop stops there.
    at = lf < 0 ? bytes.size() : lf + 1;
    // The +1 leaves room for a CR still in line_ before it is chopped.
    if (line_.size() > limits_.maxLineBytes + 1) {
        fail(QStringLiteral("malformed answer: a line longer than %1 bytes")
                 .arg(limits_.maxLineBytes));
        return false;
    }
    if (lf < 0) {
        // A CR at the end of what came may be the line's end.
        if (line_.endsWith('\r')) {
            line_.chop(1);
            sawCr_ = true;
        }
        if (line_.contains('\r')) fail(QStringLiteral("malformed answer: a CR within a line"));
        return false;
    }
    if (!sawCr_ && line_.endsWith('\r')) {
        line_.chop(1);
        sawCr_ = true;
    }
    if (!sawCr_ || line_.contains('\r')) {
        fail(QStringLiteral("malformed answer: a line not ended by CRLF"));
        return false;
    }
    sawCr_ = false;
    return true;
}

bool HttpAnswerReader::countHeadLine(qsizetype size) {
    // The +2 counts the CRLF that takeLine stripped, so a head of many short lines is bounded too.
    headBytes_ += size + 2;
    if (headBytes_ > limits_.maxHeadBytes) {
        fail(QStringLiteral("malformed answer: a head larger than %1 bytes")
                 .arg(limits_.maxHeadBytes));
        return false;
    }
    return true;
}

qsizetype HttpAnswerReader::feed(QByteArrayView bytes, QByteArray &body) {
    qsizetype at = 0;
    // Set before any step runs, so closed can tell a connection that sent nothing from one that
    // stopped within the head.
    if (!bytes.isEmpty() && state_ != State::Whole && state_ != State::Broken) anyByte_ = true;
    while (at < bytes.size() && state_ != State::Whole && state_ != State::Broken) {
        switch (step_) {
        case Step::StatusLine:
        case Step::HeaderLine: {
            // False means the piece ran out (at is at its end) or the reader failed; the loop
            // condition ends both.
            if (!takeLine(bytes, at)) break;
            if (!countHeadLine(line_.size())) break;
            if (step_ == Step::StatusLine)
                statusLine();
            else
                headerLine();
            // state_ stays Head through interim answers, so only the final head's end or a failure
            // returns early, and the caller sees the head before any body byte.
            line_.clear();
            // The reader looks at the final answer's head before its body.
            if (state_ != State::Head) return at;
            break;
        }
        case Step::LengthBody:
        case Step::ChunkData: {
            // Never takes past the length or chunk, leaving what follows (the CRLF after a chunk,
            // or bytes past the answer) to the next step or the caller.
            const qsizetype n = qsizetype(std::min<qint64>(left_, bytes.size() - at));
            body.append(bytes.sliced(at, n));
            at += n;
            left_ -= n;
            bodyBytes_ += n;
            // left_ is still positive only when the piece ran out.
            if (left_ > 0) break;
            if (step_ == Step::ChunkData) {
                step_ = Step::ChunkEnd;
                break;
            }
            state_ = State::Whole;
            return at;
        }
        case Step::CloseBody:
            // With the close as the end, every byte belongs to the body.
            body.append(bytes.sliced(at));
            bodyBytes_ += bytes.size() - at;
            at = bytes.size();
            break;
        case Step::ChunkSize:
            if (!takeLine(bytes, at)) break;
            chunkSizeLine();
            line_.clear();
            break;
        case Step::ChunkEnd:
            if (!takeLine(bytes, at)) break;
            // The CRLF after a chunk's data arrives as an empty line; anything else means the data
            // ran past its announced size.
            if (line_.isEmpty())
                step_ = Step::ChunkSize;
            else
                fail(QStringLiteral("malformed answer: a chunk longer than its size"));
            line_.clear();
            break;
        case Step::Trailer:
            if (!takeLine(bytes, at)) break;
            trailerLine();
            line_.clear();
            if (state_ == State::Whole) return at;
            break;
        }
    }
    return at;
}

// A Whole or Broken answer is left as it is.
void HttpAnswerReader::closed(bool bodyMayEnd) {
    if (state_ == State::Whole || state_ == State::Broken) return;
    switch (step_) {
    case Step::CloseBody:
        // Only a body framed by the close can end here; every other step fails, naming how far it
        // got.
        if (bodyMayEnd)
            state_ = State::Whole;
        else
            fail(QStringLiteral("connection closed without the TLS close after %1 bytes of an "
                                "answer that the close ends")
                     .arg(bodyBytes_));
        return;
    case Step::StatusLine:
    case Step::HeaderLine:
        fail(anyByte_ ? QStringLiteral("connection closed within the answer's head")
                      : QStringLiteral("connection closed before an answer came"));
        return;
    case Step::LengthBody:
        fail(QStringLiteral("connection closed after %1 of %2 announced bytes")
                 .arg(bodyBytes_)
                 .arg(length_));
        return;
    case Step::ChunkSize:
    case Step::ChunkData:
    case Step::ChunkEnd:
        fail(QStringLiteral("connection closed after %1 bytes, before the last chunk")
                 .arg(bodyBytes_));
        return;
    case Step::Trailer:
        fail(QStringLiteral("connection closed within the trailers"));
        return;
    }
}

void HttpAnswerReader::statusLine() {
    // HTTP-version SP 3DIGIT SP reason; the space before an empty reason is
    // often left out, and is not needed to read the answer.
    const QByteArrayView line(line_);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Needs at least "HTTP/1.x NNN" (12 bytes) with a status not starting with 0; a reason follows
    // one space and holds no control character. Example: "HTTP/1.0 404 Not Found" gives
    // minorVersion_ 0 and status_ 404.
    const bool ok = line.size() >= 12 && line.startsWith("HTTP/1.") && digit(line[7]) &&
                    line[8] == ' ' && digit(line[9]) && digit(line[10]) && digit(line[11]) &&
                    line[9] != '0' && (line.size() == 12 || line[12] == ' ') &&
                    isFieldText(line.sliced(12));
    if (!ok) {
        fail(QStringLiteral("malformed answer: not an HTTP/1.x status line"));
        return;
    }
    minorVersion_ = line[7] - '0';
    status_ = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    step_ = Step::HeaderLine;
}

void HttpAnswerReader::headerLine() {
    const QByteArrayView line(line_);
    if (line.isEmpty()) {
        headEnded();
        return;
    }
    const qsizetype colon = fieldNameEnd(line);
    if (colon < 0) {
        fail(isWhitespace(line.front())
                 ? QStringLiteral("malformed answer: a folded header line")
                 : QStringLiteral("malformed answer: a malformed header line"));
        return;
    }
    // Counted after the line is checked; the empty line that ends the head is not counted.
    if (++headerCount_ > limits_.maxHeaders) {
        fail(QStringLiteral("malformed answer: more than %1 header lines").arg(limits_.maxHeaders));
        return;
    }
    headers_.append(
        {line.first(colon).toByteArray(), trimmed(line.sliced(colon + 1)).toByteArray()});
}

void HttpAnswerReader::headEnded() {
    // The 1xx head's headers and counts are cleared, so the final head gets the full limits;
    // interim_ is kept, bounding the interim answers together.
    if (status_ < 200) {
        // An interim answer: the final one follows on the same connection.
        // A switch of protocols was never asked for.
        if (status_ == 101) {
            fail(QStringLiteral("malformed answer: a protocol switch that was not asked for"));
            return;
        }
        if (++interim_ > limits_.maxInterimAnswers) {
            fail(QStringLiteral("malformed answer: more than %1 interim answers")
                     .arg(limits_.maxInterimAnswers));
            return;
        }
        headers_.clear();
        headBytes_ = 0;
        headerCount_ = 0;
        step_ = Step::StatusLine;
        return;
    }
    state_ = State::Body;
    // These statuses carry no body, so their framing headers are not read.
    if (status_ == 204 || status_ == 304) {
        framing_ = Framing::None;
        state_ = State::Whole;
        return;
    }
    if (hasHeader(headers_, "Transfer-Encoding")) {
        // Only the chunked coding is read; the body of any other could not
        // be decoded.
        const QList<QByteArrayView> codings = listElements(headers_, "Transfer-Encoding");
        // "gzip, chunked" gives two elements and fails; only the single element "chunked", in any
        // case, passes.
        if (codings.size() != 1 || codings.front().compare("chunked", Qt::CaseInsensitive) != 0) {
            fail(QStringLiteral("malformed answer: a transfer coding other than chunked"));
            return;
        }
        framing_ = Framing::Chunked;
        // A length beside the chunks is ignored, and the connection not reused.
        conflicting_ = hasHeader(headers_, "Content-Length");
        step_ = Step::ChunkSize;
        return;
    }
    if (hasHeader(headers_, "Content-Length")) {
        qint64 length = -1;
        for (QByteArrayView value : listElements(headers_, "Content-Length")) {
            // At most 18 digits keeps toLongLong within qint64. Every element of every
            // Content-Length must give the same value, so "5, 5" reads as 5 and "5, 6" fails.
            const bool digits = !value.isEmpty() && value.size() <= 18 &&
                                std::all_of(value.begin(), value.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
            const qint64 v = digits ? value.toLongLong() : -1;
            if (v < 0 || (length >= 0 && v != length)) {
                fail(QStringLiteral("malformed answer: an invalid Content-Length"));
                return;
            }
            length = v;
        }
        framing_ = Framing::Length;
        length_ = length;
        left_ = length;
        step_ = Step::LengthBody;
        // With a zero length the answer is whole at the head's end, and feed returns there.
        if (length == 0) state_ = State::Whole;
        return;
    }
    framing_ = Framing::Close;
    // Without framing headers the body runs to the connection's end, which keepAlive then refuses
    // to reuse.
    step_ = Step::CloseBody;
}

void HttpAnswerReader::chunkSizeLine() {
    const QByteArrayView line(line_);
    qint64 size = 0;
    qsizetype i = 0;
    for (; i < line.size() && hexValue(line[i]) >= 0; ++i) {
        // Checked before each shift, so size * 16 + digit never passes qint64's maximum.
        if (size > (std::numeric_limits<qint64>::max() >> 4)) {
            fail(QStringLiteral("malformed answer: a chunk size too large"));
            return;
        }
        size = size * 16 + hexValue(line[i]);
    }
    // Extensions (";name=value") are allowed and ignored.
    qsizetype rest = i;
    while (rest < line.size() && isWhitespace(line[rest]))
        ++rest;
    // At least one hex digit is needed, and after blanks the line must end or begin an extension:
    // "1a;x=y" reads as 26, while " 1a" or "1g" fails.
    const bool ok =
        i > 0 && (rest == line.size() || (line[rest] == ';' && isFieldText(line.sliced(rest))));
    if (!ok) {
        fail(QStringLiteral("malformed answer: a malformed chunk size"));
        return;
    }
    // The zero chunk opens the trailers, which get their own byte and line counts.
    if (size == 0) {
        headBytes_ = 0;
        headerCount_ = 0;
        step_ = Step::Trailer;
        return;
    }
    left_ = size;
    step_ = Step::ChunkData;
}

void HttpAnswerReader::trailerLine() {
    const QByteArrayView line(line_);
    if (line.isEmpty()) {
        state_ = State::Whole;
        return;
    }
    // Trailer lines are checked and counted but not kept; headers() holds only the head's lines.
    if (!countHeadLine(line.size())) return;
    if (fieldNameEnd(line) < 0) {
        fail(QStringLiteral("malformed answer: a malformed trailer line"));
        return;
    }
    if (++headerCount_ > limits_.maxHeaders)
        fail(
            QStringLiteral("malformed answer: more than %1 trailer lines").arg(limits_.maxHeaders));
}
