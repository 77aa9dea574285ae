#pragma once
#include "httprequest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Frames the bytes of one connection into requests, one at a time: a head
// (request line and header lines, every line ending in CR LF), then the body
// its Content-Length announces. The head is read strictly by HTTP/1.1's
// grammar, so that a server in front of it that reads the same bytes by
// that grammar sees the same requests, or a refusal: no whitespace around a
// field name, no folded lines, no control bytes in the target or a field
// value, a version of exactly HTTP/1.0 or HTTP/1.1. It takes no more than room() bytes at a time,
// so a part is refused (400, 413, 414, 431, 501) as soon as it passes its
// limit, before it is held, and bytes of a later request are left to the
// caller until the current one is answered. Knows no socket: bytes in,
// requests or a refusal out.
class HttpFramer {
public:
    enum class Step {
        More,    // waiting for bytes
        Head,    // a head was read; its body (maybe empty) follows
        Request, // a whole request is in request()
        Refused, // the bytes are no request within the limits: see refusal()
    };
    struct Refusal {
        int status = 0;
        QString reason;
    };

    // Keeps a copy of the limits: the framer may outlive what it was made
    // from (HttpFramer f(HttpLimits{})).
    explicit HttpFramer(const HttpLimits &limits) : limits_(limits) {}

    // How many bytes the framer takes now: the room left for the head, or
    // the rest of the body; none while a request waits for its answer.
    qsizetype room() const;
    // Appends up to room() bytes: to the head, or to the body.
    void feed(QByteArrayView bytes);
    // Appends up to n bytes that read(char *to, qsizetype n) writes in place
    // and counts (a negative count adds none); the count added.
    template <typename Read> qsizetype fill(qsizetype n, Read &&read) {
        QByteArray &to = state_ == State::Body ? request_.body : buffer_;
        n = qMin(n, room());
        if (n <= 0) return 0;
        const qsizetype had = to.size();
        to.resize(had + n);
        const qsizetype got = qBound<qsizetype>(0, read(to.data() + had, n), n);
        to.resize(had + got);
        return got;
    }
    // Frames what is held so far.
    Step step();
    // Starts the next request once the last one is answered; bytes that came
    // behind it stay.
    void next();
    // Drops everything held.
    void clear();
    // Refuses the request for a reason of the caller's (no room for it, the
    // server busy): like a refusal of the framer's own, no further request
    // is framed and the answer closes the connection.
    void refuse(int status, const QString &reason) { static_cast<void>(stop(status, reason)); }

    // The request: what is known of it so far (method and target once the
    // request line is read), all of it once step() gave Request.
    const RawRequest &request() const { return request_; }
    const Refusal &refusal() const { return refusal_; }
    bool keepAlive() const { return keepAlive_; }
    bool headOnly() const { return headOnly_; }
    bool expectsContinue() const { return expectContinue_; }
    qsizetype bodyLength() const { return bodyLength_; }
    // True while the body of a framed head is being read.
    bool readingBody() const { return state_ == State::Body; }
    // True while a request is begun and not yet whole.
    bool inRequest() const { return state_ == State::Body || !buffer_.isEmpty(); }
    // Bytes held for the head being read (and, while a request is answered,
    // of those behind it).
    qsizetype heldHeadBytes() const { return buffer_.size(); }
    // True while bytes beyond the request being answered are held.
    bool holdsBytes() const { return !buffer_.isEmpty(); }

private:
    enum class State { Head, Body, Ready, Refused };

    Step stop(int status, const QString &reason);
    // Checks the bytes not checked before; false when a line ends in a bare
    // LF or a CR is followed by anything but LF.
    bool scanLines();
    bool methodSoFarIsToken();
    Step parseHead();
    // The least size the head can have, from the bytes held so far.
    qsizetype earliestHeadEnd() const;
    void restartHead();

    HttpLimits limits_;
    State state_ = State::Head;
    QByteArray buffer_; // head bytes, and what came behind them
    RawRequest request_;
    Refusal refusal_;
    qsizetype bodyLength_ = 0;
    bool keepAlive_ = true;
    bool headOnly_ = false;
    bool expectContinue_ = false;
    // Scanning of the head, kept from one call to the next so that a head
    // arriving slowly is not scanned again from its start.
    qsizetype scanned_ = 0;         // bytes checked for line ends
    qsizetype methodScanned_ = 0;   // bytes checked for the method token
    bool methodDone_ = false;       // the method's space was seen
    qsizetype requestLineEnd_ = -1; // the CR ending the request line
    qsizetype headEnd_ = -1;        // bytes of the head, its empty line included
    QList<qsizetype> lineEnds_;     // the CR ending each header line
};
