/*
 * Keeps the portal's records in one SQLite file, reached through a Qt connection named for this
 * store alone. open() builds the tables, added columns, indexes, trigram FTS5 indexes with their
 * triggers, and views from the declared table definitions. Reads take one of two paths: select()
 * goes through QSqlQuery into strings, while selectInto(), count() and dataStamp() use SQLite's
 * own interface on statements kept per SQL text. A read may be bounded between startReadMeter()
 * and endReadMeter(), where a progress handler stops it once its cost passes the bound. Writes
 * take ids past both the recorded last id and the table's highest id, and WriteTransaction wraps
 * them in BEGIN IMMEDIATE and COMMIT, rolling back whatever is left uncommitted.
 */
#include "portalstore.h"

#include <QDateTime>
#include <limits>

#include <QAtomicInt>
#include <QDir>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <ctime>
#include <sqlite3.h>

namespace {
// Numbers the stores' connection names, so that two stores in one process never share a Qt
// connection; fetchAndAddOrdered keeps the numbers distinct even when stores are made at once.
QAtomicInt connectionCounter;

// Makes a table or column name an SQL identifier, so that SQLite reads it as a name and not as a
// keyword.
QString quoted(const QString &name) {
    return u'"' + name + u'"';
}

// Bool columns are integers that are never null and start at 0. Text, Date and any value not
// listed fall through to TEXT.
QString sqlType(ColumnType t) {
    switch (t) {
    case ColumnType::Int:
        return QStringLiteral("INTEGER");
    case ColumnType::Real:
        return QStringLiteral("REAL");
    case ColumnType::Bool:
        return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
    case ColumnType::Text:
    case ColumnType::Date:
        break;
    }
    return QStringLiteral("TEXT");
}

// Values go to the positional "?" marks in list order, so a caller must list them in the order
// they appear in the SQL.
void bindAll(QSqlQuery &q, const QVariantList &binds) {
    for (const QVariant &v : binds)
        q.addBindValue(v);
}
} // namespace

// Only names the connection, for example "portal-store-0" for the first store; nothing is opened
// until open() or connect().
PortalStore::PortalStore(QString dataDir, Settings settings)
    : dataDir_(std::move(dataDir)), settings_(settings),
      connection_(QStringLiteral("portal-store-%1").arg(connectionCounter.fetchAndAddOrdered(1))) {}

// Order matters here. Statements are finalized first, and the QSqlDatabase copy in the inner block
// is gone before removeDatabase, because Qt warns when a connection is removed while a copy of it
// is still held.
PortalStore::~PortalStore() {
    // Kept statements would hold the connection open.
    dropStatements();
    {
        QSqlDatabase d = QSqlDatabase::database(connection_, false);
        if (d.isOpen()) d.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

QString PortalStore::filePath() const {
    return QDir(dataDir_).filePath(QStringLiteral("portal.sqlite"));
}

// The false argument returns the connection as it stands, without opening it.
QSqlDatabase PortalStore::db() const {
    return QSqlDatabase::database(connection_, false);
}

// Prepares and runs one statement with its binds. On failure the driver's message goes to
// lastError_; on success lastError_ keeps whatever it held before.
bool PortalStore::exec(const QString &sql, const QVariantList &binds) {
    QSqlQuery q(db());
    if (!q.prepare(sql)) {
        lastError_ = q.lastError().text();
        return false;
    }
    bindAll(q, binds);
    if (!q.exec()) {
        lastError_ = q.lastError().text();
        return false;
    }
    return true;
}

bool PortalStore::connect() {
    // addDatabase registers the named connection. The busy timeout lets this connection wait that
    // many milliseconds for another's lock before failing as busy.
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    d.setDatabaseName(filePath());
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(settings_.busyTimeoutMs));
    if (!d.open()) {
        lastError_ = d.lastError().text();
        return false;
    }
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (settings_.maxPageCount > 0)
        exec(QStringLiteral("PRAGMA max_page_count=%1").arg(settings_.maxPageCount));
    return true;
}

bool PortalStore::open() {
    if (!QDir().mkpath(dataDir_)) {
        lastError_ = QStringLiteral("cannot create ") + dataDir_;
        return false;
    }
    if (!connect()) return false;
    QSqlDatabase d = db();
    // Write-ahead logging lets readers on other connections go on reading while the writer writes.
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // The highest id each table has handed out, so that ids are never reused.
    if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS portal_ids "
                             "(name TEXT PRIMARY KEY, last_id INTEGER NOT NULL)")))
        return false;
    // Tables come first and views after, in the second loop, so that a view's SQL can name any
    // table made here.
    for (const TableDef *t : PortalTables::storeTables()) {
        if (!t->viewSql.isEmpty()) continue;
        QStringList cols;
        for (const ColumnDef &c : t->columns) {
            // The key column is declared INTEGER PRIMARY KEY and so becomes the table's rowid. The
            // rest of this code addresses it as "id".
            cols << (c.key ? quoted(c.name) + QStringLiteral(" INTEGER PRIMARY KEY")
                           : quoted(c.name) + u' ' + sqlType(c.type));
        }
        if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                      .arg(quoted(t->sqlTable), cols.join(QStringLiteral(", ")))))
            return false;
        // Columns declared since the store was made.
        const QSqlRecord have = d.record(t->sqlTable);
        for (const ColumnDef &c : t->columns) {
            if (have.indexOf(c.name) < 0 &&
                !exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                          .arg(quoted(t->sqlTable), quoted(c.name), sqlType(c.type))))
                return false;
        }
        // Example: the list {"firm", "made DESC"} on table goods indexes "firm", "made" DESC under
        // the name goods_by_firm_made_desc. chopped(5) removes the five characters of " DESC".
        for (const QStringList &index : t->indexes) {
            // A column may be named "col DESC" for an index read in that order.
            QStringList q;
            QStringList parts;
            for (const QString &c : index) {
                const bool descending = c.endsWith(QStringLiteral(" DESC"));
                const QString column = descending ? c.chopped(5) : c;
                q << quoted(column) + (descending ? QStringLiteral(" DESC") : QString());
                parts << (descending ? column + QStringLiteral("_desc") : column);
            }
            // The name follows from the column list, so the same list finds its index made and
            // skips it, while a changed list makes a new index beside the old one.
            const QString name = t->sqlTable + QStringLiteral("_by_") + parts.join(u'_');
            if (!exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                          .arg(quoted(name), quoted(t->sqlTable), q.join(QStringLiteral(", ")))))
                return false;
        }
        if (!t->substringIndexed.isEmpty() && !ensureSubstringIndex(*t)) return false;
    }
    // Views are dropped and made again on each open, so that a changed viewSql takes effect; a
    // view holds no rows of its own.
    for (const TableDef *t : PortalTables::storeTables()) {
        if (t->viewSql.isEmpty()) continue;
        if (!exec(QStringLiteral("DROP VIEW IF EXISTS %1").arg(quoted(t->sqlTable))) ||
            !exec(QStringLiteral("CREATE VIEW %1 AS %2").arg(quoted(t->sqlTable), t->viewSql)))
            return false;
    }
    return true;
}

// An FTS5 trigram index over the table's substring-searched columns, kept in
// step with the table by triggers. Built anew (from the table's rows) when it
// is missing or its columns changed.
bool PortalStore::ensureSubstringIndex(const TableDef &t) {
    // Columns are listed three ways: plain for the index, and under new. and old. for the
    // triggers' row values.
    const QString fts = quoted(t.substringIndexTable());
    const QString table = quoted(t.sqlTable);
    QStringList cols, newCols, oldCols;
    for (const QString &c : t.substringIndexed) {
        cols << quoted(c);
        newCols << QStringLiteral("new.") + quoted(c);
        oldCols << QStringLiteral("old.") + quoted(c);
    }
    const QString columns = cols.join(QStringLiteral(", "));
    // SQLite keeps this CREATE text in sqlite_master exactly as given, which is what lets the
    // comparison below tell whether the columns have changed. content= makes the index hold no
    // copy of the text; it reads the rows of the table itself, matched by "id".
    const QString create = QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content='%3', "
                                          "content_rowid='id', tokenize='trigram')")
                               .arg(fts, columns, t.sqlTable);
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"));
    q.addBindValue(t.substringIndexTable());
    if (!q.exec()) {
        lastError_ = q.lastError().text();
        return false;
    }
    // A missing index reads as an empty text, which never equals create, so the index is built.
    const QString existing = q.next() ? q.value(0).toString() : QString();
    q.finish();
    // The same text means the same columns; the triggers are left as they are.
    if (existing == create) return true;
    const QString insertNew = QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (new.\"id\", %3);")
                                  .arg(fts, columns, newCols.join(QStringLiteral(", ")));
    // An external-content FTS5 index removes a row through an insert whose first column, named
    // like the index itself, holds 'delete', together with the old values, so that it can find the
    // trigrams to take out.
    const QString deleteOld =
        QStringLiteral("INSERT INTO %1 (%1, rowid, %2) VALUES ('delete', old.\"id\", %3);")
            .arg(fts, columns, oldCols.join(QStringLiteral(", ")));
    const QString prefix = t.substringIndexTable();
    // The triggers are dropped before the index they write to, then the new index and triggers are
    // made. Last, 'rebuild' fills the index from the rows the table holds now.
    const QStringList statements{
        QStringLiteral("DROP TRIGGER IF EXISTS \"%1_insert\"").arg(prefix),
        QStringLiteral("DROP TRIGGER IF EXISTS \"%1_delete\"").arg(prefix),
        QStringLiteral("DROP TRIGGER IF EXISTS \"%1_update\"").arg(prefix),
        QStringLiteral("DROP TABLE IF EXISTS %1").arg(fts),
        create,
        QStringLiteral("CREATE TRIGGER \"%1_insert\" AFTER INSERT ON %2 BEGIN %3 END")
            .arg(prefix, table, insertNew),
        QStringLiteral("CREATE TRIGGER \"%1_delete\" AFTER DELETE ON %2 BEGIN %3 END")
            .arg(prefix, table, deleteOld),
        QStringLiteral("CREATE TRIGGER \"%1_update\" AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END")
            .arg(prefix, columns, table, deleteOld, insertNew),
        QStringLiteral("INSERT INTO %1 (%1) VALUES ('rebuild')").arg(fts)};
    // Stops at the first statement that fails, with that statement's message in lastError_.
    for (const QString &sql : statements) {
        if (!exec(sql)) return false;
    }
    return true;
}

namespace {
// Trigram counts are reused for 30 seconds, so a search typed again soon after costs no count.
constexpr qint64 FrequencyLifetimeMs = 30000;
// At this many entries the whole cache is emptied rather than trimmed.
constexpr qsizetype MaxFrequencies = 4096;
// A term is rare enough for the index when some trigram of it is in fewer
// than one row in this many: below that, listing the candidates costs more
// than a scan of every row (measured about ten times the cost per row).
constexpr qint64 RareShare = 16;
} // namespace

qint64 PortalStore::trigramRows(const TableDef &table, const QString &trigram, qint64 upTo) {
    // The unit separator keeps table and trigram apart in the key.
    const QString key = table.sqlTable + u'\x1f' + trigram;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto cached = frequencies_.constFind(key);
    if (cached != frequencies_.constEnd() && now - cached->at < FrequencyLifetimeMs)
        return cached->rows;
    // The rows are counted one by one, and no further than the answer
    // needs: the count is a read like any other, which the bound on a read's
    // time stops part-way.
    const QString fts = quoted(table.substringIndexTable());
    QSqlQuery q(db());
    q.setForwardOnly(true);
    // The inner LIMIT stops the count at upTo rows, however many rows actually hold the trigram.
    q.prepare(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %1 MATCH ? LIMIT ?)")
                  .arg(fts));
    QString phrase = trigram;
    // The trigram is sent as an FTS5 phrase string with its quotes doubled, so that quotes or
    // operator words in it are matched as text.
    q.addBindValue(u'"' + phrase.replace(u'"', QStringLiteral("\"\"")) + u'"');
    q.addBindValue(upTo);
    // A count stopped part-way (its read ran out of time) is no count.
    if (!q.exec() || !q.next()) return -1;
    qint64 rows = q.value(0).toLongLong();
    // As many as asked for: more, as far as the plan is concerned.
    if (rows >= upTo) rows = std::numeric_limits<qint64>::max() / RareShare;
    if (frequencies_.size() >= MaxFrequencies) frequencies_.clear();
    frequencies_.insert(key, {rows, now});
    return rows;
}

Condition::SubstringRoute PortalStore::substringRoute(const TableDef &table) {
    // The result is true when the table is empty, when a count fails or is stopped, or when some
    // trigram is rare. It is false when none is, which includes a pattern with no literal run of
    // three characters.
    return [this, &table](const QString &, const QString &pattern) {
        qint64 total = -1;
        {
            QSqlQuery q(db());
            q.setForwardOnly(true);
            // The highest id stands in for the row count: it is found at the end of the key, and
            // it is never below the row count.
            if (q.exec(QStringLiteral("SELECT max(\"id\") FROM %1").arg(quoted(table.sqlTable))) &&
                q.next())
                total = q.value(0).toLongLong();
        }
        if (total <= 0) return true;
        // The trigram index folds case; the literal runs of the pattern
        // (between wildcards) give the trigrams every match must hold.
        const QString folded = pattern.toLower();
        qsizetype runStart = 0;
        // i runs to size() inclusive, so the last run is closed like the others. Example: for
        // "%abcd_e%" the runs are "abcd" and "e", which give the trigrams "abc" and "bcd".
        for (qsizetype i = 0; i <= folded.size(); ++i) {
            if (i < folded.size() && folded.at(i) != u'%' && folded.at(i) != u'_') continue;
            for (qsizetype t = runStart; t + 3 <= i; ++t) {
                // Example: with total 1600 a count stops at 101. If it finds 99 rows, 99*16 = 1584
                // < 1600, so the trigram is rare and the result is true.
                const qint64 rows = trigramRows(table, folded.mid(t, 3), total / RareShare + 1);
                if (rows < 0 || rows * RareShare < total) return true;
            }
            runStart = i + 1;
        }
        return false;
    };
}

// Secret columns and nulls give empty cells. Bools give True or False. Reals give up to 15
// significant digits, and a value that is not a number is passed through as text.
QString PortalStore::cellText(const ColumnDef &column, const QVariant &value) {
    if (column.secret || value.isNull()) return QString();
    switch (column.type) {
    case ColumnType::Bool:
        return value.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case ColumnType::Real: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok ? QString::number(d, 'g', 15) : value.toString();
    }
    case ColumnType::Int:
    case ColumnType::Text:
    case ColumnType::Date:
        break;
    }
    return value.toString();
}

// The binds are the condition's own followed by limit and offset, in the order of their marks. A
// negative limit adds no LIMIT, and the offset is then ignored.
QString PortalStore::selectSql(const TableDef &table, const QList<const ColumnDef *> &columns,
                               const SqlCondition &where, const QString &orderBy, qint64 limit,
                               qint64 offset, QVariantList &binds) const {
    QStringList names;
    for (const ColumnDef *c : columns)
        names << quoted(c->name);
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(names.join(QStringLiteral(", ")), quoted(table.sqlTable));
    binds = where.binds;
    if (!where.sql.isEmpty()) sql += QStringLiteral(" WHERE ") + where.sql;
    if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy;
    if (limit >= 0) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        binds << limit << offset;
    }
    return sql;
}

// Returns nullopt with lastError_ set on failure. A query that matches nothing gives an empty
// list, not nullopt.
std::optional<QList<QStringList>> PortalStore::select(const TableDef &table,
                                                      const QList<const ColumnDef *> &columns,
                                                      const SqlCondition &where,
                                                      const QString &orderBy, qint64 limit,
                                                      qint64 offset) {
    QVariantList binds;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!q.prepare(selectSql(table, columns, where, orderBy, limit, offset, binds))) {
        lastError_ = q.lastError().text();
        return std::nullopt;
    }
    bindAll(q, binds);
    if (!q.exec()) {
        lastError_ = q.lastError().text();
        return std::nullopt;
    }
    QList<QStringList> rows;
    while (q.next()) {
        QStringList row;
        row.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            row << cellText(*columns[i], q.value(i));
        rows << row;
    }
    return rows;
}

namespace {
// The driver's handle is a QVariant holding an sqlite3*. The type name check gives null for any
// other driver, or when no driver is loaded.
sqlite3 *sqliteHandle(const QSqlDatabase &db) {
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

// SQLite numbers parameters from 1. Integer kinds go as int64 and doubles as doubles; every other
// type goes as its toString() text in UTF-8, or as NULL when the value is null.
bool bindSqlite(sqlite3_stmt *stmt, const QVariantList &binds) {
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &v = binds[i];
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
            break;
        default:
            if (v.isNull()) {
                rc = sqlite3_bind_null(stmt, i + 1);
            } else {
                const QByteArray text = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the text, because the QByteArray is gone at
                // the end of this iteration.
                rc = sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()),
                                       SQLITE_TRANSIENT);
            }
            break;
        }
        if (rc != SQLITE_OK) return false;
    }
    return true;
}

// A kept statement in use: reset and its bindings cleared when done, so it
// holds no read lock and no value between requests.
class StatementUse {
public:
    // Made right after a kept statement is fetched, so that each return path below resets it.
    explicit StatementUse(sqlite3_stmt *stmt) : stmt_(stmt) {}
    ~StatementUse() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;

private:
    sqlite3_stmt *stmt_;
};

} // namespace

namespace {
// The time the calling thread has run: a read is charged what it costs the
// thread, not the while the system gave the processor to others. A step
// that runs long inside one instruction of SQLite's machine (a function
// over a long text, a look-up inside a virtual table) is seen once it
// returns.
std::chrono::nanoseconds threadRunTime() {
    // POSIX per-thread CPU clock, which counts only the time this thread actually ran.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}
} // namespace

// A negative bound counts as zero. With a zero bound and time metering no handler is set, so the
// read runs unbounded; with step counting the handler still counts ticks but never stops the read.
void PortalStore::startReadMeter(std::chrono::microseconds bound) {
    readBoundHit_ = false;
    readBound_ = std::max(bound, std::chrono::microseconds(0));
    ticks_ = 0;
    runStart_ = threadRunTime();
    // Thread run time never passes wall time, so before this deadline the read cannot be over its
    // bound, and pastDeadline can skip the thread clock until then.
    readDeadline_ = std::chrono::steady_clock::now() + readBound_;
    sqlite3 *handle = sqliteHandle(db());
    if (!handle) return;
    // SQLite calls the handler once every MeterTick steps of its machine.
    if (readBound_.count() > 0 || countsSteps())
        sqlite3_progress_handler(handle, MeterTick, &PortalStore::pastDeadline, this);
    else
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
}

// Under step counting the cost is ticks times stepCharge; otherwise it is the thread's run time
// since startReadMeter.
std::chrono::nanoseconds PortalStore::readCost() const {
    if (countsSteps()) return ticks_ * settings_.stepCharge;
    return threadRunTime() - runStart_;
}

// Takes the handler off, so later statements on this connection are not stopped by an old bound.
void PortalStore::endReadMeter() {
    readBound_ = {};
    readBoundHit_ = false;
    if (sqlite3 *handle = sqliteHandle(db())) sqlite3_progress_handler(handle, 0, nullptr, nullptr);
}

// A nonzero return makes SQLite abort the running statement as interrupted; readBoundHit_ records
// that the bound was the reason.
int PortalStore::pastDeadline(void *data) {
    auto *store = static_cast<PortalStore *>(data);
    if (store->countsSteps()) {
        ++store->ticks_;
        if (store->readBound_.count() <= 0 || store->readCost() <= store->readBound_) return 0;
    } else {
        // The clock first: cheap to read, and a thread never runs longer
        // than the clock goes.
        if (std::chrono::steady_clock::now() < store->readDeadline_) return 0;
        if (store->readCost() < store->readBound_) return 0;
    }
    store->readBoundHit_ = true;
    return 1;
}

namespace {
// One stored value into its answer cell, as cellText() words it.
void writeCell(TableAnswer &out, const ColumnDef &c, sqlite3_stmt *stmt, int i) {
    const int type = sqlite3_column_type(stmt, i);
    // Cell kinds: an integer in a non-Real column is written as a number; an integer or float in a
    // Real column is written as a real, so a stored 3 becomes real(3.0); a float elsewhere is
    // written as shortest text; anything else is written as UTF-8 bytes.
    if (c.secret || type == SQLITE_NULL) return out.asciiCell(QByteArray());
    if (c.type == ColumnType::Bool)
        return out.asciiCell(sqlite3_column_int64(stmt, i) != 0 ? QByteArrayLiteral("True")
                                                                : QByteArrayLiteral("False"));
    if (type == SQLITE_INTEGER && c.type != ColumnType::Real)
        return out.number(sqlite3_column_int64(stmt, i));
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        const double d = sqlite3_column_double(stmt, i);
        if (c.type == ColumnType::Real) return out.real(d);
        return out.asciiCell(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
    }
    // The text is read before its byte count, since SQLite counts the bytes of the value as
    // converted to text.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
    out.utf8Cell(text, sqlite3_column_bytes(stmt, i));
}
} // namespace

// Returns false with lastError_ set when the statement cannot be prepared or bound, or when a step
// fails. A read stopped by its meter ends as an interrupted step, and so also returns false.
bool PortalStore::selectInto(TableAnswer &out, const TableDef &table,
                             const QList<const ColumnDef *> &columns, const SqlCondition &where,
                             const QString &orderBy, qint64 limit, qint64 offset) {
    // SQLite's own interface: each value goes from its stored bytes into the
    // answer, with no Qt value in between.
    QVariantList binds;
    sqlite3_stmt *stmt =
        cachedStatement(selectSql(table, columns, where, orderBy, limit, offset, binds));
    if (!stmt) return false;
    const StatementUse use(stmt);
    if (!bindSqlite(stmt, binds)) {
        lastError_ = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)));
        return false;
    }
    const int n = int(columns.size());
    int rc = SQLITE_OK;
    // A full answer ends the read: its rows would only be dropped.
    while (!out.full() && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        out.beginRow();
        for (int i = 0; i < n; ++i)
            writeCell(out, *columns[i], stmt, i);
        out.endRow();
    }
    // A loop that ended because the answer was full may leave rc at SQLITE_ROW; that is not an
    // error.
    if (rc != SQLITE_DONE && !out.full()) {
        lastError_ = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)));
        return false;
    }
    return true;
}

// Statements are kept by their SQL text with "?" marks, so requests that differ only in their
// values share one statement. The persistent flag tells SQLite it will be used many times.
sqlite3_stmt *PortalStore::cachedStatement(const QString &sql) {
    if (sqlite3_stmt *kept = statements_.value(sql)) return kept;
    sqlite3 *handle = sqliteHandle(db());
    if (!handle) {
        lastError_ = QStringLiteral("the store is not open");
        return nullptr;
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(handle, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, nullptr) != SQLITE_OK) {
        lastError_ = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_finalize(stmt);
        return nullptr;
    }
    // The shapes of requests the client sends are few; past the bound the
    // kept ones are dropped rather than sorted by use.
    if (statements_.size() >= MaxKeptStatements) dropStatements();
    statements_.insert(sql, stmt);
    return stmt;
}

void PortalStore::dropStatements() {
    for (sqlite3_stmt *stmt : std::as_const(statements_))
        sqlite3_finalize(stmt);
    statements_.clear();
}

// data_version changes when another connection commits, and total_changes64 counts this
// connection's own changes; together they change after a write by either.
std::optional<PortalStore::DataStamp> PortalStore::dataStamp() {
    sqlite3_stmt *stmt = cachedStatement(QStringLiteral("PRAGMA data_version"));
    if (!stmt) return std::nullopt;
    const StatementUse use(stmt);
    if (sqlite3_step(stmt) != SQLITE_ROW) {
        lastError_ = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)));
        return std::nullopt;
    }
    return DataStamp{sqlite3_column_int64(stmt, 0),
                     sqlite3_total_changes64(sqlite3_db_handle(stmt))};
}

// Runs on a kept statement. The condition's SQL and binds go in unchanged, and nullopt stands for
// any failure.
std::optional<qint64> PortalStore::count(const TableDef &table, const SqlCondition &where) {
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + quoted(table.sqlTable);
    if (!where.sql.isEmpty()) sql += QStringLiteral(" WHERE ") + where.sql;
    sqlite3_stmt *stmt = cachedStatement(sql);
    if (!stmt) return std::nullopt;
    const StatementUse use(stmt);
    if (!bindSqlite(stmt, where.binds) || sqlite3_step(stmt) != SQLITE_ROW) {
        lastError_ = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)));
        return std::nullopt;
    }
    return sqlite3_column_int64(stmt, 0);
}

// Ids come in ascending order, at most limit of them.
std::optional<QList<qint64>> PortalStore::ids(const TableDef &table, const SqlCondition &where,
                                              int limit) {
    QString sql = QStringLiteral("SELECT \"id\" FROM ") + quoted(table.sqlTable);
    if (!where.sql.isEmpty()) sql += QStringLiteral(" WHERE ") + where.sql;
    sql += QStringLiteral(" ORDER BY \"id\" LIMIT ?");
    QSqlQuery q(db());
    if (!q.prepare(sql)) {
        lastError_ = q.lastError().text();
        return std::nullopt;
    }
    bindAll(q, where.binds);
    q.addBindValue(limit);
    if (!q.exec()) {
        lastError_ = q.lastError().text();
        return std::nullopt;
    }
    QList<qint64> out;
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

// A failed query reads as "no such row".
bool PortalStore::exists(const TableDef &table, qint64 id) {
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE \"id\" = ?").arg(quoted(table.sqlTable)));
    q.addBindValue(id);
    return q.exec() && q.next();
}

// Example: portal_ids says 40 and the table's highest id is 35 after deletions, giving 41; with no
// record and an empty table the result is 1.
std::optional<qint64> PortalStore::nextId(const TableDef &table) {
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT MAX(COALESCE((SELECT last_id FROM portal_ids WHERE name = ?), "
                             "0), COALESCE((SELECT MAX(\"id\") FROM %1), 0)) + 1")
                  .arg(quoted(table.sqlTable)));
    q.addBindValue(table.sqlTable);
    if (!q.exec() || !q.next()) {
        lastError_ = q.lastError().text();
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

std::optional<qint64> PortalStore::insert(const TableDef &table,
                                          const QList<QPair<QString, QVariant>> &values) {
    const auto next = nextId(table);
    if (!next) return std::nullopt;
    const qint64 id = *next;
    // An id past maxId refuses the row, and the counter is left where it was.
    if (id > table.maxId) {
        lastError_ = QStringLiteral("table full");
        return std::nullopt;
    }
    // The id is recorded before its row goes in. If the row then fails, the id stays counted as
    // handed out, unless a surrounding transaction rolls both back.
    if (!exec(QStringLiteral("INSERT OR REPLACE INTO portal_ids (name, last_id) VALUES (?, ?)"),
              {table.sqlTable, id}))
        return std::nullopt;
    QStringList names{QStringLiteral("\"id\"")};
    QStringList marks{QStringLiteral("?")};
    QVariantList binds{id};
    for (const auto &v : values) {
        names << quoted(v.first);
        marks << QStringLiteral("?");
        binds << v.second;
    }
    if (!exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoted(table.sqlTable), names.join(QStringLiteral(", ")),
                       marks.join(QStringLiteral(", "))),
              binds))
        return std::nullopt;
    return id;
}

bool PortalStore::update(const TableDef &table, qint64 id,
                         const QList<QPair<QString, QVariant>> &values) {
    // Nothing to set is success, and the table is not touched.
    if (values.isEmpty()) return true;
    QStringList sets;
    QVariantList binds;
    for (const auto &v : values) {
        sets << quoted(v.first) + QStringLiteral(" = ?");
        binds << v.second;
    }
    // The id goes last, for the WHERE mark that follows the SET marks.
    binds << id;
    return exec(QStringLiteral("UPDATE %1 SET %2 WHERE \"id\" = ?")
                    .arg(quoted(table.sqlTable), sets.join(QStringLiteral(", "))),
                binds);
}

std::optional<int> PortalStore::remove(const TableDef &table, const SqlCondition &where) {
    // An empty condition is refused, so a call can never delete every row of a table.
    if (where.sql.isEmpty()) return std::nullopt;
    QSqlQuery q(db());
    if (!q.prepare(
            QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(table.sqlTable), where.sql))) {
        lastError_ = q.lastError().text();
        return std::nullopt;
    }
    bindAll(q, where.binds);
    if (!q.exec()) {
        lastError_ = q.lastError().text();
        return std::nullopt;
    }
    return q.numRowsAffected();
}

WriteTransaction::WriteTransaction(PortalStore &store) : store_(store) {
    // IMMEDIATE takes the write lock at the start, waiting up to the busy timeout. If it fails,
    // started_ is false, and commit() returns false.
    started_ = store_.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

WriteTransaction::~WriteTransaction() {
    // A transaction not committed is rolled back when it goes out of scope.
    if (started_ && !done_) store_.exec(QStringLiteral("ROLLBACK"));
}

bool WriteTransaction::commit() {
    // Commits at most once; a second call returns false.
    if (!started_ || done_) return false;
    done_ = true;
    if (store_.exec(QStringLiteral("COMMIT"))) return true;
    // The COMMIT's error is kept, rather than whatever the ROLLBACK sets.
    const QString why = store_.lastError();
    store_.exec(QStringLiteral("ROLLBACK")); // a failed COMMIT may leave it open
    store_.lastError_ = why;
    return false;
}
