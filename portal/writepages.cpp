#include "writepages.h"

#include "condition.h"
#include "fieldvalue.h"
#include "portalstore.h"
#include "readpages.h"

#include <QSqlDatabase>

namespace {
const QString Folder = QStringLiteral("_vti_product");
const PortalResponse Refused = Answer::row({QStringLiteral("0")});

bool sameValue(const QVariant &a, const QVariant &b) {
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString() == b.toString();
    return a.toDouble() == b.toDouble();
}

// The id a record condition names ("id=N" joined with "and" to other
// "field=value" terms), or no value.
std::optional<qint64> recordId(const SqlCondition &where) {
    if (!where.conjunctionOfEqualities) return std::nullopt;
    std::optional<qint64> id;
    for (const auto &eq : where.equalities) {
        if (eq.first == u"id") {
            bool ok = false;
            const qint64 v = eq.second.toLongLong(&ok);
            if (!ok || id) return std::nullopt;
            id = v;
        }
    }
    return id;
}

bool isReserved(const QString &name) {
    return name.compare(u"stable", Qt::CaseInsensitive) == 0 ||
           name.compare(u"structn", Qt::CaseInsensitive) == 0 ||
           name.compare(u"stother", Qt::CaseInsensitive) == 0;
}
} // namespace

PortalResponse WritePages::save(const ParamList &params) {
    const TableDef *table = PageParams::table(Folder, params, u"stable");
    if (!table || !table->saveable) return Answer::badRequest(QStringLiteral("unknown table"));
    const auto where = Condition::parse(paramValue(params, u"stother").value_or(QString()), *table);
    if (!where) return Answer::badRequest(QStringLiteral("condition not understood"));
    const auto id = recordId(*where);
    if (!id) return Refused;

    // The saved fields, in order; a name given twice keeps its last value.
    QList<QPair<QString, QVariant>> values;
    for (const auto &p : params) {
        if (isReserved(p.first)) continue;
        const ColumnDef *c = table->column(p.first);
        if (!c || c->key || c->secret) return Answer::badRequest(QStringLiteral("unknown field"));
        const auto v = FieldValue::stored(*c, p.second);
        if (!v) return Refused;
        values.removeIf([&](const auto &e) { return e.first == c->name; });
        values.append({c->name, *v});
    }
    // A field may not contradict the record condition (a record of another firm).
    for (const auto &eq : where->equalities) {
        for (const auto &v : values) {
            if (v.first == eq.first && !sameValue(v.second, eq.second)) return Refused;
        }
    }

    QSqlDatabase db = store_.db();
    db.transaction();
    const auto matched = store_.ids(*table, *where);
    if (!matched) {
        db.rollback();
        return Answer::noData(QStringLiteral("the record could not be saved"));
    }
    if (matched->size() == 1) {
        if (!store_.update(*table, matched->first(), values)) {
            db.rollback();
            return Refused;
        }
        db.commit();
        return Answer::row({QString::number(matched->first())});
    }
    if (*id != 0 && store_.exists(*table, *id)) {
        db.rollback(); // the record exists but is not the caller's
        return Refused;
    }
    // A new record takes the condition's other terms (its firm, its order).
    for (const auto &eq : where->equalities) {
        if (eq.first == u"id") continue;
        const bool given = std::any_of(values.cbegin(), values.cend(),
                                       [&](const auto &v) { return v.first == eq.first; });
        if (!given) values.append(eq);
    }
    const auto newId = store_.insert(*table, values);
    if (!newId) {
        db.rollback();
        return Refused;
    }
    db.commit();
    return Answer::row({QString::number(*newId)});
}

PortalResponse WritePages::textPost(const ParamList &params) {
    const TableDef *table = PageParams::table(Folder, params, u"stable");
    if (!table || !table->saveable) return Answer::badRequest(QStringLiteral("unknown table"));
    const auto where = Condition::parse(paramValue(params, u"stother").value_or(QString()), *table);
    if (!where) return Answer::badRequest(QStringLiteral("condition not understood"));
    QList<QPair<QString, QVariant>> values;
    for (const auto &p : params) {
        if (isReserved(p.first)) continue;
        const ColumnDef *c = table->column(p.first);
        if (!c || !table->longTexts.contains(c->name))
            return Answer::badRequest(QStringLiteral("unknown field"));
        values.append({c->name, p.second});
    }
    const auto id = recordId(*where);
    if (!id || values.isEmpty()) return Refused;
    const auto matched = store_.ids(*table, *where);
    if (!matched || matched->size() != 1 || !store_.update(*table, matched->first(), values))
        return Refused;
    return Answer::row({QString::number(matched->first())});
}

PortalResponse WritePages::remove(const ParamList &params) {
    const TableDef *table = PageParams::table(Folder, params, u"stable");
    if (!table || !table->deletable) return Answer::badRequest(QStringLiteral("unknown table"));
    const auto where = Condition::parse(paramValue(params, u"stother").value_or(QString()), *table);
    if (!where) return Answer::badRequest(QStringLiteral("condition not understood"));
    if (!recordId(*where)) return Answer::badRequest(QStringLiteral("a delete names one record"));
    const auto removed = store_.remove(*table, *where);
    if (!removed) return Answer::noData(QStringLiteral("the record could not be deleted"));
    // Cell 1 is 0 when the record is gone.
    return *removed > 0 ? Answer::row({QStringLiteral("0")}) : Answer::table({});
}
