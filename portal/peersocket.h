#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

class QSocketNotifier;

// A connected stream socket's descriptor, owned and read without a buffer of
// its own: a client's bytes stay in the kernel until they are read, so none
// is held here beyond what the reader takes. The peer's end of sending (a
// shut down sending side, or a close) ends only the reading side: what is
// written after it still goes out. Written blocks are queued (shared, not
// copied) and sent as the kernel takes them, from the event loop.
class PeerSocket : public QObject {
    Q_OBJECT
public:
    // Takes the descriptor of a connected socket; closes it when destroyed.
    explicit PeerSocket(qintptr descriptor, QObject *parent = nullptr);
    ~PeerSocket() override;

    // The peer's address; null for a socket that is not an IP one.
    QHostAddress peerAddress() const { return peer_; }
    // Bytes that wait in the kernel to be read.
    qint64 bytesAvailable() const;
    // Reads up to n of them, without waiting; the count read (0 when none
    // waits).
    qint64 read(char *to, qint64 n);
    // Reads and drops up to n of them; the count dropped.
    qint64 skip(qint64 n);
    // True once every byte the peer sent is read and it sends no more.
    bool peerFinished() const { return peerFinished_; }

    // Queues bytes to send; they go out from the event loop (bytesWritten).
    void write(const QByteArray &bytes);
    // The same with a copy of the bytes (the caller reuses its buffer).
    void write(const char *data, qsizetype size) { write(QByteArray(data, size)); }
    // Bytes queued and not yet taken by the kernel.
    qint64 bytesToWrite() const { return queued_; }
    // Hands the kernel what it takes now; true when it took some.
    bool flush();
    // Ends our sending side once nothing is queued; reading goes on.
    void shutdownWrite();
    // Closes the descriptor at once; what is queued is dropped.
    void abort();

signals:
    // Bytes wait to be read. While the reader takes none, it is not told
    // again until it reads.
    void readyRead();
    void bytesWritten(qint64 bytes);
    // The peer sends no more (every byte before its end is read).
    void readFinished();
    // The connection broke (reset, or a write the peer can no longer take).
    void failed();

private:
    void readable();
    void fail();

    int fd_ = -1;
    QHostAddress peer_;
    QSocketNotifier *reader_ = nullptr;
    QSocketNotifier *writer_ = nullptr;
    QList<QByteArray> queue_;
    qsizetype sentOfFirst_ = 0;
    qint64 queued_ = 0;
    quint64 reads_ = 0;
    bool peerFinished_ = false;
    bool failed_ = false;
    bool flushPosted_ = false;
};
