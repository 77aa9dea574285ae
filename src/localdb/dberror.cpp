/*
 * Builds the errors that callers receive. fromSql takes SQLite's native code when it parses to a
 * nonzero number, and the first nonempty text among the database text, the driver text and the
 * context.
 */
#include "localdb/dberror.h"

#include <QSqlError>

namespace LocalDb {

DbError::DbError(int number, const QString &description)
    : std::runtime_error(description.toStdString()), number_(number), description_(description) {}

DbError DbError::fromSql(const QSqlError &error, const QString &context) {
    bool ok = false;
    int number = error.nativeErrorCode().toInt(&ok);
    if (!ok || number == 0) number = 1; // SQLITE_ERROR: a generic failure without a code of its own
    QString description = error.databaseText();
    if (description.isEmpty()) description = error.driverText();
    if (description.isEmpty()) description = context;
    return DbError(number, description);
}

// Example: 19 with a constraint message gives "19: " followed by that message.
QString DbError::text() const {
    return QString::number(number_) + QStringLiteral(": ") + description_;
}

} // namespace LocalDb
