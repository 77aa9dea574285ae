/*
 * Turns request values into the portal's escaped, GBK, percent-encoded form.
 */
#include "net/internet.h"

#include "base/gbk.h"

namespace Internet {
QString escapeForPortal(const QString &value) {
    QString out = value;
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    // This runs after the angle-bracket replacements, so the brackets of the inserted "<br>" are
    // not escaped.
    out.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    return out;
}

QString percentEncode(const QByteArray &bytes) {
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out.append(QLatin1Char('%'));
        // The high nibble comes first: byte 0xC4 gives "%C4".
        out.append(QLatin1Char(hex[b >> 4]));
        out.append(QLatin1Char(hex[b & 0x0F]));
    }
    return out;
}

QString UrlEncode(const QString &value) {
    return percentEncode(Gbk::encode(escapeForPortal(value)));
}

QString UrlEncode(qint64 value) {
    return UrlEncode(QString::number(value));
}
} // namespace Internet
