#pragma once
#include "gateways/peertable.h"

#include <QDateTime>
#include <QString>

#include <functional>

// The portal's side of messaging: the partner's address, messages stored for
// members that could not be reached directly, and the fetch of those stored
// for the logged-in member. Requests go out by the fetch mode, without the
// connection check.
namespace MessageRelay {
// The mark of a relayed message, after its content.
inline const QString RelayMark = QStringLiteral("（由服务器中转）");

// The partner's name, address and online flag; the last row of the answer
// fills entry (id = firmId, port = peerPort). False when the request failed.
bool LoadTargetFirm(qint32 firmId, int peerPort, PeerEntry &entry);

// Stores text on the portal for the member of entry, from the logged-in
// member. True when the portal answered with its table.
bool RelayMessage(const PeerEntry &to, const QString &text);

struct Relayed {
    qint32 senderId = 0;
    QString senderName;
    QDateTime time;
    QString content;
};
// The messages stored for the logged-in member, in the answer's order. Stops
// with false at the first row that cannot be read (a sender id that is not a
// number, a time that is not a date), or when the handler returns false;
// rows handled before stay handled. An answer without rows is a success.
bool FetchRelayed(const std::function<bool(const Relayed &)> &perRow);

// A time cell of the portal: "yyyy-MM-dd HH:mm:ss" (or with "/" and without
// leading zeros, or a date alone); invalid when it is none of these.
QDateTime portalTime(const QString &cell);
} // namespace MessageRelay
