#include "peersocket.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
bool wouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}
} // namespace

PeerSocket::PeerSocket(qintptr descriptor, QObject *parent)
    : QObject(parent), fd_(int(descriptor)) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd_, reinterpret_cast<sockaddr *>(&address), &length) == 0 &&
        (address.ss_family == AF_INET || address.ss_family == AF_INET6))
        peer_ = QHostAddress(reinterpret_cast<const sockaddr *>(&address));
    reader_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    // Woken only while the kernel leaves queued bytes: each change of a
    // notifier costs the event loop a look through all of them.
    writer_ = new QSocketNotifier(QSocketNotifier::Write, this);
    writer_->setSocket(descriptor);
    connect(reader_, &QSocketNotifier::activated, this, &PeerSocket::readable);
    connect(writer_, &QSocketNotifier::activated, this, [this] { flush(); });
}

PeerSocket::~PeerSocket() {
    abort();
}

qint64 PeerSocket::bytesAvailable() const {
    int pending = 0;
    return fd_ >= 0 && ::ioctl(fd_, FIONREAD, &pending) == 0 ? pending : 0;
}

void PeerSocket::readable() {
    if (fd_ < 0 || failed_) return;
    if (bytesAvailable() == 0) {
        // Readable with nothing to read: the peer's end, a broken
        // connection, or (rarely) a wake-up for nothing.
        char byte = 0;
        const ssize_t got = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got == 0) {
            peerFinished_ = true;
            reader_->setEnabled(false);
            emit readFinished();
            return;
        }
        if (got < 0) {
            if (!wouldBlock()) fail();
            return;
        }
    }
    const quint64 before = reads_;
    emit readyRead();
    // Not taken now: the bytes wait in the kernel, and the reader is not
    // woken again for them until it reads.
    if (reads_ == before && fd_ >= 0) reader_->setEnabled(false);
}

qint64 PeerSocket::read(char *to, qint64 n) {
    if (fd_ < 0 || failed_ || n <= 0) return 0;
    ++reads_;
    if (!peerFinished_) reader_->setEnabled(true);
    const ssize_t got = ::recv(fd_, to, size_t(n), MSG_DONTWAIT);
    if (got > 0) return got;
    // The peer's end (got 0) is told by the notifier, which sees it next.
    if (got < 0 && !wouldBlock()) fail();
    return 0;
}

qint64 PeerSocket::skip(qint64 n) {
    char scratch[16384];
    qint64 dropped = 0;
    while (dropped < n) {
        const qint64 got = read(scratch, qMin<qint64>(sizeof scratch, n - dropped));
        if (got <= 0) break;
        dropped += got;
    }
    return dropped;
}

void PeerSocket::write(const QByteArray &bytes) {
    if (fd_ < 0 || failed_ || bytes.isEmpty()) return;
    queue_.append(bytes);
    queued_ += bytes.size();
    // Sent from the event loop, as any socket sends; the kernel mostly takes
    // it all at once.
    if (!flushPosted_ && !writer_->isEnabled()) {
        flushPosted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                flushPosted_ = false;
                flush();
            },
            Qt::QueuedConnection);
    }
}

bool PeerSocket::flush() {
    qint64 sent = 0;
    while (fd_ >= 0 && !failed_ && !queue_.isEmpty()) {
        const QByteArray &block = queue_.first();
        const ssize_t n = ::send(fd_, block.constData() + sentOfFirst_,
                                 size_t(block.size() - sentOfFirst_), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (!wouldBlock()) fail();
            break;
        }
        sent += n;
        queued_ -= n;
        sentOfFirst_ += n;
        if (sentOfFirst_ == block.size()) {
            queue_.removeFirst();
            sentOfFirst_ = 0;
        }
    }
    if (fd_ >= 0) writer_->setEnabled(!failed_ && !queue_.isEmpty());
    if (sent > 0) emit bytesWritten(sent);
    return sent > 0;
}

void PeerSocket::shutdownWrite() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void PeerSocket::abort() {
    if (fd_ < 0) return;
    reader_->setEnabled(false);
    writer_->setEnabled(false);
    ::close(fd_);
    fd_ = -1;
    queue_.clear();
    queued_ = 0;
    sentOfFirst_ = 0;
}

void PeerSocket::fail() {
    if (failed_) return;
    failed_ = true;
    reader_->setEnabled(false);
    writer_->setEnabled(false);
    // Told from the event loop: the failure may be found inside a read or a
    // write of the owner's own.
    QMetaObject::invokeMethod(this, &PeerSocket::failed, Qt::QueuedConnection);
}
