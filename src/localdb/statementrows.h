#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

class QSqlQuery;

namespace LocalDb {
class DbConnection;
class RowStore;

// Reads every row of an executed query into rows (whose column count is the query's). On
// SQLite the values are taken from the driver's statement as SQLite holds them, so no row
// passes through a list of QVariants first; they come back from the store as the driver
// would give them (a null as the driver's null, a null text). A failed step throws DbError;
// the caller finishes the query.
void readStatementRows(QSqlQuery &query, RowStore &rows, const QString &sql);

// Runs `sql` on `connection` and reads its rows; `fields` receives the names of its columns.
// Errors are raised as DbError.
RowStore selectRows(DbConnection &connection, const QString &sql, const QVariantList &params,
                    QStringList &fields);
} // namespace LocalDb
