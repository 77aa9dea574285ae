#pragma once
#include "answer.h"
#include "condition.h"
#include "tabledef.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <optional>

struct sqlite3_stmt;

struct PortalStoreSettings {
    int busyTimeoutMs = 5000; // how long a statement waits for another writer
    qint64 maxPageCount = 0;  // caps the file's size (0: SQLite's own limit)
    // What the meter of a read's cost counts: 0, the running time of the
    // thread; else this charge for every PortalStore::MeterTick instructions
    // of SQLite's machine, the same on any machine at any load (but blind
    // to work done inside one instruction, such as a look-up in the search
    // index).
    std::chrono::nanoseconds stepCharge{0};
};

// The emulator's SQLite store in its data folder. One object holds one
// connection and is used from one thread.
class PortalStore {
public:
    using Settings = PortalStoreSettings;
    explicit PortalStore(QString dataDir, Settings settings = {});
    ~PortalStore();
    PortalStore(const PortalStore &) = delete;
    PortalStore &operator=(const PortalStore &) = delete;

    // Opens (creating when needed) the store and brings every declared table,
    // column and index into it.
    bool open();
    // Opens a further connection to a store that open() has prepared.
    bool connect();
    QString dataDir() const { return dataDir_; }
    QString filePath() const;
    QSqlDatabase db() const;
    QString lastError() const { return lastError_; }

    // Rows of the columns given, as answer texts.
    std::optional<QList<QStringList>> select(const TableDef &table,
                                             const QList<const ColumnDef *> &columns,
                                             const SqlCondition &where, const QString &orderBy,
                                             qint64 limit = -1, qint64 offset = 0);
    // The same rows written straight into a data answer; false on failure.
    bool selectInto(TableAnswer &out, const TableDef &table,
                    const QList<const ColumnDef *> &columns, const SqlCondition &where,
                    const QString &orderBy, qint64 limit = -1, qint64 offset = 0);
    std::optional<qint64> count(const TableDef &table, const SqlCondition &where);
    // Ids of the records the condition matches (at most `limit`).
    std::optional<QList<qint64>> ids(const TableDef &table, const SqlCondition &where,
                                     int limit = 2);
    bool exists(const TableDef &table, qint64 id);
    // Inserts with the next id never handed out before (a deleted record's id
    // is not given again); no value when the table is full. Runs inside the
    // caller's write transaction.
    std::optional<qint64> insert(const TableDef &table,
                                 const QList<QPair<QString, QVariant>> &values);
    bool update(const TableDef &table, qint64 id, const QList<QPair<QString, QVariant>> &values);
    std::optional<int> remove(const TableDef &table, const SqlCondition &where);
    bool exec(const QString &sql, const QVariantList &binds = {});

    // The route of "like" searches on the table's substring-indexed columns:
    // through the trigram index when some trigram of the term is rare, by a
    // plain scan when every one of them is in a large share of the rows
    // (naming hundreds of thousands of candidates costs more than the scan).
    Condition::SubstringRoute substringRoute(const TableDef &table);

    // The state of the stored data as this connection sees it: it differs
    // after any commit since, by another connection or program (SQLite's
    // data version) or by this connection (its count of changed rows). No
    // value when it cannot be read.
    struct DataStamp {
        qint64 version = 0;
        qint64 changes = 0;
        bool operator==(const DataStamp &) const = default;
    };
    std::optional<DataStamp> dataStamp();

    // Meters the statements that follow on this connection (the reads and
    // the plan's own look-ups) from now on, as the settings' stepCharge
    // says: readCost() is what they cost so far. With a bound, one still
    // running past it stops and fails, and readBoundHit() is true until the
    // meter starts again or ends (endReadMeter()).
    void startReadMeter(std::chrono::microseconds bound = {});
    std::chrono::nanoseconds readCost() const;
    void endReadMeter();
    bool readBoundHit() const { return readBoundHit_; }
    // Instructions of SQLite's machine between two looks at the meter.
    static constexpr int MeterTick = 100;

    // How a stored value reads in an answer cell.
    static QString cellText(const ColumnDef &column, const QVariant &value);

    // Read statements kept prepared per connection; one more clears them.
    static constexpr qsizetype MaxKeptStatements = 64;

private:
    friend class WriteTransaction;
    // A read statement prepared once per connection and kept for the next
    // request of the same shape (values are always bound, so the text
    // repeats); handed out reset, with no bindings. Null on failure
    // (lastError says why).
    sqlite3_stmt *cachedStatement(const QString &sql);
    void dropStatements();

    QString selectSql(const TableDef &table, const QList<const ColumnDef *> &columns,
                      const SqlCondition &where, const QString &orderBy, qint64 limit,
                      qint64 offset, QVariantList &binds) const;
    std::optional<qint64> nextId(const TableDef &table);
    bool ensureSubstringIndex(const TableDef &table);
    // How many rows hold the trigram (any column), counted up to `upTo`:
    // a count that reaches it reads as far more. -1 when unknown.
    qint64 trigramRows(const TableDef &table, const QString &trigram, qint64 upTo);

    // Document frequencies of trigrams, kept a short while: they steer only
    // the plan, never the answer, and change slowly.
    struct Frequency {
        qint64 rows = 0;
        qint64 at = 0; // msecs since epoch when read
    };
    QHash<QString, Frequency> frequencies_;
    QHash<QString, sqlite3_stmt *> statements_;

    // Called by SQLite every MeterTick instructions of its machine while
    // the meter counts steps or has a bound: nonzero stops the statement.
    static int pastDeadline(void *store);
    bool countsSteps() const { return settings_.stepCharge.count() > 0; }
    std::chrono::microseconds readBound_{0};             // 0: none
    std::chrono::steady_clock::time_point readDeadline_; // on the clock
    std::chrono::nanoseconds runStart_{0};               // on the thread's running time
    qint64 ticks_ = 0;                                   // when counting steps
    bool readBoundHit_ = false;

    QString dataDir_;
    Settings settings_;
    QString connection_;
    QString lastError_;
};

// A write transaction: BEGIN IMMEDIATE takes the write lock at once (waiting
// the busy time-out for another writer), so a save never fails half-way for
// a lock. Rolled back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(PortalStore &store);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    bool started() const { return started_; }
    // False (and rolled back) when the commit failed; the store's lastError
    // says why.
    bool commit();

private:
    PortalStore &store_;
    bool started_ = false;
    bool done_ = false;
};
