#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A request as it came off the wire: nothing decoded yet.
struct RawRequest {
    QByteArray method; // "GET", "POST", ...
    QByteArray path;   // percent-encoded path, with or without the leading '/'
    QByteArray query;  // raw query string, without '?'
    QByteArray body;   // raw form body of a POST
    QByteArray host;   // the Host header
    QByteArray cookie; // the Cookie header
    QString client;    // the caller's address ("127.0.0.1")
    int depth = 0;     // 1 for a page served through a relay page
};

// The largest query string and form body a request may bring.
namespace RequestSize {
inline constexpr qsizetype MaxQueryBytes = 256 * 1024;
inline constexpr qsizetype MaxBodyBytes = 4 * 1024 * 1024;
} // namespace RequestSize

// What the HTTP front lets a request and a connection take before it
// refuses them.
struct HttpLimits {
    qsizetype maxRequestLine = RequestSize::MaxQueryBytes + 2048;
    qsizetype maxHeaderBytes = 16 * 1024;
    qsizetype maxBodyBytes = RequestSize::MaxBodyBytes;
    // Bodies, and heads beyond their first headAllowance bytes, of all
    // connections together, from their first byte until they are answered.
    qsizetype maxRequestBytesInFlight = 64 * 1024 * 1024;
    qsizetype headAllowance = 16 * 1024;
    // Connections held at once, and by one address and one network (the /24
    // of an IPv4 address, the /64 of an IPv6 one). When a bound is reached,
    // the biggest holder within it gives way to the newcomer with a
    // connection that carries no request received whole, else the newcomer
    // is turned away; a connection turned away is answered busy (503) where
    // it can be.
    int maxConnections = 256;
    int maxConnectionsPerAddress = 256;
    int maxConnectionsPerNetwork = 1024;
    // Connections closing after their last answer or a refusal (each until
    // its client took the answer and closed, a second or two at most),
    // beside those held: beyond it, one turned away is closed without an
    // answer.
    int maxConnectionsClosing = 512;
    // A connection answered is left this long to send its next request
    // before it may give way to a newcomer, and a request this long to
    // arrive whole; one opened this long ago gives way only when no other
    // may.
    int connectionGraceMs = 2000;
    int idleTimeoutMs = 15000;    // no byte in or out
    int requestTimeoutMs = 60000; // one request's head and body
    // A head's time to arrive whole. Clients send a head at once; the
    // longest the front takes (about 275 KB) comes in within it at the least
    // body rate below.
    int headTimeoutMs = 20000;
    // Answers written but not yet taken by the client: past this, no further
    // request of that connection is read until they drain.
    qsizetype maxQueuedWrite = 256 * 1024;
    // A body is dropped when one stretch of bodyWindowMs brings less than
    // this rate (or less than the rest of the body): whatever came before,
    // a body that stops arriving goes after a short pause.
    qsizetype minBodyBytesPerSecond = 16 * 1024;
    int bodyWindowMs = 2000;
    // Answers written and not yet taken, all connections together: past
    // this, the connections whose client has taken nothing for
    // answerStallMs are closed, those holding most first.
    qsizetype maxQueuedAnswers = 64 * 1024 * 1024;
    int answerStallMs = 1000;
};
