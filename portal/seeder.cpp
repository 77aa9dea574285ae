/*
 * Loads the seed tables and pictures into the store. load() runs every table that has a seed file
 * through loadTable() inside one transaction and rolls all of it back on the first error. Pictures
 * are copied only after the commit, so a failed copy leaves the tables loaded. loadTable() checks
 * the header against the table's columns, empties the table, then inserts one row per line with
 * cells converted by column type.
 */
#include "seeder.h"

#include "portalstore.h"
#include "seedresources.h"
#include "shownpages.h"
#include "tabledef.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTextStream>

namespace {
QString unescape(const QString &cell) {
    QString out;
    out.reserve(cell.size());
    for (qsizetype i = 0; i < cell.size(); ++i) {
        // A backslash before 't' or 'n' gives a tab or newline, and before anything else that
        // character itself, so a doubled backslash yields one. A lone trailing backslash is kept.
        if (cell[i] == u'\\' && i + 1 < cell.size()) {
            const QChar n = cell[++i];
            out += n == u't' ? QChar(u'\t') : n == u'n' ? QChar(u'\n') : n;
        } else {
            out += cell[i];
        }
    }
    return out;
}

bool loadTable(PortalStore &store, const TableDef &table, const QString &file, QString *error) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read ") + file;
        return false;
    }
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    const QStringList header = in.readLine().split(u'\t');
    QList<const ColumnDef *> columns;
    for (const QString &name : header) {
        // Every header name must be a column of the table, and this is checked before the DELETE,
        // so a bad header leaves the table as it was.
        const ColumnDef *c = table.column(name.trimmed());
        if (!c) {
            *error = QStringLiteral("%1: unknown column %2").arg(file, name);
            return false;
        }
        columns << c;
    }
    if (!store.exec(QStringLiteral("DELETE FROM \"%1\"").arg(table.sqlTable))) {
        *error = store.lastError();
        return false;
    }
    QStringList names, marks;
    for (const ColumnDef *c : columns) {
        names << u'"' + c->name + u'"';
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                            .arg(table.sqlTable, names.join(u','), marks.join(u','));
    int lineNo = 1;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        if (line.trimmed().isEmpty() || line.startsWith(u'#')) continue;
        const QStringList cells = line.split(u'\t');
        if (cells.size() != columns.size()) {
            *error = QStringLiteral("%1:%2: %3 cells, %4 columns")
                         .arg(file)
                         .arg(lineNo)
                         .arg(cells.size())
                         .arg(columns.size());
            return false;
        }
        QVariantList binds;
        for (int i = 0; i < cells.size(); ++i) {
            const QString v = unescape(cells[i]);
            const ColumnType t = columns[i]->type;
            // An empty cell becomes 0 in a Bool column and NULL in other non-text columns. A Bool
            // cell is 1 only for "True" in any case or "1". Everything else is bound as text.
            if (v.isEmpty() && t != ColumnType::Text)
                binds << (t == ColumnType::Bool ? QVariant(0) : QVariant());
            else if (t == ColumnType::Bool)
                binds << (v.compare(u"True", Qt::CaseInsensitive) == 0 || v == u"1" ? 1 : 0);
            else
                binds << v;
        }
        if (!store.exec(sql, binds)) {
            *error = QStringLiteral("%1:%2: %3").arg(file).arg(lineNo).arg(store.lastError());
            return false;
        }
    }
    return true;
}

bool copyPictures(const QString &dataDir, QString *error) {
    // Seed pictures are named <table>-<id>.<ext>.
    const QDir from(Seeder::seedDir() + QStringLiteral("/pictures"));
    const QString root = ShownPages::picturesDir(dataDir);
    for (const QFileInfo &fi : from.entryInfoList(QDir::Files)) {
        // Example: "products-12.png" goes to <pictures>/products/12.png. A name without a dash, or
        // one that starts with a dash, is skipped.
        const QString base = fi.completeBaseName();
        const qsizetype dash = base.indexOf(u'-');
        if (dash <= 0) continue;
        const QString dir = QDir(root).filePath(base.left(dash));
        const QString target = QDir(dir).filePath(base.mid(dash + 1) + u'.' + fi.suffix());
        QDir().mkpath(dir);
        // An existing target is removed first, as QFile::copy does not overwrite a file.
        QFile::remove(target);
        if (!QFile::copy(fi.filePath(), target)) {
            *error = QStringLiteral("cannot copy ") + fi.filePath();
            return false;
        }
        // Sets the copy to read and write for its owner and read-only for group and others,
        // whatever the source file allowed.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther);
    }
    return true;
}
} // namespace

namespace Seeder {
QString seedDir() {
    return SeedResources::root() + QStringLiteral("/seed");
}

bool load(PortalStore &store, QString *error) {
    // Errors go to a local string when the caller passes none, so loadTable() always has somewhere
    // to write.
    QString dummy;
    QString &err = error ? *error : dummy;
    QSqlDatabase db = store.db();
    // Tables with no seed file are skipped and keep their rows; only the tables that have a seed
    // file are replaced, all of them together or none.
    db.transaction();
    for (const TableDef *t : PortalTables::storeTables()) {
        const QString file = seedDir() + u'/' + t->sqlTable + QStringLiteral(".tsv");
        if (!QFile::exists(file)) continue;
        if (!loadTable(store, *t, file, &err)) {
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        err = store.lastError();
        return false;
    }
    return copyPictures(store.dataDir(), &err);
}
} // namespace Seeder
