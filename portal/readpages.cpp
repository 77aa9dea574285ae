/*
 * Answers the portal's read requests: one page of rows, the number of pages, every matching row,
 * and a public table's first columns. A request's table, field list, condition and ordering are
 * parsed against the table's declared columns and then narrowed to what the caller's firm may
 * read. PortalStore then writes the rows straight into a TableAnswer. The page, count and field
 * queries run inside an Attempt, which meters the store reads the request makes and leaves their
 * cost, and whether the read stopped short, in ReadPages' fields.
 */
#include "readpages.h"

#include "condition.h"
#include "contentpages.h"
#include "fieldvalue.h"
#include "portalstore.h"
#include "querytext.h"
#include "recordowner.h"

#include <QVarLengthArray>

namespace {
constexpr qint64 DefaultPageSize = 10;
constexpr qint64 MaxPageSize = 32767;
constexpr qint64 MaxPage = 2147483647;
const QString StoreFailure = QStringLiteral("the data could not be read");

// The parts every row read shares: table, field list, condition and ordering,
// each checked against the table's columns.
struct SelectParts {
    const TableDef *table = nullptr;
    QList<const ColumnDef *> fields;
    SqlCondition where;
    QString order;
};
} // namespace

namespace PageParams {
const TableDef *table(const QString &folder, const ParamList &params, QStringView name) {
    const auto value = paramValue(params, name);
    if (!value) return nullptr;
    return PortalTables::find(folder, value->trimmed());
}

// Blank or missing text gives 10 rows. Text that is not an integer within ±MaxPage, or that is
// above 32767, is refused. Zero or below falls back to 10: "-5" gives 10, and "40000" gives no
// value.
std::optional<qint64> pageSize(const ParamList &params) {
    const auto text = paramValue(params, u"STPAGESIZE");
    if (!text || text->trimmed().isEmpty()) return DefaultPageSize;
    auto size = FieldValue::integer(text->trimmed(), -MaxPage, MaxPage);
    if (!size || *size > MaxPageSize) return std::nullopt;
    return *size <= 0 ? DefaultPageSize : *size;
}

// Parameter names match case-insensitively, and the first match wins. A found value is written as
// its length, a colon and the text, while an absent one leaves only the bar. So A="x|y" with B
// absent gives "P|3:x|y|", and A="x", B="y" gives "P|1:x|1:y". An empty value ("|0:") also differs
// from an absent one.
QString key(const QString &page, const ParamList &params, std::span<const QStringView> names) {
    QVarLengthArray<const QString *, 8> values(qsizetype(names.size()), nullptr);
    qsizetype size = page.size();
    for (size_t i = 0; i < names.size(); ++i) {
        for (const auto &p : params) {
            if (QStringView(p.first).compare(names[i], Qt::CaseInsensitive) == 0) {
                values[i] = &p.second;
                break;
            }
        }
        size += 1 + (values[i] ? 12 + values[i]->size() : 0);
    }
    QString key;
    key.reserve(size);
    key += page;
    for (const QString *value : values) {
        key += u'|';
        if (!value) continue;
        key += QString::number(value->size());
        key += u':';
        key += *value;
    }
    return key;
}
} // namespace PageParams

namespace {
// Looks for the column's name in double quotes, the form in which ordering() writes columns.
bool mentions(const QString &sql, const ColumnDef &column) {
    return sql.contains(u'"' + column.name + u'"');
}

// A refusal when the caller may not read what the request names; private
// rows narrowed to the caller's firm.
std::optional<PortalResponse> narrowToReader(const TableDef &table,
                                             const QList<const ColumnDef *> &fields,
                                             SqlCondition &where, const QString &order,
                                             qint64 firm) {
    // A firm of zero or below means no member session. A table of private rows is refused
    // outright, and any member-only column named in the fields, the condition or the ordering
    // refuses the request. pageCount passes no fields and no ordering, so only its condition is
    // checked.
    if (firm <= 0) {
        if (table.privateRows) return ReadPages::noSession();
        for (const ColumnDef &c : table.columns) {
            if (!c.memberOnly) continue;
            if (fields.contains(&c) || mentions(where.sql, c) || mentions(order, c))
                return ReadPages::noSession();
        }
        return std::nullopt;
    }
    // With a session, a private-row table's condition is narrowed by
    // RecordOwner::restrictToParties for this firm, and other tables pass unchanged.
    if (table.privateRows) where = RecordOwner::restrictToParties(where, table, firm);
    return std::nullopt;
}

// Fills parts from the request; an answer when the request is refused.
std::optional<PortalResponse> parseSelect(PortalStore &store, const QString &folder,
                                          const ParamList &params, qint64 firm,
                                          SelectParts &parts) {
    parts.table = PageParams::table(folder, params);
    if (!parts.table) return Answer::badRequest(QStringLiteral("unknown table"));
    const TableDef &table = *parts.table;
    auto fields = QueryText::fieldList(paramValue(params, u"STRDATA").value_or(QString()), table);
    if (!fields) return Answer::badRequest(QStringLiteral("unknown or repeated field"));
    // The substring route may read trigram frequencies from the store. Both callers build their
    // Attempt first, so those look-ups are metered along with the read itself.
    auto where = Condition::parse(paramValue(params, u"STOTHER").value_or(QString()), table,
                                  store.substringRoute(table));
    if (!where) return Answer::badRequest(QStringLiteral("condition not understood"));
    auto order = QueryText::ordering(paramValue(params, u"STORDER").value_or(QString()), table);
    if (!order) return Answer::badRequest(QStringLiteral("ordering not understood"));
    // The parts are filled only once all four texts parse, so a refusal leaves them as they were.
    parts.fields = *fields;
    parts.where = *where;
    parts.order = *order;
    return narrowToReader(table, parts.fields, parts.where, parts.order, firm);
}
} // namespace

// Starts the meter with the request's time bound and clears the stopped-short flag. On leaving, it
// records the cost and folds in readBoundHit before calling endReadMeter, since ending the meter
// resets that flag. It is destroyed after the answer is built, so a bound hit adds to the
// stopped-short value that streamed() set.
class ReadPages::Attempt {
public:
    explicit Attempt(ReadPages &pages) : pages_(pages) {
        pages_.stoppedShort_ = false;
        pages_.store_.startReadMeter(pages_.bounds_.time);
    }
    ~Attempt() {
        pages_.stoppedShort_ = pages_.stoppedShort_ || pages_.store_.readBoundHit();
        pages_.lastCost_ = pages_.store_.readCost();
        pages_.store_.endReadMeter();
    }
    Attempt(const Attempt &) = delete;
    Attempt &operator=(const Attempt &) = delete;

private:
    ReadPages &pages_;
};

// The rows go straight into the answer under bounds_.answer. A failed read discards whatever was
// written and answers noData, while stoppedShort_ still records whether the answer was cut.
template <typename Select> PortalResponse ReadPages::streamed(Select &&select) {
    TableAnswer answer(bounds_.answer);
    const bool read = select(answer);
    stoppedShort_ = answer.stoppedShort();
    if (!read) return Answer::noData(StoreFailure);
    return answer.finish();
}

PortalResponse ReadPages::noSession() {
    return Answer::loginExpired(Answer::noData(QStringLiteral("refused: no member session")));
}

PortalResponse ReadPages::pageQuery(const QString &folder, const ParamList &params, qint64 firm) {
    const Attempt attempt(*this);
    SelectParts q;
    if (auto refusal = parseSelect(store_, folder, params, firm, q)) return *refusal;
    const auto size = PageParams::pageSize(params);
    if (!size) return Answer::badRequest(QStringLiteral("page size not understood"));
    qint64 page = 1;
    if (const auto text = paramValue(params, u"STPAGE"); text && !text->trimmed().isEmpty()) {
        const auto p = FieldValue::integer(text->trimmed(), 1, MaxPage);
        if (!p) return Answer::badRequest(QStringLiteral("page not understood"));
        page = *p;
    }
    // The offset is (page − 1) × size, so page 3 of 10 starts at row 20. The largest case,
    // 2147483646 × 32767, is about 7·10^13 and fits in qint64.
    return streamed([&](TableAnswer &out) {
        return store_.selectInto(out, *q.table, q.fields, q.where, q.order, *size,
                                 (page - 1) * *size);
    });
}

PortalResponse ReadPages::pageCount(const QString &folder, const ParamList &params, qint64 firm) {
    const Attempt attempt(*this);
    const TableDef *table = PageParams::table(folder, params);
    if (!table) return Answer::badRequest(QStringLiteral("unknown table"));
    auto where = Condition::parse(paramValue(params, u"STOTHER").value_or(QString()), *table,
                                  store_.substringRoute(*table));
    if (!where) return Answer::badRequest(QStringLiteral("condition not understood"));
    if (auto refusal = narrowToReader(*table, {}, *where, QString(), firm)) return *refusal;
    const auto size = PageParams::pageSize(params);
    if (!size) return Answer::badRequest(QStringLiteral("page size not understood"));
    const auto rows = store_.count(*table, *where);
    if (!rows) return Answer::noData(StoreFailure);
    // Rounds up: 25 rows at 10 a page give (25 + 9) / 10 = 3 pages, and no rows give 0.
    const qint64 pages = (*rows + *size - 1) / *size;
    return Answer::row({QString::number(pages)});
}

PortalResponse ReadPages::fieldQuery(const QString &folder, const ParamList &params, qint64 firm) {
    const Attempt attempt(*this);
    SelectParts q;
    if (auto refusal = parseSelect(store_, folder, params, firm, q)) return *refusal;
    // With no limit or offset, every matching row is read, held back only by the answer's bounds
    // and the read meter.
    return streamed([&](TableAnswer &out) {
        return store_.selectInto(out, *q.table, q.fields, q.where, q.order);
    });
}

// Looks the table up under the fixed "_vti_login" folder, and with no Attempt, so this read is not
// metered.
PortalResponse ReadPages::columnQuery(const ParamList &params) {
    const TableDef *table = PageParams::table(QStringLiteral("_vti_login"), params);
    if (!table) return Answer::badRequest(QStringLiteral("unknown table"));
    // Only the tables the public table list names are shown.
    if (!ContentPages::isPublicTable(store_, table->name))
        return Answer::noData(QStringLiteral("not a public table"));
    const auto count = FieldValue::integer(
        paramValue(params, u"STRUCTN").value_or(QString()).trimmed(), 1, table->columns.size());
    if (!count) return Answer::badRequest(QStringLiteral("column count not understood"));
    // The declared columns in order: the id, the display text, then the rest.
    QList<const ColumnDef *> fields;
    for (const ColumnDef &c : table->columns) {
        // Secret columns are skipped, so STRUCTN counts only shown columns. With five columns of
        // which one is secret, asking for 5 finds just four and is refused, while 4 gives all four
        // in declared order.
        if (!c.secret && fields.size() < *count) fields << &c;
    }
    if (fields.size() < *count)
        return Answer::badRequest(QStringLiteral("column count not understood"));
    return streamed([&](TableAnswer &out) {
        return store_.selectInto(out, *table, fields, SqlCondition{}, QStringLiteral("\"id\""));
    });
}
