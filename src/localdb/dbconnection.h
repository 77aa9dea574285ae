#pragma once
#include "localdb/dberror.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace LocalDb {

// A table of the database as the record sets write to it.
struct TableInfo {
    QString name;
    QStringList columns;
    QString key;                                  // the INTEGER PRIMARY KEY column ("id")
    int columnIndex(const QString &column) const; // without regard to case; -1 when absent
};

// Rows read by a query: field names and the values row after row.
struct RowData {
    QStringList fields;
    QList<QVariant> cells; // row-major, fields.size() values a row
    int rowCount() const { return fields.isEmpty() ? 0 : int(cells.size() / fields.size()); }
};

// One connection to the database file. The file is opened read-write and never created;
// the connection runs in WAL mode with a busy time-out.
class DbConnection {
public:
    enum class OpenStatus {
        Open,     // ready
        Missing,  // no file at that path
        Unusable, // not a database of this program (corrupt, empty, another schema)
        Failed,   // any other failure (locked, I/O error)
    };

    explicit DbConnection(const QString &role);
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    OpenStatus open(const QString &path);
    bool isOpen() const { return open_; }
    QString path() const { return path_; }
    // Why the last open failed.
    const DbError &openError() const { return openError_; }
    // Whether the last successful open ran the file's checks (schema, damage, journal mode,
    // upgrade). They are left out when another connection of this process ran them on the
    // same file and it has not changed since.
    bool fullyChecked() const { return fullyChecked_; }
    // Throws DbError(NotOpen) unless open.
    void requireOpen() const;

    // Runs a statement with positional parameters ("?"); throws DbError on failure. The
    // statement is prepared once per text and reused; call finish() on the query when done.
    QSqlQuery &run(const QString &sql, const QVariantList &params);
    // Runs a query and reads every row.
    RowData select(const QString &sql, const QVariantList &params);
    // The table of that name (not a view), or null.
    std::shared_ptr<const TableInfo> table(const QString &name);

    // Nested transactions (savepoints).
    void begin();
    void commit();
    void rollback();

    // Busy time-out of connections opened from now on, in milliseconds (default 5000).
    static void setBusyTimeout(int ms);
    static int busyTimeout();

private:
    QString name_;
    QString path_;
    QSqlDatabase db_;
    bool open_ = false;
    bool fullyChecked_ = false;
    DbError openError_{0, QString()};
    QHash<QString, QSqlQuery> statements_;
    QHash<QString, std::shared_ptr<const TableInfo>> tables_; // lower-case name
    int depth_ = 0;

    OpenStatus fail(OpenStatus status, const DbError &error);
    void close();
};

} // namespace LocalDb
