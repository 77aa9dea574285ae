/*
 * Turns a condition text into a parameterized SQL fragment in two passes. tokenize() splits the
 * text into tokens that end with an End token, and Parser descends through or, and, groups and
 * terms, building SQL while it collects the bound values in the same order as their '?' marks.
 * Only columns that the TableDef knows and does not flag secret are accepted, and every compared
 * value is bound instead of written into the SQL. The parser also records whether the condition is
 * a plain AND of equalities, and it may send a LIKE through the table's substring index.
 */
#include "condition.h"

#include <QDate>

namespace {
enum class Tok { Ident, Number, String, Date, Eq, Ge, Le, LParen, RParen, Comma, End };

struct Token {
    Tok kind = Tok::End;
    QString text;
};

constexpr int MaxLength = 16384;
constexpr int MaxDepth = 32;
constexpr int MaxTerms = 128;
constexpr int MaxInItems = 500;

bool isIdentStart(QChar c) {
    // Only ASCII letters start a name, so a non-ASCII letter falls to the error branch and fails
    // the whole text.
    return c == u'_' || (c.unicode() < 128 && c.isLetter());
}
bool isIdentChar(QChar c) {
    return isIdentStart(c) || (c.unicode() < 128 && c.isDigit());
}
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

std::optional<QList<Token>> tokenize(QStringView s) {
    QList<Token> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            ++i;
        } else if (isIdentStart(c)) {
            qsizetype j = i;
            while (j < n && isIdentChar(s[j]))
                ++j;
            out.append({Tok::Ident, s.mid(i, j - i).toString()});
            i = j;
        } else if (isDigit(c) || (c == u'-' && i + 1 < n && isDigit(s[i + 1]))) {
            qsizetype j = i + 1;
            while (j < n && isDigit(s[j]))
                ++j;
            if (j < n && s[j] == u'.') {
                ++j;
                if (j >= n || !isDigit(s[j])) return std::nullopt;
                while (j < n && isDigit(s[j]))
                    ++j;
            }
            if (j < n && isIdentChar(s[j])) return std::nullopt; // "12abc"
            // The limit counts the sign and the dot, so a 21-character number is refused before
            // any conversion.
            if (j - i > 20) return std::nullopt;
            out.append({Tok::Number, s.mid(i, j - i).toString()});
            i = j;
        } else if (c == u'\'') {
            QString text;
            qsizetype j = i + 1;
            for (;;) {
                // A doubled quote inside a string stands for one quote: 'it''s' yields it's.
                if (j >= n) return std::nullopt; // unbalanced quote
                if (s[j] == u'\'') {
                    if (j + 1 < n && s[j + 1] == u'\'') {
                        text.append(u'\'');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                text.append(s[j]);
                ++j;
            }
            out.append({Tok::String, text});
            i = j;
        } else if (c == u'#') {
            // The text between the '#' marks is kept raw and is only checked later by isoDate.
            const qsizetype close = s.indexOf(u'#', i + 1);
            if (close < 0) return std::nullopt;
            out.append({Tok::Date, s.mid(i + 1, close - i - 1).toString()});
            i = close + 1;
        } else if (c == u'=') {
            out.append({Tok::Eq, {}});
            ++i;
        } else if (c == u'&' && (s.mid(i, 5).compare(u"&gt;=", Qt::CaseInsensitive) == 0 ||
                                 s.mid(i, 5).compare(u"&lt;=", Qt::CaseInsensitive) == 0)) {
            // The client's value encoder writes "<" and ">" as entities; outside
            // quotes they can only be the comparison operators.
            out.append({s[i + 1].toLower() == u'g' ? Tok::Ge : Tok::Le, {}});
            i += 5;
        } else if (c == u'>' && i + 1 < n && s[i + 1] == u'=') {
            out.append({Tok::Ge, {}});
            i += 2;
        } else if (c == u'<' && i + 1 < n && s[i + 1] == u'=') {
            out.append({Tok::Le, {}});
            i += 2;
        } else if (c == u'(') {
            out.append({Tok::LParen, {}});
            ++i;
        } else if (c == u')') {
            out.append({Tok::RParen, {}});
            ++i;
        } else if (c == u',') {
            out.append({Tok::Comma, {}});
            ++i;
        } else {
            return std::nullopt; // ';', '-', '<>', '*', ...
        }
    }
    out.append({Tok::End, {}});
    return out;
}

bool isKeyword(const Token &t, const char *word) {
    return t.kind == Tok::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isReserved(const Token &t) {
    for (const char *w : {"and", "or", "like", "in", "true", "false", "not", "null", "is"}) {
        if (isKeyword(t, w)) return true;
    }
    return false;
}

// Text without a dot becomes a 64-bit integer when it fits, otherwise a double, so
// "99999999999999999999" is read as a double; text that neither conversion accepts gives an
// invalid QVariant, which callers refuse.
QVariant numberValue(const QString &text) {
    bool ok = false;
    if (!text.contains(u'.')) {
        const qlonglong v = text.toLongLong(&ok);
        if (ok) return v;
    }
    const double d = text.toDouble(&ok);
    return ok ? QVariant(d) : QVariant();
}

QString quoted(const QString &column) {
    return u'"' + column + u'"';
}

// Whether a LIKE pattern holds three characters in a row that are not
// wildcards: only then can a trigram index narrow the search.
bool hasLiteralRun(const QString &pattern) {
    // "%abc%" reaches a run of 3 at 'c' and returns true; "%ab_cd%" resets at each wildcard and
    // never gets past 2.
    int run = 0;
    for (QChar c : pattern) {
        run = c == u'%' || c == u'_' ? 0 : run + 1;
        if (run >= 3) return true;
    }
    return false;
}

class Parser {
public:
    Parser(const QList<Token> &tokens, const TableDef &table,
           const Condition::SubstringRoute &route)
        : toks_(tokens), table_(table), route_(route) {}

    // The whole input has to be consumed up to End: "a=1 b=2" stops at b, so it is refused.
    std::optional<SqlCondition> run() {
        SqlCondition out;
        auto sql = parseOr(0);
        if (!sql || peek().kind != Tok::End) return std::nullopt;
        out.sql = *sql;
        out.binds = binds_;
        // The equalities are exposed only when no "or", no group and no term other than '=' was
        // seen.
        out.conjunctionOfEqualities = !sawOr_ && !sawOther_;
        if (out.conjunctionOfEqualities) out.equalities = equalities_;
        return out;
    }

private:
    const Token &peek() const { return toks_[pos_]; }
    // next() stays on the final End token instead of running past it, so reading too far only
    // yields End, and the callers then refuse it.
    const Token &next() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }

    // "or" binds looser than "and" because each operand of an "or" is a whole and-chain: "a=1 and
    // b=2 or c=3" becomes "a = ? AND b = ? OR c = ?", and SQL gives the same precedence, so no
    // extra parentheses are needed.
    std::optional<QString> parseOr(int depth) {
        auto left = parseAnd(depth);
        if (!left) return std::nullopt;
        QString sql = *left;
        while (isKeyword(peek(), "or")) {
            next();
            sawOr_ = true;
            auto right = parseAnd(depth);
            if (!right) return std::nullopt;
            sql += QStringLiteral(" OR ") + *right;
        }
        return sql;
    }

    std::optional<QString> parseAnd(int depth) {
        auto left = parsePrimary(depth);
        if (!left) return std::nullopt;
        QString sql = *left;
        while (isKeyword(peek(), "and")) {
            next();
            auto right = parsePrimary(depth);
            if (!right) return std::nullopt;
            sql += QStringLiteral(" AND ") + *right;
        }
        return sql;
    }

    std::optional<QString> parsePrimary(int depth) {
        if (peek().kind == Tok::LParen) {
            // The depth counts only parentheses, so nesting deeper than 32 groups is refused
            // before the recursion goes further.
            if (depth >= MaxDepth) return std::nullopt;
            next();
            sawOther_ = true; // a group is not a plain record condition
            auto inner = parseOr(depth + 1);
            if (!inner || peek().kind != Tok::RParen) return std::nullopt;
            next();
            return u'(' + *inner + u')';
        }
        return parseTerm();
    }

    std::optional<QString> parseTerm() {
        // The counter spans the whole condition, not one group, so a 129th term anywhere fails the
        // parse.
        if (++terms_ > MaxTerms) return std::nullopt;
        const Token field = next();
        // A reserved word cannot act as a field name, so "and=1" is refused.
        if (field.kind != Tok::Ident || isReserved(field)) return std::nullopt;
        const ColumnDef *column = table_.column(field.text);
        // An unknown column or one flagged secret makes the whole condition fail, not just the
        // term.
        if (!column || column->secret) return std::nullopt;
        const QString name = quoted(column->name);
        const Token op = next();
        if (op.kind == Tok::Eq) {
            const Token value = next();
            QVariant bound;
            if (value.kind == Tok::Number) {
                bound = numberValue(value.text);
                if (!bound.isValid()) return std::nullopt;
                // On a Bool column any nonzero number binds 1 and zero binds 0, so "flag=-1" binds
                // 1.
                if (column->type == ColumnType::Bool) bound = bound.toDouble() != 0 ? 1 : 0;
            } else if (value.kind == Tok::String) {
                bound = value.text;
            } else if (isKeyword(value, "true") || isKeyword(value, "false")) {
                if (column->type != ColumnType::Bool) return std::nullopt;
                bound = isKeyword(value, "true") ? 1 : 0;
            } else {
                return std::nullopt;
            }
            binds_.append(bound);
            // The declared column name is recorded, not the spelling typed in the condition.
            equalities_.append({column->name, bound});
            return name + QStringLiteral(" = ?");
        }
        sawOther_ = true;
        if (isKeyword(op, "like")) {
            const Token value = next();
            if (value.kind != Tok::String) return std::nullopt;
            binds_.append(value.text);
            const QString like = name + QStringLiteral(" LIKE ?");
            // A plain LIKE is kept when the column has no substring index, when the pattern has no
            // three literal characters in a row, or when the route declines.
            if (!table_.substringIndexed.contains(column->name) || !hasLiteralRun(value.text) ||
                (route_ && !route_(column->name, value.text)))
                return like;
            // The trigram index names the candidates; SQLite's own LIKE on the
            // column keeps the answer exactly what it was without the index.
            binds_.append(value.text);
            // The pattern is bound twice, once for the column's LIKE and once for the index
            // table's, which matches the two '?' marks in order.
            const QString fts = quoted(table_.substringIndexTable());
            return u'(' + like + QStringLiteral(" AND \"id\" IN (SELECT rowid FROM ") + fts +
                   QStringLiteral(" WHERE ") + fts + u'.' + name + QStringLiteral(" LIKE ?))");
        }
        if (op.kind == Tok::Ge || op.kind == Tok::Le) {
            const Token value = next();
            // "&gt;=" and "&lt;=" accept only a #date# value, and only on a Date column.
            if (value.kind != Tok::Date || column->type != ColumnType::Date) return std::nullopt;
            auto iso = Condition::isoDate(value.text);
            if (!iso) return std::nullopt;
            binds_.append(*iso);
            return name + (op.kind == Tok::Ge ? QStringLiteral(" >= ?") : QStringLiteral(" <= ?"));
        }
        if (isKeyword(op, "in")) {
            if (next().kind != Tok::LParen) return std::nullopt;
            QStringList marks;
            for (;;) {
                const Token value = next();
                // An "in" list takes numbers only, and at most 500 of them.
                if (value.kind != Tok::Number || marks.size() >= MaxInItems) return std::nullopt;
                const QVariant v = numberValue(value.text);
                if (!v.isValid()) return std::nullopt;
                binds_.append(v);
                marks.append(QStringLiteral("?"));
                const Token sep = next();
                if (sep.kind == Tok::RParen) break;
                if (sep.kind != Tok::Comma) return std::nullopt;
            }
            return name + QStringLiteral(" IN (") + marks.join(u',') + u')';
        }
        return std::nullopt;
    }

    const QList<Token> &toks_;
    const TableDef &table_;
    const Condition::SubstringRoute &route_;
    qsizetype pos_ = 0;
    int terms_ = 0;
    bool sawOr_ = false;
    bool sawOther_ = false;
    QVariantList binds_;
    QList<QPair<QString, QVariant>> equalities_;
};
} // namespace

namespace Condition {
// The month comes first, as in "3/7/2024", which gives "2024-03-07"; QDate refuses a day that does
// not exist, such as "2/30/2024".
std::optional<QString> isoDate(QStringView usDate) {
    const auto parts = usDate.trimmed().split(u'/');
    if (parts.size() != 3) return std::nullopt;
    int numbers[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const QStringView p = parts[k];
        // Month and day have one or two digits and the year up to four; the next check then
        // requires exactly four for the year.
        if (p.isEmpty() || p.size() > (k == 2 ? 4 : 2)) return std::nullopt;
        for (QChar c : p) {
            if (!isDigit(c)) return std::nullopt;
        }
        numbers[k] = p.toInt();
    }
    if (parts[2].size() != 4) return std::nullopt;
    const QDate date(numbers[2], numbers[0], numbers[1]);
    if (!date.isValid()) return std::nullopt;
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<SqlCondition> parse(QStringView text, const TableDef &table,
                                  const SubstringRoute &route) {
    // The length limit applies before tokenizing. A blank text gives an empty SqlCondition whose
    // conjunction flag stays false.
    if (text.size() > MaxLength) return std::nullopt;
    if (text.trimmed().isEmpty()) return SqlCondition{};
    auto tokens = tokenize(text);
    if (!tokens) return std::nullopt;
    // Parser keeps references to the tokens, which live until run() returns.
    return Parser(*tokens, table, route).run();
}
} // namespace Condition
