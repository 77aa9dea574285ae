/*
 * Narrows SQL conditions and checks written values so that a member's firm reaches only its own
 * records. restrict() and restrictToParties() add an OR of "column = ?" terms over the table's
 * owner or party columns. When parentOf() finds a parent, they also add a sub-select through the
 * parent's columns, with one firm bind per term in placeholder order. stamp() works on the values
 * of a write instead, forcing or checking the owner columns.
 */
#include "recordowner.h"

#include <QStringList>
#include <algorithm>

namespace RecordOwner {
const TableDef *parentOf(const TableDef &table) {
    if (table.parentTable.isEmpty()) return nullptr;
    return PortalTables::find(table.folder, table.parentTable);
}

// The caller's where.sql comes first in the result, so its binds stay ahead of the firm's. With
// owners {seller} and a parent owned by {buyer, seller}, three firm binds are added: (where) AND
// ("seller" = ? OR "<parentColumn>" IN (SELECT "id" FROM <parent> WHERE "buyer" = ? OR "seller" =
// ?)).
SqlCondition restrict(const SqlCondition &where, const TableDef &table, qint64 firm) {
    SqlCondition out = where;
    QStringList terms;
    for (const QString &column : table.owners) {
        terms << u'"' + column + QStringLiteral("\" = ?");
        out.binds << firm;
    }
    if (const TableDef *parent = parentOf(table)) {
        QStringList parentTerms;
        for (const QString &column : parent->owners) {
            parentTerms << u'"' + column + QStringLiteral("\" = ?");
            out.binds << firm;
        }
        if (!parentTerms.isEmpty())
            terms << QStringLiteral("\"%1\" IN (SELECT \"id\" FROM \"%2\" WHERE %3)")
                         .arg(table.parentColumn, parent->sqlTable,
                              parentTerms.join(QStringLiteral(" OR ")));
    }
    // A table without an owner column is written by nobody.
    const QString owner =
        terms.isEmpty() ? QStringLiteral("0") : u'(' + terms.join(QStringLiteral(" OR ")) + u')';
    // With no caller condition the owner test stands alone, so a table without owners then matches
    // no row at all.
    out.sql = where.sql.isEmpty() ? owner : u'(' + where.sql + QStringLiteral(") AND ") + owner;
    return out;
}

SqlCondition restrictToParties(const SqlCondition &where, const TableDef &table, qint64 firm) {
    SqlCondition out = where;
    const auto termsOf = [&](const QStringList &columns) {
        QStringList terms;
        for (const QString &column : columns) {
            terms << u'"' + column + QStringLiteral("\" = ?");
            out.binds << firm;
        }
        return terms;
    };
    QStringList terms = termsOf(table.parties);
    if (const TableDef *parent = parentOf(table)) {
        const QStringList parentTerms = termsOf(parent->parties);
        if (!parentTerms.isEmpty())
            terms << QStringLiteral("\"%1\" IN (SELECT \"id\" FROM \"%2\" WHERE %3)")
                         .arg(table.parentColumn, parent->sqlTable,
                              parentTerms.join(QStringLiteral(" OR ")));
    }
    // A private table without parties shows nobody anything.
    const QString party =
        terms.isEmpty() ? QStringLiteral("0") : u'(' + terms.join(QStringLiteral(" OR ")) + u')';
    out.sql = where.sql.isEmpty() ? party : u'(' + where.sql + QStringLiteral(") AND ") + party;
    // The narrowed condition is no longer only the caller's equalities.
    out.equalities.clear();
    out.conjunctionOfEqualities = false;
    return out;
}

// With no owners, the result is true only when a parent exists. Example for owners {buyer, seller}
// and firm 7: a new record with buyer=7, seller=9 passes, while buyer=8, seller=9 fails. An update
// giving buyer=8 passes only if the stored buyer is 8, and a given owner column missing from
// `stored` fails.
bool stamp(const TableDef &table, Values &values, qint64 firm, bool newRecord,
           const Values &stored) {
    if (table.owners.isEmpty()) return parentOf(table) != nullptr; // the page checks the parent
    if (table.owners.size() == 1) {
        const QString &column = table.owners.first();
        if (column == u"id") return true; // the record's own id is never written
        // Any value the request gave for the owner column is dropped first, so the column appears
        // once, holding the firm.
        values.removeIf([&](const auto &v) { return v.first == column; });
        values.append({column, firm});
        return true;
    }
    if (!newRecord) {
        for (const auto &v : values) {
            if (!table.owners.contains(v.first)) continue;
            const auto was = std::find_if(stored.cbegin(), stored.cend(),
                                          [&](const auto &s) { return s.first == v.first; });
            if (was == stored.cend() || was->second.toLongLong() != v.second.toLongLong())
                return false;
        }
        return true;
    }
    for (const auto &v : values) {
        if (table.owners.contains(v.first) && v.second.toLongLong() == firm) return true;
    }
    return false;
}
} // namespace RecordOwner
