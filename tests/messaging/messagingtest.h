#pragma once
// Pieces the messaging tests share: logging members in through the real login
// request (from the client, or from a given loopback address so that the
// portal keeps that address as the member's), raw peers, and the local
// message table of a program folder.
#include "emulatorfixture.h"
#include "gbk.h"
#include "globals.h"
#include "portalread.h"
#include "portalrequests.h"

#include <QHostAddress>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVariantList>

namespace MessagingTest {
// The peer addresses of the two copies of the client.
inline const QHostAddress AddressA(QStringLiteral("127.0.0.2"));
inline const QHostAddress AddressB(QStringLiteral("127.0.0.3"));
inline const QHostAddress AddressC(QStringLiteral("127.0.0.4"));
constexpr quint16 PeerPort = 8088;

// The login request the client sends, from the client's own transfer control;
// fills the member state from the answer as the login window does.
inline bool clientLogin(const QString &number, const QString &password) {
    bool loggedIn = false;
    const bool ok = PortalRead::rows(PortalRequest::loginAddress(number, password), 7,
                                     [&](const QStringList &cells) {
                                         Member::OwnFirmId = cells.at(0).toInt();
                                         Member::OwnUserNo = cells.at(1);
                                         Member::OwnFirmName = cells.at(2);
                                         loggedIn = Member::OwnFirmId != 0;
                                     });
    Member::LoggedIn = ok && loggedIn;
    Member::LoginMode = Member::LoggedIn ? 1 : 0;
    return Member::LoggedIn;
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
    while (body < 0 || answer.size() - body < length) {
        if (!socket.waitForReadyRead(5000)) break;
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

inline bool sendRaw(QTcpSocket &socket, const QString &text) {
    const QByteArray bytes = Gbk::encode(text);
    if (socket.write(bytes) != bytes.size()) return false;
    return socket.waitForBytesWritten(5000) || socket.bytesToWrite() == 0;
}
} // namespace MessagingTest
