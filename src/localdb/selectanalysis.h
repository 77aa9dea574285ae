#pragma once
#include <QString>

namespace LocalDb {

// The table a query reads when its rows can be written back: a plain
// "SELECT <columns> FROM <table> [[AS] alias] [WHERE ...] [ORDER BY ...] [LIMIT ...]" whose
// column list holds only "*", "t.*" and bare or qualified column names (no expressions, no
// renaming, no DISTINCT, joins, grouping or compound selects). Empty for any other query.
QString writableTableOf(const QString &sql);

} // namespace LocalDb
