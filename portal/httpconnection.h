#pragma once
#include "answer.h"
#include "httpframer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

class QTcpSocket;

// One client connection: pumps the bytes its framer takes from the socket
// (the framer refuses a part as soon as it passes its limit, before it is
// held), hands each request to the server and writes its answer, keeping the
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
    // answer was written, when it took none of it yet), judged after offering
    // the socket what it can take now: time this thread spent on other work
    // never counts against a client that keeps reading.
    qint64 writeStalledMs();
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
    // A head was framed: its body's room is taken as its bytes arrive.
    void startBody();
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
    HttpFramer framer_;
    QByteArray out_; // the head of the answer being written
    // What answers hold until their bytes are all taken (room of the answer
    // budget); let go once the socket has nothing left to write.
    QList<std::shared_ptr<const void>> holds_;
    qsizetype reservedBody_ = 0;
    qsizetype windowStartBody_ = 0; // body bytes in when the stretch began
    bool keepAlive_ = true;
    bool headOnly_ = false;
    bool halfClosed_ = false;
    QElapsedTimer lastActivity_;
    QElapsedTimer requestStarted_;
    QElapsedTimer bodyWindow_;
    QElapsedTimer lastWritten_;
};
