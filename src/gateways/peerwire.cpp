/*
 * Builds and splits the texts of the peer wire. format joins id, name and content as
 * "id@name,content" and parse takes them apart again. leadingId reads the id part leniently, so a
 * malformed id becomes 0 and the text is still taken.
 */
#include "gateways/peerwire.h"

#include <cmath>
#include <limits>

namespace PeerWire {
QString format(qint32 senderId, const QString &senderName, const QString &content) {
    return QString::number(senderId) + u'@' + senderName + u',' + content;
}

qint32 leadingId(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
    qsizetype digits = 0;
    // QChar::isDigit also accepts digits of other scripts; the check below 128 keeps only 0 to 9.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && text[i].unicode() < 128 && text[i].isDigit()) {
            ++i;
            ++digits;
        }
    }
    // A lone sign or "." has no digits and gives 0.
    if (digits == 0) return 0;
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    if (!ok) return 0;
    // For example "2.5" gives 2 and "3.5" gives 4.
    const double rounded = std::nearbyint(value); // the default mode: a half to even
    if (rounded < std::numeric_limits<qint32>::min() ||
        rounded > std::numeric_limits<qint32>::max())
        return 0;
    return qint32(rounded);
}

PeerText parse(const QString &text) {
    PeerText t;
    qsizetype p = 0;
    // Only the first "@" splits the id off. The comma is searched after it, so "12@Li,hi" gives id
    // 12, name "Li" and content "hi".
    const qsizetype at = text.indexOf(u'@');
    if (at >= 0) {
        t.senderId = leadingId(QStringView(text).left(at));
        p = at + 1;
    }
    const qsizetype comma = text.indexOf(u',', p);
    if (comma < 0) {
        t.senderName.clear();
        t.content = text;
        return t;
    }
    t.senderName = text.mid(p, comma - p);
    t.content = text.mid(comma + 1);
    return t;
}
} // namespace PeerWire
