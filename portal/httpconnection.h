#pragma once
#include "answer.h"
#include "portalservice.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <functional>

class QTcpSocket;

// What the HTTP front lets a request take before it refuses it.
struct HttpLimits {
    qsizetype maxRequestLine = PortalService::MaxQueryBytes + 2048;
    qsizetype maxHeaderBytes = 16 * 1024;
    qsizetype maxBodyBytes = PortalService::MaxBodyBytes;
    qsizetype maxBodiesInFlight = 64 * 1024 * 1024; // all connections together
    int maxConnections = 256;
    int idleTimeoutMs = 15000;    // no byte in or out
    int requestTimeoutMs = 60000; // one request's head and body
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

// One client connection: reads requests one at a time within the limits
// (refusing with 413, 414 or 431 as soon as a part passes its limit, before
// it is held), hands each to the server and writes its answer, keeping the
// connection open between requests. A body counts against the bodies in
// flight as its bytes arrive. While the client leaves answers unread past a
// bound, the next request stays in the kernel's buffers.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(HttpConnection *, const RawRequest &)>;
    using Refusal = std::function<void(const QByteArray &method, const QByteArray &path, int status,
                                       const QString &reason)>;

    HttpConnection(QTcpSocket *socket, const HttpLimits &limits, qsizetype &bodiesInFlight,
                   Handler handler, Refusal refusal, QObject *parent = nullptr);
    ~HttpConnection() override;

    // Writes the answer of the request handed out last.
    void respond(const PortalResponse &response);
    // True while the server works on a request of this connection.
    bool answering() const { return state_ == State::Answering; }
    // Milliseconds since the last byte came in or went out.
    qint64 idleMs() const { return lastActivity_.elapsed(); }
    // Milliseconds since the client last took answer bytes (or since the
    // answer was written, when it took none of it yet).
    qint64 writeStalledMs() const { return lastWritten_.elapsed(); }
    // Answer bytes written but not yet taken by the client.
    qint64 queuedBytes() const;
    // Closes when idle or slow beyond the limits; true when it did.
    bool closeIfStale();
    void closeNow();

signals:
    void closed(HttpConnection *connection);

private:
    enum class State { Head, Body, Answering, Draining, Closed };

    void readSome();
    bool parseHead(qsizetype headEnd);
    bool methodSoFarIsToken() const;
    // True when the first headBytes of the buffer (the head read so far)
    // end a line with a bare LF or hold a CR that no LF follows.
    bool mixedLineEnds(qsizetype headBytes);
    QString peerAddress() const;
    void refuse(int status, const QString &reason);
    void startRequest();
    void releaseBody();
    void finishDraining();
    bool writeQueueFull() const;
    // Counts bytes of the body being read against the bodies in flight; false
    // (after refusing the request) when there is no room for them.
    bool reserveBody(qsizetype bytes);

    QTcpSocket *socket_;
    const HttpLimits &limits_;
    qsizetype &bodiesInFlight_;
    Handler handler_;
    Refusal refusal_;
    State state_ = State::Head;
    QByteArray buffer_;
    QByteArray out_; // the head of the answer being written
    RawRequest request_;
    qsizetype bodyLength_ = 0;
    qsizetype reservedBody_ = 0;
    qsizetype headScanned_ = 0;     // bytes of buffer_ checked for line ends
    qsizetype windowStartBody_ = 0; // body bytes in when the stretch began
    bool keepAlive_ = true;
    bool headOnly_ = false;
    bool halfClosed_ = false;
    QElapsedTimer lastActivity_;
    QElapsedTimer requestStarted_;
    QElapsedTimer bodyWindow_;
    QElapsedTimer lastWritten_;
};
