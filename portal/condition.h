#pragma once
#include "tabledef.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <functional>
#include <optional>

// A condition in the portal's query language, checked against one table and
// turned into an SQL expression whose values are all bound parameters:
//   term      field=number | field='text' | field=true | field=false
//             | field like 'text' | field>=#m/d/yyyy# | field<=#m/d/yyyy#
//             | field in (n, ...)
//   condition terms joined by "and" and "or", grouped with parentheses.
// Quotes inside a text are doubled. Keywords and field names ignore case.
struct SqlCondition {
    QString sql;        // empty for an empty condition
    QVariantList binds; // one per '?' in sql, in order
    // When the condition is only "field=value" terms joined by "and": those
    // terms (column name as declared, bound value). Empty otherwise.
    QList<QPair<QString, QVariant>> equalities;
    bool conjunctionOfEqualities = false;
};

namespace Condition {
// Asked for a "like" on a column with a substring index: true when the index
// should name the candidates (a rare term), false when a plain scan of the
// column is cheaper (a term most rows hold). Either way the answer is the same.
using SubstringRoute = std::function<bool(const QString &column, const QString &pattern)>;

// No value when the text is not in the grammar or names a field the table
// does not have (or one that is never compared). Without a route, every
// "like" that the substring index can narrow goes through it.
std::optional<SqlCondition> parse(QStringView text, const TableDef &table,
                                  const SubstringRoute &route = {});
// "m/d/yyyy" to "yyyy-MM-dd"; no value for anything else or an invalid date.
std::optional<QString> isoDate(QStringView usDate);
} // namespace Condition
