#pragma once
// Encoding of request values for the portal.
#include <QByteArray>
#include <QString>

namespace Internet {
// The portal's stored form of a text: "<" becomes "&lt;", ">" becomes "&gt;",
// then each carriage return plus line feed becomes "<br>". UrlEncode applies
// it to its own copy; a caller that needs the escaped text itself (to show or
// keep what the portal will store) calls this.
QString escapeForPortal(const QString &value);

// Every byte written as "%" and two upper-case hexadecimal digits.
QString percentEncode(const QByteArray &bytes);

// One request value: escaped as above, converted to GBK (a character without
// a GBK form becomes "?"), every byte percent-encoded, letters and digits
// included. The caller's value is left as it was.
QString UrlEncode(const QString &value);
// Numbers are encoded from their plain decimal text.
QString UrlEncode(qint64 value);
inline QString UrlEncode(int value) {
    return UrlEncode(qint64(value));
}
} // namespace Internet

using Internet::UrlEncode;
