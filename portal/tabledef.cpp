/*
 * Finds columns and tables by name without regard to case, and lists each store table once. The
 * pointers returned point into the static list that all() builds once.
 */
#include "tabledef.h"

#include <QSet>

const ColumnDef *TableDef::column(QStringView columnName) const {
    for (const ColumnDef &c : columns) {
        if (QStringView(c.name).compare(columnName, Qt::CaseInsensitive) == 0) return &c;
    }
    return nullptr;
}

namespace PortalTables {
const TableDef *find(QStringView folder, QStringView name) {
    for (const TableDef &t : all()) {
        if (QStringView(t.folder).compare(folder, Qt::CaseInsensitive) == 0 &&
            QStringView(t.name).compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

QList<const TableDef *> storeTables() {
    QList<const TableDef *> out;
    QSet<QString> seen;
    for (const TableDef &t : all()) {
        // When two folders share a store table, the entry that comes first in all() is the one
        // kept.
        if (seen.contains(t.sqlTable)) continue;
        seen.insert(t.sqlTable);
        out.append(&t);
    }
    return out;
}
} // namespace PortalTables
