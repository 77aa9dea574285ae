#pragma once
#include "tabledef.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace FieldValue {
// A saved text as the column stores it; no value when a number, flag or date
// column gets text that is not one. An empty number counts as 0.
std::optional<QVariant> stored(const ColumnDef &column, const QString &text);
// A whole number written in decimal (ids, page numbers): digits with an
// optional sign, no blanks, within the range given.
std::optional<qint64> integer(QStringView text, qint64 min, qint64 max);
} // namespace FieldValue
