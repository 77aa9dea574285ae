#include "platform/singleinstance.h"

#include "platform/windowplacement.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
constexpr QByteArrayView kRequest = "activate\n";
constexpr QByteArrayView kAnswer = "ok\n";

int &lockFd() {
    static int fd = -1;
    return fd;
}

std::unique_ptr<QLocalServer> &server() {
    static std::unique_ptr<QLocalServer> s;
    return s;
}

// Every shown window of the program comes forward, whole on the screen with its
// frame wherever the user or the window manager moved it: the main window
// first, the others (the login window, a modal window) over it, and the one the
// user works in is activated: an open modal window, else the last other window,
// else the main window.
void bringForward() {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return;
    QWidget *main = nullptr;
    QList<QWidget *> others;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || top->windowType() == Qt::ToolTip || top->windowType() == Qt::Popup)
            continue;
        if (!main && qobject_cast<QMainWindow *>(top))
            main = top;
        else
            others.append(top);
    }
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && others.removeOne(modal)) others.append(modal);
    QList<QWidget *> order;
    if (main) order.append(main);
    order.append(others);
    for (QWidget *w : std::as_const(order)) {
        if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        WindowPlacement::keepOnScreen(w);
        w->raise();
    }
    if (!order.isEmpty()) order.last()->activateWindow();
}

void serve(QLocalSocket *socket) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
        if (!socket->canReadLine()) {
            // Only the one short request is understood.
            if (socket->bytesAvailable() > kRequest.size()) socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(kRequest.size() + 1);
        if (line == kRequest) {
            bringForward();
            socket->write(kAnswer.data(), kAnswer.size());
            socket->flush();
        }
        socket->disconnectFromServer();
    });
}

void listen() {
    auto s = std::make_unique<QLocalServer>();
    s->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the lock holder listens here: a socket file left by a copy that
    // died is ours to replace.
    QLocalServer::removeServer(SingleInstance::socketPath());
    if (!s->listen(SingleInstance::socketPath())) return; // no bringing forward, still one copy
    QLocalServer *raw = s.get();
    QObject::connect(raw, &QLocalServer::newConnection, raw, [raw] {
        while (QLocalSocket *socket = raw->nextPendingConnection())
            serve(socket);
    });
    server() = std::move(s);
}

QString runtimeFile(const QString &name) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return QDir(dir).filePath(name);
}
} // namespace

namespace SingleInstance {
QString lockPath() {
    return runtimeFile(QStringLiteral("portal-client.lock"));
}

QString socketPath() {
    return runtimeFile(QStringLiteral("portal-client.sock"));
}

bool acquire() {
    if (lockFd() >= 0) return true;
    const QByteArray path = QFile::encodeName(lockPath());
    // The file stays in place between runs (removing it would let two starts
    // lock two different files); whoever holds the lock on it is the one copy.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true; // no runtime folder to lock in: do not keep the user out
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lockFd() = fd;
    // The holder's process number, for whoever looks at the file.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
    listen();
    return true;
}

void release() {
    server().reset();
    if (lockFd() < 0) return;
    ::close(lockFd()); // drops the lock
    lockFd() = -1;
}

bool bringRunningCopyForward(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The running copy may hold the lock a moment before it listens.
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 0)))) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    socket.write(kRequest.data(), kRequest.size());
    if (!socket.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 0)))) return false;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired()) return false;
        if (!socket.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)))) return false;
    }
    return socket.readLine(kAnswer.size() + 1) == kAnswer;
}
} // namespace SingleInstance
