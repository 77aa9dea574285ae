#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// Request parameters in the order they came, names and values decoded.
using ParamList = QList<QPair<QString, QString>>;

namespace FormDecode {
// Decodes an application/x-www-form-urlencoded text (a raw query string or a
// form body): pairs split at '&' and the first '=', '+' read as a blank,
// %XX escapes turned into bytes, the bytes read as GBK. No value (and why,
// when asked) when a '%' is not followed by two hex digits or a name or
// value is not valid GBK.
std::optional<ParamList> decode(const QByteArray &raw, QString *why = nullptr);
// How many parameters a raw text carries, empty ones included: its '&'
// separators plus one (0 for an empty text). Counted without decoding.
qsizetype pairCount(const QByteArray &raw);
} // namespace FormDecode

// Looks a parameter up by name without regard to case; the first one wins.
std::optional<QString> paramValue(const ParamList &params, QStringView name);
