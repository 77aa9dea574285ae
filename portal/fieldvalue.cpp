/*
 * Converts submitted texts into the values a column stores, and checks whole-number parameters.
 * stored() chooses by column type after trimming, and integer() requires a strict decimal form
 * before its range test.
 */
#include "fieldvalue.h"

#include "condition.h"

#include <cmath>

namespace FieldValue {
std::optional<qint64> integer(QStringView text, qint64 min, qint64 max) {
    // Twelve characters at most, sign included, which keeps the value well inside qint64 before
    // the range test.
    if (text.isEmpty() || text.size() > 12) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!(c >= u'0' && c <= u'9') && !(i == 0 && c == u'-' && text.size() > 1))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < min || v > max) return std::nullopt;
    return v;
}

std::optional<QVariant> stored(const ColumnDef &column, const QString &text) {
    const QString t = text.trimmed();
    switch (column.type) {
    case ColumnType::Int: {
        if (t.isEmpty()) return QVariant(qint64(0));
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (ok) return QVariant(v);
        const double d = t.toDouble(&ok);
        // A whole number written as a decimal is accepted, so "3.0" stores 3 and "3.5" is refused;
        // below 9e15 a double holds every integer exactly.
        if (ok && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
            return QVariant(qint64(d));
        return std::nullopt;
    }
    case ColumnType::Real: {
        if (t.isEmpty()) return QVariant(0.0);
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok || !std::isfinite(d)) return std::nullopt;
        return QVariant(d);
    }
    case ColumnType::Bool:
        // -1 counts as true, as do 1 and "True" in any case.
        if (t.compare(u"True", Qt::CaseInsensitive) == 0 || t == u"1" || t == u"-1")
            return QVariant(1);
        if (t.compare(u"False", Qt::CaseInsensitive) == 0 || t == u"0") return QVariant(0);
        return std::nullopt;
    case ColumnType::Date:
        if (auto iso = Condition::isoDate(t)) return QVariant(*iso);
        // A date that isoDate cannot read is stored as the trimmed text instead of being refused.
        return QVariant(t);
    case ColumnType::Text:
        break;
    }
    // Text columns keep the original text, untrimmed.
    return QVariant(text);
}
} // namespace FieldValue
