#pragma once
// Pieces the messaging tests share: logging members in through the real login
// request (from the client, or from a given loopback address so that the
// portal keeps that address as the member's), raw peers, and the local
// message table of a program folder.
#include "base/config.h"
#include "base/gbk.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "gateways/peerprotocol.h"
#include "gateways/peertable.h"
#include "messaging/frmpeer.h"
#include "messaging/messagingforms.h"
#include "net/portalread.h"
#include "net/portalrequests.h"
#include "platform/msgbox.h"
#include "sessionwriter.h"
#include "xixirows.h"

#include <QHostAddress>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVariantList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace MessagingTest {
// The peer addresses of the two copies of the client.
inline const QHostAddress AddressA(QStringLiteral("127.0.0.2"));
inline const QHostAddress AddressB(QStringLiteral("127.0.0.3"));
inline const QHostAddress AddressC(QStringLiteral("127.0.0.4"));

// True when nothing holds `port` on `address` (listening, connected or
// waiting to close).
inline bool portFree(const char *address, quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &at.sin_addr);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr *>(&at), sizeof at) == 0;
    ::close(fd);
    return free;
}

// The peer port of this test process: one that is free on all three peer
// addresses, below the range the system hands out for outgoing connections
// (so no socket of another test takes it by chance), never 8088 (where a
// user's client listens on every address). Each process draws its own, so
// test runs side by side do not meet.
inline quint16 choosePeerPort() {
    int ephemeralLow = 32768;
    if (FILE *f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%d", &ephemeralLow) != 1) ephemeralLow = 32768;
        std::fclose(f);
    }
    const int high = std::max(ephemeralLow - 1, 11000);
    const int low = std::max(10000, high - 12000);
    std::mt19937 draw(std::random_device{}() ^ unsigned(::getpid()));
    std::uniform_int_distribution<int> pick(low, high);
    for (int attempt = 0; attempt < 500; ++attempt) {
        const auto port = quint16(pick(draw));
        if (port == 8088) continue;
        if (portFree("127.0.0.2", port) && portFree("127.0.0.3", port) &&
            portFree("127.0.0.4", port))
            return port;
    }
    return 0;
}
inline const quint16 PeerPort = choosePeerPort();

// The client started as copy A: online through a proxy, pages read
// directly, listening on A's peer address (a fresh registration: no peers
// known yet), and no message box logged.
inline void startAsClientA() {
    Config::AccessType = 2;
    testSession().FetchMode = 2;
    registerMessagingForms(PeerEndpoint{AddressA, PeerPort});
    MsgBox::clearLog();
}

// The login request the client sends, from the client's own transfer control;
// fills the member state from the answer as the login window does.
inline bool clientLogin(const QString &number, const QString &password) {
    bool loggedIn = false;
    const bool ok = PortalRead::rows(PortalRequest::loginAddress(number, password), 7,
                                     [&](const QStringList &cells) {
                                         testSession().OwnFirmId = cells.at(0).toInt();
                                         testSession().OwnUserNo = cells.at(1);
                                         testSession().OwnFirmName = cells.at(2);
                                         loggedIn = session().OwnFirmId != 0;
                                     });
    testSession().LoggedIn = ok && loggedIn;
    testSession().LoginMode = session().LoggedIn ? 1 : 0;
    return session().LoggedIn;
}

// A GET of the emulator from a socket bound to `from`; the answer's body.
inline QString getFrom(const EmulatorFixture &portal, const QHostAddress &from,
                       const QString &pathAndQuery) {
    QTcpSocket socket;
    if (!socket.bind(from, 0)) return QString();
    socket.connectToHost(QHostAddress::LocalHost, portal.port());
    if (!socket.waitForConnected(5000)) return QString();
    socket.write("GET /" + pathAndQuery.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                 QByteArray::number(portal.port()) + "\r\nConnection: close\r\n\r\n");
    // The answer is complete when its Content-Length is in (the server may
    // keep the connection open).
    QByteArray answer;
    qsizetype body = -1;
    qsizetype length = -1;
    // The wait ends as soon as bytes come; its bound only guards a hang (a
    // login's password check on a loaded machine takes seconds).
    while (body < 0 || answer.size() - body < length) {
        if (!socket.waitForReadyRead(30000)) break;
        answer += socket.readAll();
        if (body < 0 && (body = answer.indexOf("\r\n\r\n")) >= 0) {
            body += 4;
            const QByteArray head = answer.left(body).toLower();
            const qsizetype at = head.indexOf("content-length:");
            length =
                at < 0 ? 0
                       : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        }
    }
    return body < 0 ? QString() : Gbk::decode(answer.mid(body, length));
}

// The member's login request sent from `from`: the portal then keeps that
// address as the member's and marks it online.
inline bool loginFrom(const EmulatorFixture &portal, const QHostAddress &from,
                      const QString &number, const QString &password) {
    const QString answer =
        getFrom(portal, from,
                QStringLiteral("_vti_login/_vti_login2.asp?") +
                    EmulatorFixture::query({{QStringLiteral("USER_NO"), number},
                                            {QStringLiteral("USER_PASS"), password},
                                            {QStringLiteral("SOFT_VER"), QStringLiteral("1.0")}}));
    const auto rows = EmulatorFixture::table(answer);
    return rows && !rows->isEmpty() && rows->first().value(0) != u"0";
}

// Adds a row to the local message table of the DATA.MDB at path.

// Rows of the local table XIXI of a DATA.MDB, in the order written: QYXX_ID,
// QYXX, USER_ID, USERNAME, dtime, content.
inline QList<QVariantList> xixiRows(const QString &databasePath, const QString &where = QString()) {
    QList<QVariantList> out;
    const QString name = QStringLiteral("xixi-check");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT QYXX_ID, QYXX, USER_ID, USERNAME, dtime, content FROM "
                                  "XIXI ") +
                   (where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where) +
                   QStringLiteral(" ORDER BY id"));
            while (q.next())
                out.append(
                    {q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// A raw peer: a socket from `from` to a message window's listener.
inline bool connectRaw(QTcpSocket &socket, const QHostAddress &from, const QHostAddress &to) {
    if (!socket.bind(from, 0)) return false;
    socket.connectToHost(to, PeerPort);
    return socket.waitForConnected(5000);
}

// True when everything a peer sent to element k of a connection engine has
// been read: nothing waits in the socket nor in the system's receive queue.
inline bool drained(const QObject *engine, int k) {
    const QTcpSocket *socket = nullptr;
    for (const QTcpSocket *s :
         engine->findChildren<QTcpSocket *>(QStringLiteral("TcpPeer_%1").arg(k)))
        if (s->state() == QAbstractSocket::ConnectedState) socket = s;
    if (!socket || socket->bytesAvailable() > 0) return false;
    int queued = 0;
    return ::ioctl(int(socket->socketDescriptor()), FIONREAD, &queued) == 0 && queued == 0;
}

inline bool sendRaw(QTcpSocket &socket, const QString &text) {
    const QByteArray bytes = Gbk::encode(text);
    if (socket.write(bytes) != bytes.size()) return false;
    return socket.waitForBytesWritten(5000) || socket.bytesToWrite() == 0;
}
} // namespace MessagingTest
