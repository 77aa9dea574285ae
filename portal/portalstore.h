#pragma once
#include "condition.h"
#include "tabledef.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// The emulator's SQLite store in its data folder. One object holds one
// connection and is used from one thread.
class PortalStore {
public:
    explicit PortalStore(QString dataDir);
    ~PortalStore();
    PortalStore(const PortalStore &) = delete;
    PortalStore &operator=(const PortalStore &) = delete;

    // Opens (creating when needed) the store and brings every declared table,
    // column and index into it.
    bool open();
    QString dataDir() const { return dataDir_; }
    QString filePath() const;
    QSqlDatabase db() const;
    QString lastError() const { return lastError_; }

    // Rows of the columns given, as answer texts.
    std::optional<QList<QStringList>> select(const TableDef &table,
                                             const QList<const ColumnDef *> &columns,
                                             const SqlCondition &where, const QString &orderBy,
                                             qint64 limit = -1, qint64 offset = 0);
    std::optional<qint64> count(const TableDef &table, const SqlCondition &where);
    // Ids of the records the condition matches (at most `limit`).
    std::optional<QList<qint64>> ids(const TableDef &table, const SqlCondition &where,
                                     int limit = 2);
    bool exists(const TableDef &table, qint64 id);
    // Inserts with the next free id; no value when the table is full.
    std::optional<qint64> insert(const TableDef &table,
                                 const QList<QPair<QString, QVariant>> &values);
    bool update(const TableDef &table, qint64 id, const QList<QPair<QString, QVariant>> &values);
    std::optional<int> remove(const TableDef &table, const SqlCondition &where);
    bool exec(const QString &sql, const QVariantList &binds = {});

    // How a stored value reads in an answer cell.
    static QString cellText(const ColumnDef &column, const QVariant &value);

private:
    QString dataDir_;
    QString connection_;
    QString lastError_;
};
