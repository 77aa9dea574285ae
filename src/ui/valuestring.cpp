/*
 * Splits attribute value strings, where each value is followed by a comma, into values, and joins
 * values back into such a string.
 */
#include "ui/valuestring.h"

namespace ValueString {
QStringList split(const QString &valueString, int count) {
    QStringList values;
    qsizetype from = 0;
    bool ended = false;
    for (int k = 0; k < count; ++k) {
        // Once no further comma is found, every later value is "" without searching again; for
        // example "a,b," with count 3 gives "a", "b", "", and "a,b" gives "a", "", "", since text
        // after the last comma is not a value.
        const qsizetype comma = ended ? -1 : valueString.indexOf(QLatin1Char(','), from);
        if (comma < 0) {
            ended = true;
            values.append(QString());
            continue;
        }
        values.append(valueString.mid(from, comma - from));
        from = comma + 1;
    }
    return values;
}

QString join(const QStringList &values) {
    QString out;
    for (QString v : values) {
        // The swap is one-way: split never turns ";" back into ",".
        v.replace(QLatin1Char(','), QLatin1Char(';'));
        out += v + QLatin1Char(',');
    }
    return out;
}
} // namespace ValueString
