#pragma once
// Messages between members: the portal's side (the partner's address,
// messages stored for members that could not be reached directly, the fetch
// of those stored for the logged-in member) and the local history table
// XIXI as the history window reads it. Portal requests go out by the fetch
// mode, without the connection check.
#include "gateways/peertable.h"
#include "gateways/result.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class MessageGateway {
public:
    // The mark of a relayed message, after its content.
    static inline const QString RelayMark = QStringLiteral("（由服务器中转）");

    // The partner's name, address and online flag from the last row of the
    // answer (id = firmId, port = peerPort); nothing when the answer has no
    // row. Failure Transfer when the request failed.
    static Gateway::Result<std::optional<PeerEntry>> targetFirm(qint32 firmId, int peerPort);

    // Stores text on the portal for the member of `to`, from the logged-in
    // member. Failure Transfer unless the portal answered with its table.
    static Gateway::Status relay(const PeerEntry &to, const QString &text);

    struct Relayed {
        qint32 senderId = 0;
        QString senderName;
        QDateTime time;
        QString content;
    };
    // The messages stored for the logged-in member, in the answer's order.
    // Stops with a failure at the first row that cannot be read (a sender id
    // that is not a number, a time that is not a date), or when the handler
    // returns false; rows handled before stay handled. An answer without rows
    // is a success.
    static Gateway::Status fetchRelayed(const std::function<bool(const Relayed &)> &perRow);

    // A time cell of the portal: "yyyy-MM-dd HH:mm:ss" (or with "/" and
    // without leading zeros, or a date alone); invalid when it is none of these.
    static QDateTime portalTime(const QString &cell);

    // The other party of every stored message of the member: receivers of
    // what it sent and senders of what it received.
    struct Contact {
        qint32 id = 0;
        QString name;
    };
    static Gateway::Result<QList<Contact>> contacts(qint32 ownFirmId);

    // A stored message to or from the partner, newest first.
    struct Stored {
        qint32 id = 0;     // row id
        QString time;      // as stored
        bool sent = false; // true: to the partner
        QString content;   // as stored
    };
    static Gateway::Result<QList<Stored>> conversation(qint32 partnerId);
};
