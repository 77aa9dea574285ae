#include "localdb/schemaupgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <optional>

namespace LocalDb {
namespace {
std::optional<QList<SchemaScript>> &testScripts() {
    static std::optional<QList<SchemaScript>> s;
    return s;
}

sqlite3 *handleOf(QSqlDatabase &db) {
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3 *const *>(v.data());
}

// Runs SQL text of any number of statements; on failure the error, with `what` named.
std::optional<DbError> execAll(sqlite3 *handle, const QByteArray &sql, const QString &what) {
    char *message = nullptr;
    const int rc = sqlite3_exec(handle, sql.constData(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return std::nullopt;
    const QString text =
        message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(message);
    return DbError(sqlite3_extended_errcode(handle) & 0xff, what + QStringLiteral("：") + text);
}

// The number that leads a script's name "<digits>_<anything>.sql"; nothing for other names.
// Plain string tests: this runs while the login window opens, where compiling a pattern
// would cost the start-up its time and memory.
std::optional<int> scriptNumber(const QString &name) {
    if (!name.endsWith(QLatin1String(".sql"))) return std::nullopt;
    qsizetype digits = 0;
    while (digits < name.size() && name.at(digits) >= u'0' && name.at(digits) <= u'9')
        ++digits;
    if (digits == 0 || digits >= name.size() - 4 || name.at(digits) != u'_') return std::nullopt;
    return QStringView(name).left(digits).toInt();
}
} // namespace

namespace SchemaUpgrade {

QList<SchemaScript> builtInScripts() {
    QList<SchemaScript> scripts;
    const QDir folder(QStringLiteral(":/db"));
    for (const QString &name : folder.entryList(QDir::Files)) {
        const std::optional<int> number = scriptNumber(name);
        if (!number) continue;
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        scripts.append({*number, name, file.readAll()});
    }
    std::sort(scripts.begin(), scripts.end(),
              [](const SchemaScript &a, const SchemaScript &b) { return a.number < b.number; });
    return scripts;
}

void setScripts(const QList<SchemaScript> &scripts) {
    if (scripts.isEmpty())
        testScripts().reset();
    else
        testScripts() = scripts;
}

QList<SchemaScript> scripts() {
    if (testScripts()) return *testScripts();
    static const QList<SchemaScript> builtIn = builtInScripts();
    return builtIn;
}

int latestVersion() {
    if (testScripts()) return testScripts()->isEmpty() ? 0 : testScripts()->last().number;
    // From the built-in scripts' names alone: every opening of the file asks, and only an
    // upgrade needs their text (which the program holds compressed).
    static const int latest = [] {
        int newest = 0;
        for (const QString &name : QDir(QStringLiteral(":/db")).entryList(QDir::Files))
            newest = std::max(newest, scriptNumber(name).value_or(0));
        return newest;
    }();
    return latest;
}

int versionOf(QSqlDatabase &db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        throw DbError::fromSql(q.lastError(), QStringLiteral("PRAGMA user_version"));
    // Files made before the numbering hold the first script's tables.
    return std::max(q.value(0).toInt(), 1);
}

void upgrade(QSqlDatabase &db, const QString &path) {
    const int from = versionOf(db);
    const int to = latestVersion();
    if (from == to) return;
    if (from > to)
        throw DbError(DbError::NotDatabase,
                      QStringLiteral("%1 来自较新的程序版本（数据库版本 %2，本程序 %3）")
                          .arg(path)
                          .arg(from)
                          .arg(to));
    sqlite3 *handle = handleOf(db);
    if (!handle) throw DbError(DbError::NotOpen, QStringLiteral("数据库驱动不可用"));

    const QString failed = QStringLiteral("数据库升级失败，文件未改动");
    // The copy beside the file; an earlier failed attempt's copy of the same version is
    // the same file and is replaced.
    const QString backup = QStringLiteral("%1.v%2.bak").arg(path).arg(from);
    if (QFileInfo::exists(backup)) QFile::remove(backup);
    if (!QFile::copy(path, backup))
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("%1：无法建立备份 %2").arg(failed, backup));

    if (auto e = execAll(handle, "BEGIN IMMEDIATE", failed)) throw *e;
    for (const SchemaScript &script : scripts()) {
        if (script.number <= from) continue;
        std::optional<DbError> e =
            execAll(handle, script.sql, failed + u'（' + script.name + u'）');
        if (!e)
            e = execAll(handle,
                        QByteArray("PRAGMA user_version = ") + QByteArray::number(script.number),
                        failed);
        if (e) {
            execAll(handle, "ROLLBACK", failed);
            throw *e;
        }
    }
    if (auto e = execAll(handle, "COMMIT", failed)) {
        execAll(handle, "ROLLBACK", failed);
        throw *e;
    }
}

} // namespace SchemaUpgrade
} // namespace LocalDb
