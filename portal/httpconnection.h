#pragma once
#include "answer.h"
#include "httpframer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

class PeerSocket;

// One client connection: pumps the bytes its framer takes from the socket
// (the framer refuses a part as soon as it passes its limit, before it is
// held), hands each request to the server and writes its answer, keeping the
// connection open between requests. A body, and a head beyond its first
// few kilobytes, count against the request bytes in flight of all
// connections as their bytes arrive. While the client leaves answers unread
// past a bound, the next request stays in the kernel's buffers. A client
// that ends its sending side gets the answers of the requests it sent whole
// before that; one it cut short is dropped. Its times are read from a clock
// the owner gives (steady_clock's by default).
class HttpConnection : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(HttpConnection *, const RawRequest &)>;
    using Refusal = std::function<void(const QByteArray &method, const QByteArray &path, int status,
                                       const QString &reason)>;
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // Takes the socket over (it becomes the connection's child).
    HttpConnection(PeerSocket *socket, const HttpLimits &limits, qsizetype &requestBytesInFlight,
                   Handler handler, Refusal refusal, Now now = &Clock::now,
                   QObject *parent = nullptr);
    ~HttpConnection() override;

    // Writes the answer of the request handed out last.
    void respond(const PortalResponse &response);
    // True while the server works on a request of this connection.
    bool answering() const { return state_ == State::Answering; }
    // Milliseconds since the last byte came in or went out.
    qint64 idleMs() const { return since(lastActivity_); }
    // Bytes per second at which the request being read has come in so far
    // (since its first byte).
    qint64 arrivalRate() const;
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

    // What closing this connection for another's sake would cost its client.
    enum class Standing {
        Quiet,    // no request under way, nothing in or out for graceMs: a close costs nothing
        New,      // no request yet, opened less than graceMs ago: turned away, it is told so
        Fresh,    // answered less than graceMs ago, no request under way: its client may be
                  // sending its next request, which a close would drop unanswered
        Arriving, // a request begun less than graceMs ago, not yet whole
        Overdue,  // a request begun graceMs ago or more, still not whole: nothing of it has
                  // run, so a close costs its client only the bytes sent so far
        Received, // a request whole: in work, or its answer not yet taken
        Leaving,  // closing already
    };
    // From what the connection holds; bytes still in the kernel's buffer are
    // seen by requestArriving().
    Standing standing(int graceMs) const;
    // True when bytes wait in the kernel, not read yet: a request arrives.
    bool requestArriving() const;
    // Gives the connection's slot up; only one whose request is not whole
    // gives way. One between requests that answered before is closed
    // without a word once what was written is out (its client opens another
    // for its next request); one whose request is still arriving, or that
    // never sent one, is answered busy (503) and closed. Closing already:
    // nothing.
    void giveWay();
    // Turns a connection away before it sent anything: answered busy (503)
    // and closed once the answer is out.
    void turnAway();
    bool leaving() const { return state_ == State::Draining || state_ == State::Closed; }

    // The server's record of the slot this connection holds: the keys of its
    // address and network, and the counts of connections each holds (null
    // while it holds no slot).
    struct Slot {
        QByteArray address;
        QByteArray network;
        int *byAddress = nullptr;
        int *byNetwork = nullptr;
    };
    Slot slot;

signals:
    // The last answer is written: the connection carries no further request
    // and closes once its client took it.
    void finishing(HttpConnection *connection);
    void closed(HttpConnection *connection);

private:
    // Whether a head or a body is being read is the framer's to know.
    enum class State { Reading, Answering, Draining, Closed };

    void readSome();
    // The client sends no more: what it sent whole is answered, then the
    // connection closes; a request it cut short is dropped.
    void endOfInput();
    qint64 since(Clock::time_point then) const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now_() - then).count();
    }
    // A head was framed: its body's room is taken as its bytes arrive; false
    // when it was refused.
    bool startBody();
    QString peerAddress() const;
    void refuse(int status, const QString &reason);
    // Answers status and closes once the answer is out, without a log line.
    void answerAndClose(int status, const QString &reason);
    void startRequest();
    void releaseInFlight();
    // No more requests: the connection gives up its slot and closes once
    // what was written is out.
    void startDraining();
    void finishDraining();
    bool writeQueueFull() const;
    // Counts bytes of the request being read against the bytes in flight of
    // all connections; false (after refusing the request) when there is no
    // room for them.
    bool reserveInFlight(qsizetype bytes);

    PeerSocket *socket_;
    const HttpLimits &limits_;
    qsizetype &requestBytesInFlight_;
    Handler handler_;
    Refusal refusal_;
    State state_ = State::Reading;
    HttpFramer framer_;
    QByteArray out_; // the head of the answer being written
    qsizetype reserved_ = 0;
    // What answers hold until their bytes are all taken (room of the answer
    // budget); let go once the socket has nothing left to write.
    QList<std::shared_ptr<const void>> holds_;
    qsizetype windowStartBody_ = 0; // body bytes in when the stretch began
    bool halfClosed_ = false;
    bool answeredAny_ = false;
    Now now_;
    qsizetype requestBytes_ = 0; // of the request being read, head and body
    Clock::time_point lastActivity_;
    Clock::time_point requestStarted_;
    Clock::time_point bodyWindow_;
    Clock::time_point lastWritten_;
};
