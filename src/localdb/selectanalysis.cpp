/*
 * Decides whether a SELECT text reads one table whose rows can be written back, in two stages.
 * tokenize turns the text into words, quoted names, literals and single punctuation marks, each
 * with its parenthesis depth, and drops spaces and comments. writableTableOf then walks those
 * tokens through SELECT, the column list, FROM, the table and its alias, and refuses any top-level
 * join, grouping or compound keyword.
 */
#include "localdb/selectanalysis.h"

#include <QList>

namespace LocalDb {
namespace {

struct Token {
    enum Kind { Word, Quoted, Literal, Punct } kind;
    QString text; // identifiers unquoted; punctuation as the character
    int depth;    // parenthesis depth at the token
};

// Any non-ASCII character counts as part of a word, so a name written in Chinese or another script
// becomes a single Word token.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() > 127;
}

QList<Token> tokenize(const QString &sql) {
    QList<Token> tokens;
    int depth = 0;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            while (i < n && sql.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const int end = int(sql.indexOf(QStringLiteral("*/"), i + 2));
            // A block comment that is never closed swallows the rest of the text.
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            QString text;
            ++i;
            while (i < n) {
                if (sql.at(i) == close) {
                    // A doubled closing mark stands for one mark inside the text, so 'it''s' gives
                    // it's; brackets have no such escape.
                    if (close != u']' && i + 1 < n && sql.at(i + 1) == close) {
                        text += close;
                        i += 2;
                        continue;
                    }
                    break;
                }
                text += sql.at(i++);
            }
            ++i; // the closing mark
            tokens.append({c == u'\'' ? Token::Literal : Token::Quoted, text, depth});
        } else if (isWordChar(c)) {
            const int start = i;
            while (i < n && isWordChar(sql.at(i)))
                ++i;
            const QString word = sql.mid(start, i - start);
            // A word that begins with a digit is a number, so 12 or 3e5 come out as Literal and
            // never as a name.
            tokens.append({word.at(0).isDigit() ? Token::Literal : Token::Word, word, depth});
        } else {
            // A ')' lowers the depth before it is stored and a '(' raises it afterwards, so both
            // marks of a pair carry the outer depth: in f(a) the parentheses have depth 0 and a
            // has depth 1.
            if (c == u')') --depth;
            tokens.append({Token::Punct, QString(c), depth});
            if (c == u'(') ++depth;
            ++i;
        }
    }
    return tokens;
}

bool isKeyword(const Token &t, const char *keyword) {
    return t.kind == Token::Word &&
           t.text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}
bool isName(const Token &t) {
    return t.kind == Token::Word || t.kind == Token::Quoted;
}
bool isPunct(const Token &t, char16_t c) {
    return t.kind == Token::Punct && t.text.at(0) == c;
}

bool isClauseStart(const Token &t) {
    return isKeyword(t, "WHERE") || isKeyword(t, "ORDER") || isKeyword(t, "LIMIT");
}

} // namespace

QString writableTableOf(const QString &sql) {
    const QList<Token> t = tokenize(sql);
    int i = 0;
    // at(k) is null past the last token, so every check below tests for the end of the text first.
    auto at = [&](int k) -> const Token * { return k < t.size() ? &t[k] : nullptr; };
    if (!at(i) || !isKeyword(*at(i), "SELECT")) return {};
    ++i;
    // SELECT ALL means the same as SELECT; DISTINCT is not skipped here and is refused in the
    // column loop.
    if (at(i) && isKeyword(*at(i), "ALL")) ++i;
    // Column list: items separated by commas up to FROM.
    for (;;) {
        const Token *a = at(i);
        if (!a) return {};
        if (isPunct(*a, u'*')) {
            ++i;
        } else if (isName(*a) && !isKeyword(*a, "FROM") && !isKeyword(*a, "DISTINCT")) {
            ++i;
            // A qualified item such as t.col or t.* takes three tokens; a dot with nothing
            // name-like after it refuses the query.
            if (at(i) && isPunct(*at(i), u'.')) {
                ++i;
                if (!at(i) || !(isName(*at(i)) || isPunct(*at(i), u'*'))) return {};
                ++i;
            }
        } else {
            return {};
        }
        // Each item must be followed by a comma or FROM. Anything else, such as AS, an operator or
        // the parenthesis of count(*), refuses the query, which keeps out expressions and renamed
        // columns.
        if (!at(i)) return {};
        if (isPunct(*at(i), u',')) {
            ++i;
            continue;
        }
        if (isKeyword(*at(i), "FROM")) break;
        return {};
    }
    ++i; // FROM
    if (!at(i) || !isName(*at(i))) return {};
    QString table = at(i)->text;
    ++i;
    if (at(i) && isPunct(*at(i), u'.')) { // schema.table: only the main schema is ours
        if (table.compare(QLatin1String("main"), Qt::CaseInsensitive) != 0 || !at(i + 1) ||
            !isName(*at(i + 1)))
            return {};
        table = at(i + 1)->text;
        i += 2;
    }
    // Optional alias.
    if (at(i) && isKeyword(*at(i), "AS")) {
        if (!at(i + 1) || !isName(*at(i + 1))) return {};
        i += 2;
    } else if (at(i) && isName(*at(i)) && !isClauseStart(*at(i))) {
        ++i;
    }
    // Only a clause keyword or ';' may follow the table, so FROM a, b or FROM a JOIN b (JOIN read
    // as the alias, then b) is refused.
    if (at(i) && !isClauseStart(*at(i)) && !isPunct(*at(i), u';')) return {};
    // Nothing after the table may join, group or combine at the top level.
    for (; i < t.size(); ++i) {
        const Token &k = t[i];
        if (k.depth != 0) continue;
        for (const char *bad :
             {"JOIN", "GROUP", "HAVING", "UNION", "INTERSECT", "EXCEPT", "WINDOW"})
            if (isKeyword(k, bad)) return {};
    }
    return table;
}

} // namespace LocalDb
