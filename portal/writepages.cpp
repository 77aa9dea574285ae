/*
 * Answers the three member writes on the portal's product folder: saving a record, posting long
 * texts into one, and deleting one. Each call takes the table from the "stable" parameter and
 * parses the "stother" condition against it. Each then requires the condition to name a single id
 * and works inside one store write transaction. Every lookup and write is narrowed with
 * RecordOwner::restrict to the session's firm. Refusals come back with a note giving the reason: a
 * row whose first cell is 0 for a save or a text post, and no row for a delete.
 */
#include "writepages.h"

#include <algorithm>

#include "condition.h"
#include "fieldvalue.h"
#include "portalstore.h"
#include "readpages.h"
#include "recordowner.h"

namespace {
const QString Folder = QStringLiteral("_vti_product");

// Compares a saved value with a condition term as text when either side is a string, otherwise as
// numbers, so 5 and 5.0 are equal while "5" and "5.0" are not.
bool sameValue(const QVariant &a, const QVariant &b) {
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString() == b.toString();
    return a.toDouble() == b.toDouble();
}

// The id a record condition names ("id=N" joined with "and" to other
// "field=value" terms), or no value.
std::optional<qint64> recordId(const SqlCondition &where) {
    // A condition that is not a plain "and" of equalities names no record.
    if (!where.conjunctionOfEqualities) return std::nullopt;
    std::optional<qint64> id;
    for (const auto &eq : where.equalities) {
        if (eq.first == u"id") {
            bool ok = false;
            const qint64 v = eq.second.toLongLong(&ok);
            // A non-numeric id, or a second id term even with the same value, voids the whole
            // condition: "id=3 and id=3" gives no value.
            if (!ok || id) return std::nullopt;
            id = v;
        }
    }
    // With no id term at all the optional stays empty.
    return id;
}

// The parameters that steer the request rather than name a field, matched without regard to case,
// so "STABLE" is skipped too.
bool isReserved(const QString &name) {
    return name.compare(u"stable", Qt::CaseInsensitive) == 0 ||
           name.compare(u"structn", Qt::CaseInsensitive) == 0 ||
           name.compare(u"stother", Qt::CaseInsensitive) == 0;
}

QString storeFailure(const PortalStore &store) {
    return QStringLiteral("store: ") + store.lastError();
}
} // namespace

// Reads the owner columns of one record in a single select of at most one row, pairing each owner
// name with its value in the order of table.owners. A table with fewer than two owners gets an
// empty list without touching the store. A failed select or a missing row gives no value, which
// callers report as a store failure.
std::optional<RecordOwner::Values> WritePages::ownersOf(const TableDef &table, qint64 id) {
    RecordOwner::Values out;
    if (table.owners.size() < 2) return out;
    QList<const ColumnDef *> columns;
    for (const QString &name : table.owners)
        columns << table.column(name);
    SqlCondition byId;
    byId.sql = QStringLiteral("\"id\" = ?");
    byId.binds = {id};
    const auto rows = store_.select(table, columns, byId, QString(), 1);
    if (!rows || rows->isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < table.owners.size(); ++i)
        out.append({table.owners[i], rows->first().value(i).toLongLong()});
    return out;
}

PortalResponse WritePages::refused(const QString &why) {
    return Answer::row({QStringLiteral("0")}).withNote(why);
}

PortalResponse WritePages::notDeleted(const QString &why) {
    return Answer::table({}).withNote(why);
}

// Saves one record of a member-writable table, answering its id in cell 1. If the firm-restricted
// condition matches exactly one record, that record is updated. Otherwise a new record is
// inserted, unless the id belongs to a record of another firm.
PortalResponse WritePages::save(const ParamList &params, qint64 firm) {
    const TableDef *table = PageParams::table(Folder, params, u"stable");
    if (!table) return Answer::badRequest(QStringLiteral("unknown table"));
    if (!table->saveable) return refused(QStringLiteral("the table is not written by members"));
    const auto where = Condition::parse(paramValue(params, u"stother").value_or(QString()), *table);
    if (!where) return Answer::badRequest(QStringLiteral("condition not understood"));
    const auto id = recordId(*where);
    if (!id) return refused(QStringLiteral("the condition names no record"));

    // The saved fields, in order; a name given twice keeps its last value.
    RecordOwner::Values values;
    for (const auto &p : params) {
        if (isReserved(p.first)) continue;
        const ColumnDef *c = table->column(p.first);
        // Keys and secret columns cannot be written; an unknown name fails the whole request
        // rather than being skipped.
        if (!c || c->key || c->secret) return Answer::badRequest(QStringLiteral("unknown field"));
        const auto v = FieldValue::stored(*c, p.second);
        if (!v) return refused(QStringLiteral("value not understood: ") + c->name);
        // For "price=1&price=2" the list holds price=2 once, moved to the end of the fields read
        // so far.
        values.removeIf([&](const auto &e) { return e.first == c->name; });
        values.append({c->name, *v});
    }
    // A field may not contradict the record condition.
    for (const auto &eq : where->equalities) {
        // Every equality of the condition, the id included, must agree with a saved field of the
        // same name; fields the condition does not mention are free.
        for (const auto &v : values) {
            if (v.first == eq.first && !sameValue(v.second, eq.second))
                return refused(QStringLiteral("a field contradicts the condition"));
        }
    }

    // A record owned through its parent (an order line) may name only a
    // parent of the session's firm; an update that names none keeps its own.
    const auto parentOwned = [&](bool newRecord) {
        const TableDef *parent = RecordOwner::parentOf(*table);
        // Tables without a parent pass this check.
        if (!parent) return true;
        const auto given = std::find_if(values.cbegin(), values.cend(), [&](const auto &v) {
            return v.first == table->parentColumn;
        });
        // With no parent column given, an update keeps its stored parent and passes, while a new
        // record is refused.
        if (given == values.cend()) return !newRecord;
        SqlCondition byId;
        byId.sql = QStringLiteral("\"id\" = ?");
        byId.binds = {given->second};
        // The named parent must still be found once restricted to the firm; a store failure gives
        // no value and counts as not owned.
        const auto owned = store_.ids(*parent, RecordOwner::restrict(byId, *parent, firm));
        return owned && !owned->isEmpty();
    };

    // The lookup, the owner checks and the write share one transaction; each refusal below returns
    // without calling commit.
    WriteTransaction tx(store_);
    if (!tx.started()) return refused(storeFailure(store_));
    const auto matched = store_.ids(*table, RecordOwner::restrict(*where, *table, firm));
    if (!matched) return refused(storeFailure(store_));
    // Only exactly one match is an update; any other count goes on to the insert path.
    if (matched->size() == 1) {
        const auto stored = ownersOf(*table, matched->first());
        if (!stored) return refused(storeFailure(store_));
        // stamp is told this is no new record and gets the owners as stored; if it or the parent
        // check fails, the save is refused.
        if (!RecordOwner::stamp(*table, values, firm, false, *stored) || !parentOwned(false))
            return refused(QStringLiteral("the record would leave the firm"));
        if (!store_.update(*table, matched->first(), values) || !tx.commit())
            return refused(storeFailure(store_));
        return Answer::row({QString::number(matched->first())});
    }
    // Nothing of the firm matched: id 0, or an id absent from the table, goes on to insert, while
    // an existing id such as 7 must be another firm's record.
    if (*id != 0 && store_.exists(*table, *id))
        return refused(QStringLiteral("the record is not the session's firm's"));
    // A new record takes the condition's other terms (its firm, its order).
    for (const auto &eq : where->equalities) {
        // The id is not copied, so the new record's id comes back from the store: "id=0 and
        // firm=12" with no firm field adds firm=12.
        if (eq.first == u"id") continue;
        const bool given = std::any_of(values.cbegin(), values.cend(),
                                       [&](const auto &v) { return v.first == eq.first; });
        if (!given) values.append(eq);
    }
    if (!RecordOwner::stamp(*table, values, firm, true) || !parentOwned(true))
        return refused(QStringLiteral("the record would belong to another firm"));
    const auto newId = store_.insert(*table, values);
    if (!newId || !tx.commit()) return refused(storeFailure(store_));
    return Answer::row({QString::number(*newId)});
}

// Writes only long-text columns of one existing record of the firm. Values are stored as given,
// without FieldValue conversion. Unlike save it never inserts, so zero or several matches are
// refused.
PortalResponse WritePages::textPost(const ParamList &params, qint64 firm) {
    const TableDef *table = PageParams::table(Folder, params, u"stable");
    if (!table) return Answer::badRequest(QStringLiteral("unknown table"));
    if (!table->saveable) return refused(QStringLiteral("the table is not written by members"));
    const auto where = Condition::parse(paramValue(params, u"stother").value_or(QString()), *table);
    if (!where) return Answer::badRequest(QStringLiteral("condition not understood"));
    RecordOwner::Values values;
    for (const auto &p : params) {
        if (isReserved(p.first)) continue;
        const ColumnDef *c = table->column(p.first);
        if (!c || !table->longTexts.contains(c->name))
            return Answer::badRequest(QStringLiteral("unknown field"));
        values.append({c->name, p.second});
    }
    // Checked after the fields, so an unknown field answers a bad request before a missing id is
    // refused.
    if (!recordId(*where)) return refused(QStringLiteral("the condition names no record"));
    if (values.isEmpty()) return refused(QStringLiteral("no text"));
    WriteTransaction tx(store_);
    if (!tx.started()) return refused(storeFailure(store_));
    const auto matched = store_.ids(*table, RecordOwner::restrict(*where, *table, firm));
    if (!matched) return refused(storeFailure(store_));
    if (matched->size() != 1)
        return refused(QStringLiteral("no record of the session's firm matches"));
    if (!store_.update(*table, matched->first(), values) || !tx.commit())
        return refused(storeFailure(store_));
    return Answer::row({QString::number(matched->first())});
}

// Deletes the one record the condition names, restricted to the session's firm. A missing id is a
// bad request here rather than a refusal, and a count of zero means no record of that firm
// matched.
PortalResponse WritePages::remove(const ParamList &params, qint64 firm) {
    const TableDef *table = PageParams::table(Folder, params, u"stable");
    if (!table) return Answer::badRequest(QStringLiteral("unknown table"));
    if (!table->deletable)
        return notDeleted(QStringLiteral("the table is not deleted from by members"));
    const auto where = Condition::parse(paramValue(params, u"stother").value_or(QString()), *table);
    if (!where) return Answer::badRequest(QStringLiteral("condition not understood"));
    if (!recordId(*where)) return Answer::badRequest(QStringLiteral("a delete names one record"));
    WriteTransaction tx(store_);
    if (!tx.started()) return notDeleted(storeFailure(store_));
    const auto removed = store_.remove(*table, RecordOwner::restrict(*where, *table, firm));
    // A failed remove or commit answers no row, with the store's error as the note.
    if (!removed || !tx.commit()) return notDeleted(storeFailure(store_));
    if (*removed == 0) return notDeleted(QStringLiteral("no record of the session's firm matches"));
    // Cell 1 is 0 when the record is gone.
    return Answer::row({QStringLiteral("0")});
}
