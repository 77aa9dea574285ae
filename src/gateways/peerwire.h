#pragma once
#include <QMetaType>
#include <QString>

// One text on a peer connection: the sender's portal id, "@", the sender's
// name, ",", the content. There is no framing: what one read returns is one
// text. "LINK" and "UNLINK" as contents announce and end a connection.
struct PeerText {
    qint32 senderId = 0;
    QString senderName;
    QString content;
    // The peer sent more than one text may hold: what came beyond was dropped.
    bool truncated = false;
};

Q_DECLARE_METATYPE(PeerText)

namespace PeerWire {
inline const QString Link = QStringLiteral("LINK");
inline const QString Unlink = QStringLiteral("UNLINK");

QString format(qint32 senderId, const QString &senderName, const QString &content);

// Splits a received text. Without "@" the id is 0 and the name is what stands
// before the first ","; without a "," (after the "@") the name is empty and
// the content is the whole text. A name ends at its first ",".
PeerText parse(const QString &text);

// The leading decimal number of text (blanks skipped, a sign and a fraction
// allowed), taken to the nearest 32-bit integer, a half to the even
// neighbour; 0 when there is none or it does not fit.
qint32 leadingId(QStringView text);
} // namespace PeerWire
