/*
 * Fills a RowStore from an executed query. selectRows runs the text through the connection, takes
 * the column names from the result's record, sizes the store to them and hands over to
 * readStatementRows. That function reads the values straight from SQLite's statement when the
 * driver exposes one, and otherwise walks the query with next() and value(). In either case the
 * query is finished afterwards, also when reading throws.
 */
#include "localdb/statementrows.h"

#include "localdb/dbconnection.h"
#include "localdb/dberror.h"
#include "localdb/rowstore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariant>

#include <sqlite3.h>

namespace LocalDb {
namespace {
// The SQLite statement behind a query, or null with another driver.
sqlite3_stmt *statementOf(const QSqlQuery &query) {
    // The driver hands out its statement as a QVariant whose type is named "sqlite3_stmt*"; any
    // other type name sends the reading down the QVariant route.
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0) return nullptr;
    return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

void readThroughQuery(QSqlQuery &query, RowStore &rows, const QString &sql) {
    while (query.next()) {
        rows.beginRow();
        for (int c = 0; c < rows.columnCount(); ++c)
            rows.append(query.value(c));
        rows.endRow();
    }
    // next() returns false both at the end and on failure, so only the query's error tells the two
    // apart.
    if (query.lastError().isValid()) throw DbError::fromSql(query.lastError(), sql);
}
} // namespace

void readStatementRows(QSqlQuery &query, RowStore &rows, const QString &sql) {
    sqlite3_stmt *stmt = statementOf(query);
    if (!stmt) return readThroughQuery(query, rows, sql);
    // The driver's exec() has stepped onto the first row, or reset the statement when the
    // query has none (no data then).
    if (sqlite3_data_count(stmt) == 0) return;
    const int cols = rows.columnCount();
    // rc starts as a row because exec() has already stepped onto the first one; each pass reads
    // the current row and then steps.
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) {
        rows.beginRow();
        for (int c = 0; c < cols; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                rows.appendInteger(sqlite3_column_int64(stmt, c));
                break;
            case SQLITE_FLOAT:
                rows.appendReal(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_TEXT: {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                rows.appendUtf8(text, sqlite3_column_bytes(stmt, c));
                break;
            }
            case SQLITE_BLOB: {
                const auto *blob = static_cast<const char *>(sqlite3_column_blob(stmt, c));
                rows.appendBytes(blob, sqlite3_column_bytes(stmt, c));
                break;
            }
            // SQLITE_NULL is the remaining type; it is stored as a null of type QString, as the
            // driver would give it.
            default:
                rows.appendNull(QMetaType::QString);
                break;
            }
        }
        rows.endRow();
        rc = sqlite3_step(stmt);
    }
    // Any step result other than SQLITE_DONE, such as SQLITE_BUSY, ends the reading with the
    // connection's extended error code and message.
    if (rc != SQLITE_DONE) {
        sqlite3 *db = sqlite3_db_handle(stmt);
        throw DbError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

RowStore selectRows(DbConnection &connection, const QString &sql, const QVariantList &params,
                    QStringList &fields) {
    QSqlQuery &q = connection.run(sql, params);
    const QSqlRecord record = q.record();
    fields.clear();
    for (int c = 0; c < record.count(); ++c)
        fields << record.fieldName(c);
    RowStore rows(int(fields.size()));
    try {
        // A statement with no result columns has nothing to read.
        if (!fields.isEmpty()) readStatementRows(q, rows, sql);
    } catch (...) {
        q.finish();
        throw;
    }
    q.finish();
    return rows;
}
} // namespace LocalDb
