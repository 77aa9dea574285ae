#pragma once
// Reads one HTTP/1.1 answer from the bytes a connection delivers, and tells
// whether the answer came whole: the status line and headers (within bounds),
// interim (1xx) answers skipped, then the body by its framing. It holds no
// socket: bytes go in as they arrive, the body's bytes come out, and the
// connection's end is reported to it.
//
// The body's framing: none for 204 and 304;
// "Transfer-Encoding: chunked" before any Content-Length; else one valid
// Content-Length; else the body ends when the server closes the connection.
// The answer is whole once the zero-size chunk and the end of the trailers
// came, once exactly the announced bytes came, or when the server closed a
// body that the close ends (over TLS, with the TLS close). Anything else at the connection's end is
// a broken answer, and so is an answer whose head or chunk framing is malformed.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

// Bounds on what an answer's head may hold; the body is bounded by its reader.
struct HttpAnswerLimits {
    qsizetype maxLineBytes = 8 * 1024;  // one status, header, trailer or chunk-size line
    qsizetype maxHeadBytes = 64 * 1024; // all lines of one head, or of the trailers
    int maxHeaders = 128;               // header lines of one head, or trailer lines
    int maxInterimAnswers = 16;         // 1xx answers before the final one
};

class HttpAnswerReader {
public:
    using Limits = HttpAnswerLimits;
    enum class State {
        Head,   // the final answer's head has not all come yet
        Body,   // the head is read; the body is coming
        Whole,  // the answer is complete
        Broken, // the answer is malformed, or the connection ended before it was whole
    };
    enum class Framing { None, Length, Chunked, Close };

    HttpAnswerReader() = default;
    explicit HttpAnswerReader(Limits limits);

    // Starts over for the answer to the next request.
    void reset();

    // Takes bytes from the connection and appends the body's bytes to body.
    // Returns how many of the bytes it used: it stops after the final
    // answer's head (so its reader can look at the head before the body) and
    // at the answer's end; the bytes past the end do not belong to it. Once
    // Whole or Broken it takes nothing.
    qsizetype feed(QByteArrayView bytes, QByteArray &body);
    // The connection has ended: the answer is whole only if its framing
    // says it ends here. bodyMayEnd false: the close cannot mark the end of a
    // body (a TLS connection closed without its TLS close), so a body that
    // only the close would end is broken.
    void closed(bool bodyMayEnd = true);

    State state() const { return state_; }
    bool headRead() const { return state_ == State::Body || state_ == State::Whole; }
    // True once any byte of an answer came.
    bool anyByte() const { return anyByte_; }
    // Why the answer is broken.
    QString error() const { return error_; }

    int status() const { return status_; }
    // The announced body length, -1 without one.
    qint64 contentLength() const { return framing_ == Framing::Length ? length_ : -1; }
    // Body bytes taken so far.
    qint64 bodyBytes() const { return bodyBytes_; }
    // The final answer's header lines, names as sent.
    const QList<QPair<QByteArray, QByteArray>> &headers() const { return headers_; }
    // The first header of that name (without regard to case), empty if none.
    QByteArray header(QByteArrayView name) const;
    // True when the connection may carry another request after this whole
    // answer: HTTP/1.1 without "Connection: close" (HTTP/1.0 with
    // "Connection: keep-alive"), a body that did not end with the close, and
    // no conflicting framing.
    bool keepAlive() const;

private:
    enum class Step {
        StatusLine,
        HeaderLine,
        LengthBody,
        CloseBody,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailer
    };

    // Gathers one line ending in CRLF; true with line_ complete.
    bool takeLine(QByteArrayView bytes, qsizetype &at);
    void fail(const QString &why);
    void statusLine();
    void headerLine();
    void headEnded();
    void chunkSizeLine();
    void trailerLine();
    bool countHeadLine(qsizetype size);

    Limits limits_;
    State state_ = State::Head;
    Step step_ = Step::StatusLine;
    QString error_;
    bool anyByte_ = false;
    QByteArray line_;
    bool sawCr_ = false;

    int status_ = 0;
    int minorVersion_ = 1;
    int interim_ = 0;
    qsizetype headBytes_ = 0;
    int headerCount_ = 0;
    QList<QPair<QByteArray, QByteArray>> headers_;
    Framing framing_ = Framing::Close;
    qint64 length_ = -1;   // announced length, or the current chunk's size
    qint64 left_ = 0;      // bytes of the length or chunk still to come
    qint64 bodyBytes_ = 0; // body bytes handed out
    bool conflicting_ = false;
};
