#pragma once
#include "localdb/dberror.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QSqlDatabase;

namespace LocalDb {

// One numbered schema script of DATA.MDB (data/db/NNN_what.sql).
struct SchemaScript {
    int number = 0;
    QString name; // file name, for messages
    QByteArray sql;
};

// Brings an older DATA.MDB up to the program's schema in place. PRAGMA user_version holds the
// number of the last script applied (a file made before the numbering counts as 1, the first
// script). The scripts it lacks run in number order in one transaction, after a copy of the
// file was made beside it ("DATA.MDB.vN.bak"); the version is recorded in the same
// transaction, so a failed upgrade leaves the file as it was.
//
// A later change adds a table by adding data/db/<next number>_<what>.sql: the build puts it
// into new files and compiles it into the program, which applies it to existing ones.
namespace SchemaUpgrade {
// The scripts compiled into the program, in number order.
QList<SchemaScript> builtInScripts();
// The scripts upgrades use: the built-in ones unless a test set others (empty: built-in).
void setScripts(const QList<SchemaScript> &scripts);
QList<SchemaScript> scripts();
// The number of the newest script.
int latestVersion();
// The file's version.
int versionOf(QSqlDatabase &db);
// Applies the scripts the open file lacks; nothing when it is up to date. Throws DbError
// (file unchanged) when the backup or a script fails; a file newer than the program is
// refused too.
void upgrade(QSqlDatabase &db, const QString &path);
} // namespace SchemaUpgrade

} // namespace LocalDb
