#include "localdb/dbconnection.h"

#include "localdb/schemaupgrade.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>

#include <atomic>
#include <mutex>

#include <sqlite3.h>
#include <sys/stat.h>

namespace LocalDb {
namespace {
std::atomic<int> g_busyTimeout{5000};
std::atomic<int> g_connectionNumber{0};

// Tables and saved queries the program relies on; a file without them is another program's.
const char *const kRequiredObjects[] = {"qyxx", "ximu",  "fuwu",  "xixi", "gohu",
                                        "goku", "vgskh", "vlebi", "vximu"};

constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;
constexpr int kSqliteReadOnly = 8;

int codeOf(const QSqlError &e) {
    return e.nativeErrorCode().toInt();
}

// True when the connection cannot write to the file (write-protected file or folder).
bool readOnly(const QSqlDatabase &db) {
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return false;
    return sqlite3_db_readonly(*static_cast<sqlite3 *const *>(v.data()), "main") == 1;
}

// The first problem PRAGMA quick_check finds; nothing when the file is sound.
std::optional<DbError> damage(QSqlDatabase &db, const QString &path) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check(1)")))
        return DbError::fromSql(q.lastError(), path);
    const QString verdict = q.next() ? q.value(0).toString() : QString();
    if (verdict == QLatin1String("ok")) return std::nullopt;
    return DbError(kSqliteCorrupt, QStringLiteral("%1 已损坏（%2）").arg(path, verdict));
}

// What tells a file's state without reading it through: which file it is (device and
// inode), its size, its times of last change (content and status) and its first 100
// bytes, SQLite's header, which holds the change counter every commit raises, the schema
// version, the journal mode and the user version.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    QByteArray header;
    bool operator==(const FileStamp &) const = default;

    static std::optional<FileStamp> of(const QString &path) {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        FileStamp stamp;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        stamp.header = file.read(100);
        if (stamp.header.size() != 100) return std::nullopt;
        return stamp;
    }
};

// A file's time stamps move in steps (a clock tick on local file systems, up to two
// seconds on some others): a change made in the same step as the one recorded would
// leave the stamp as it was. A file whose last change is this recent is never taken as
// unchanged.
constexpr qint64 kSettledNs = 2'000'000'000;

// The last file a connection of this process checked in full and found sound, with its
// stamp from then.
struct CheckedFile {
    QString path;
    FileStamp stamp;
};
std::mutex g_checkedMutex;
std::optional<CheckedFile> g_checked;

// True when `path` is the file last checked and nothing about it has changed since: no
// side file of an unfinished or other-mode write beside it, the same stamp.
bool unchangedSinceChecked(const QString &path) {
    std::lock_guard lock(g_checkedMutex);
    if (!g_checked || g_checked->path != path) return false;
    if (QFileInfo::exists(path + QStringLiteral("-journal")) ||
        QFileInfo::exists(path + QStringLiteral("-wal")))
        return false;
    const std::optional<FileStamp> now = FileStamp::of(path);
    return now && *now == g_checked->stamp;
}

// Records `path` as checked when its stamp after the checks is the one from before them
// (nothing changed it meanwhile, the checks included) and it has settled; otherwise
// forgets any earlier record of it.
void recordChecked(const QString &path, const std::optional<FileStamp> &before) {
    const std::optional<FileStamp> after = FileStamp::of(path);
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    std::lock_guard lock(g_checkedMutex);
    if (before && after && *before == *after && nowNs - after->changedNs >= kSettledNs &&
        nowNs - after->modifiedNs >= kSettledNs)
        g_checked = CheckedFile{path, *after};
    else if (g_checked && g_checked->path == path)
        g_checked.reset();
}

void forgetChecked(const QString &path) {
    std::lock_guard lock(g_checkedMutex);
    if (g_checked && g_checked->path == path) g_checked.reset();
}

QString quoted(const QString &name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}
} // namespace

int TableInfo::columnIndex(const QString &column) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(column, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

DbConnection::DbConnection(const QString &role)
    : name_(QStringLiteral("%1#%2").arg(role).arg(++g_connectionNumber)) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
}

DbConnection::~DbConnection() {
    close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

void DbConnection::close() {
    statements_.clear();
    tables_.clear();
    depth_ = 0;
    if (db_.isOpen()) db_.close();
    open_ = false;
}

DbConnection::OpenStatus DbConnection::fail(OpenStatus status, const DbError &error) {
    openError_ = error;
    close();
    return status;
}

DbConnection::OpenStatus DbConnection::open(const QString &path) {
    close();
    path_ = path;
    const QFileInfo info(path);
    if (!info.exists())
        return fail(OpenStatus::Missing,
                    DbError(kSqliteCantOpen, QStringLiteral("找不到数据库文件 %1").arg(path)));
    if (!info.isFile())
        return fail(OpenStatus::Unusable,
                    DbError(kSqliteCantOpen, QStringLiteral("%1 不是文件").arg(path)));

    const QString uri = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded);
    // mode=rw: SQLite opens the file read-write (read-only when the file is write-protected)
    // and never creates it.
    db_.setDatabaseName(uri + QStringLiteral("?mode=rw"));
    db_.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout()));
    if (!db_.open()) {
        const DbError e = DbError::fromSql(db_.lastError(), path);
        return fail(codeOf(db_.lastError()) == kSqliteCantOpen ? OpenStatus::Unusable
                                                               : OpenStatus::Failed,
                    e);
    }

    // Another connection of this process found this very file sound, and it has not
    // changed since: its schema, pages, journal mode and version are what was checked.
    const QString absolutePath = info.absoluteFilePath();
    if (unchangedSinceChecked(absolutePath)) {
        fullyChecked_ = false;
        open_ = true;
        return OpenStatus::Open;
    }
    fullyChecked_ = true;
    // Until these checks pass, no earlier record of the file stands.
    forgetChecked(absolutePath);
    const std::optional<FileStamp> before = FileStamp::of(absolutePath);
    bool immutable = false;

    // Read the schema before anything writes: a file that is not ours stays untouched.
    QSet<QString> objects;
    {
        const QString schema = QStringLiteral("SELECT lower(name) FROM sqlite_master "
                                              "WHERE type IN ('table', 'view')");
        QSqlQuery q(db_);
        bool read = q.exec(schema);
        if (!read && (codeOf(q.lastError()) & 0xff) == kSqliteReadOnly &&
            !QFileInfo::exists(info.absoluteFilePath() + QStringLiteral("-wal"))) {
            // A file of an earlier version in WAL mode, write-protected in a write-protected
            // folder: its side files cannot be made, so it is read as the unchanging file it
            // is (every write then reports the read-only error).
            q = QSqlQuery();
            db_.close();
            immutable = true;
            db_.setDatabaseName(uri + QStringLiteral("?mode=ro&immutable=1"));
            if (!db_.open())
                return fail(OpenStatus::Failed, DbError::fromSql(db_.lastError(), path));
            q = QSqlQuery(db_);
            read = q.exec(schema);
        }
        if (!read) {
            const int code = codeOf(q.lastError());
            const DbError e = DbError::fromSql(q.lastError(), path);
            return fail(code == kSqliteNotADb || code == kSqliteCorrupt ? OpenStatus::Unusable
                                                                        : OpenStatus::Failed,
                        e);
        }
        while (q.next())
            objects.insert(q.value(0).toString());
    }
    QStringList missing;
    for (const char *name : kRequiredObjects)
        if (!objects.contains(QLatin1String(name))) missing << QString::fromLatin1(name).toUpper();
    if (!missing.isEmpty())
        return fail(OpenStatus::Unusable,
                    DbError(DbError::NotDatabase, QStringLiteral("%1 不是本程序的数据库（缺少 %2）")
                                                      .arg(path, missing.join(QLatin1Char(',')))));

    // Damaged pages: reported like any corrupt file, and never written.
    if (std::optional<DbError> e = damage(db_, path)) {
        const int code = e->number();
        return fail(code == kSqliteNotADb || code == kSqliteCorrupt ? OpenStatus::Unusable
                                                                    : OpenStatus::Failed,
                    *e);
    }

    if (!readOnly(db_)) {
        // A rollback journal: one user's file needs no concurrent readers, and a
        // write-protected copy stays readable without side files (a WAL file needs its
        // shared-memory file beside it). Files of earlier versions are converted here.
        QSqlQuery pragma(db_);
        if (!pragma.exec(QStringLiteral("PRAGMA journal_mode = DELETE")))
            return fail(OpenStatus::Failed, DbError::fromSql(pragma.lastError(), path));
    }
    // An older file gets the tables this program needs; a write-protected one cannot and
    // is reported.
    try {
        SchemaUpgrade::upgrade(db_, absolutePath);
    } catch (const DbError &e) {
        return fail(OpenStatus::Failed, e);
    }
    // A file read as unchanging needs its own way of opening: never taken as checked.
    if (!immutable) recordChecked(absolutePath, before);
    open_ = true;
    return OpenStatus::Open;
}

void DbConnection::requireOpen() const {
    if (!open_)
        throw DbError(DbError::NotOpen,
                      openError_.description().isEmpty()
                          ? QStringLiteral("数据库未打开")
                          : QStringLiteral("数据库未打开（%1）").arg(openError_.text()));
}

QSqlQuery &DbConnection::run(const QString &sql, const QVariantList &params) {
    requireOpen();
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        if (statements_.size() >= 64) statements_.clear();
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) throw DbError::fromSql(q.lastError(), sql);
        it = statements_.insert(sql, q);
    }
    QSqlQuery &q = it.value();
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    if (!q.exec()) {
        const DbError e = DbError::fromSql(q.lastError(), sql);
        q.finish();
        throw e;
    }
    return q;
}

RowData DbConnection::select(const QString &sql, const QVariantList &params) {
    QSqlQuery &q = run(sql, params);
    RowData rows;
    const QSqlRecord rec = q.record();
    const int cols = rec.count();
    rows.fields.reserve(cols);
    for (int c = 0; c < cols; ++c)
        rows.fields << rec.fieldName(c);
    if (cols > 0) {
        while (q.next())
            for (int c = 0; c < cols; ++c)
                rows.cells.push_back(q.value(c));
        if (q.lastError().isValid()) {
            const DbError e = DbError::fromSql(q.lastError(), sql);
            q.finish();
            throw e;
        }
    }
    q.finish();
    return rows;
}

std::shared_ptr<const TableInfo> DbConnection::table(const QString &name) {
    const QString key = name.toLower();
    auto it = tables_.constFind(key);
    if (it != tables_.constEnd()) return it.value();
    requireOpen();
    std::shared_ptr<TableInfo> info;
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                             "lower(name) = ?"));
    q.addBindValue(key);
    if (q.exec() && q.next()) {
        info = std::make_shared<TableInfo>();
        info->name = q.value(0).toString();
        QSqlQuery cols(db_);
        if (cols.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(info->name)))) {
            while (cols.next()) {
                info->columns << cols.value(1).toString();
                if (cols.value(5).toInt() == 1 &&
                    cols.value(2).toString().compare(QLatin1String("INTEGER"),
                                                     Qt::CaseInsensitive) == 0)
                    info->key = cols.value(1).toString();
            }
        }
    }
    tables_.insert(key, info);
    return info;
}

void DbConnection::begin() {
    requireOpen();
    run(QStringLiteral("SAVEPOINT sp%1").arg(depth_ + 1), {}).finish();
    ++depth_;
}

void DbConnection::commit() {
    if (depth_ == 0) return;
    run(QStringLiteral("RELEASE sp%1").arg(depth_), {}).finish();
    --depth_;
}

void DbConnection::rollback() {
    if (depth_ == 0) return;
    const int level = depth_--;
    run(QStringLiteral("ROLLBACK TO sp%1").arg(level), {}).finish();
    run(QStringLiteral("RELEASE sp%1").arg(level), {}).finish();
}

void DbConnection::setBusyTimeout(int ms) {
    g_busyTimeout = ms;
}
int DbConnection::busyTimeout() {
    return g_busyTimeout;
}

} // namespace LocalDb
