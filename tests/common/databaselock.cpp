/*
 * Holds an SQLite exclusive lock on a file through its own named Qt connection: exclusive locking
 * mode, an exclusive transaction and an uncommitted insert, all rolled back on destruction.
 */
#include "databaselock.h"

#include <QSqlDatabase>
#include <QSqlQuery>

DatabaseLock::DatabaseLock(const QString &path) : connection_(QStringLiteral("lock:") + path) {
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    other.setDatabaseName(path);
    if (!other.open()) return;
    QSqlQuery q(other);
    held_ = q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")) &&
            q.exec(QStringLiteral("BEGIN EXCLUSIVE")) &&
            q.exec(QStringLiteral("INSERT INTO XIMU (XIMU) VALUES ('x')"));
}

DatabaseLock::~DatabaseLock() {
    {
        // Scoped so that this handle is gone before removeDatabase, which Qt warns about while
        // handles remain.
        QSqlDatabase other = QSqlDatabase::database(connection_, false);
        if (other.isOpen()) {
            QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
            other.close();
        }
    }
    QSqlDatabase::removeDatabase(connection_);
}
