#pragma once
#include "tabledef.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// Field lists ("id,ximu,noth,") and orderings ("NOTH,ID", "GHRQ DESC") checked
// against a table's columns.
namespace QueryText {
// The columns named, in order; no value when a name is unknown or named
// twice, or none is given.
std::optional<QList<const ColumnDef *>> fieldList(QStringView text, const TableDef &table);
// An SQL ORDER BY list. An empty ordering gives the table order (id). Shown
// flags sort True first, as the portal always did; the id closes every
// ordering so that pages never overlap.
std::optional<QString> ordering(QStringView text, const TableDef &table);
} // namespace QueryText
