/*
 * Checks a request's comma-separated field lists and orderings against a table's columns and turns
 * them into column pointers or an ORDER BY text. Only declared column names, in double quotes,
 * reach the SQL, never the request's own text.
 */
#include "querytext.h"

namespace {
constexpr int MaxFields = 200;

// Accepts 1 to 64 characters, each an underscore or an ASCII letter or digit, so a space, quote or
// bracket refuses the whole text.
bool plainName(QStringView s) {
    if (s.isEmpty() || s.size() > 64) return false;
    for (QChar c : s) {
        if (!(c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber()))) return false;
    }
    return true;
}

QString quoted(const QString &column) {
    return u'"' + column + u'"';
}
} // namespace

namespace QueryText {
std::optional<QList<const ColumnDef *>> fieldList(QStringView text, const TableDef &table) {
    QList<const ColumnDef *> out;
    for (QStringView part : text.split(u',')) {
        part = part.trimmed();
        // Blank parts are skipped, so the trailing comma of "id,ximu," is allowed.
        if (part.isEmpty()) continue;
        if (!plainName(part) || out.size() >= MaxFields) return std::nullopt;
        const ColumnDef *c = table.column(part);
        // A field named again would only repeat its cells: each long text
        // could be sent many times over in one answer.
        if (!c || out.contains(c)) return std::nullopt;
        out.append(c);
    }
    if (out.isEmpty()) return std::nullopt;
    return out;
}

std::optional<QString> ordering(QStringView text, const TableDef &table) {
    QStringList terms;
    bool hasId = false;
    for (QStringView part : text.split(u',')) {
        part = part.trimmed();
        // A blank part refuses "A,,B" or "A,", but a wholly blank text stops here and yields just
        // the id term.
        if (part.isEmpty()) {
            if (text.trimmed().isEmpty()) break;
            return std::nullopt;
        }
        const auto words = part.split(u' ', Qt::SkipEmptyParts);
        if (words.size() > 2 || !plainName(words[0])) return std::nullopt;
        bool descending = false;
        if (words.size() == 2) {
            if (words[1].compare(u"DESC", Qt::CaseInsensitive) == 0)
                descending = true;
            else if (words[1].compare(u"ASC", Qt::CaseInsensitive) != 0)
                return std::nullopt;
        }
        const ColumnDef *c = table.column(words[0]);
        if (!c || c->secret || terms.size() >= 16) return std::nullopt;
        // The flip applies both ways: "GHRQ" on a Bool column comes out with DESC, and "GHRQ DESC"
        // with none.
        if (c->type == ColumnType::Bool)
            descending = !descending; // True (stored as 1) before False
        if (c->key) hasId = true;
        terms.append(quoted(c->name) + (descending ? QStringLiteral(" DESC") : QString()));
    }
    if (!hasId) terms.append(QStringLiteral("\"id\""));
    return terms.join(QStringLiteral(", "));
}
} // namespace QueryText
