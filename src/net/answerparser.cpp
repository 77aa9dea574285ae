#include "answerparser.h"

#include <QStringView>

namespace {
const QLatin1String kMarker("start_pos");
const QLatin1String kTableEnd("</table>");

// Position of needle at or after from, or -1. The needle is ASCII and starts
// with a character that is not a letter; with anyCase its letters match
// either case.
qsizetype findTag(QStringView text, qsizetype from, QLatin1String needle, bool anyCase) {
    const qsizetype n = needle.size();
    const qsizetype size = text.size();
    if (from < 0 || n == 0 || from + n > size) return -1;
    const char16_t *data = text.utf16();
    const char16_t first = needle.at(0).unicode();
    const qsizetype last = size - n;
    for (qsizetype at = from; at <= last; ++at) {
        if (data[at] != first) continue;
        qsizetype k = 1;
        for (; k < n; ++k) {
            const char16_t c = data[at + k];
            const char16_t want = needle.at(k).unicode();
            if (c == want) continue;
            if (anyCase && want >= u'a' && want <= u'z' && c == want - (u'a' - u'A')) continue;
            break;
        }
        if (k == n) return at;
    }
    return -1;
}

// First "<" or ">" in [from, limit], or -1.
qsizetype findAngle(QStringView text, qsizetype from, qsizetype limit) {
    for (qsizetype i = from; i <= limit && i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'<' || c == u'>') return i;
    }
    return -1;
}

// Replaces every occurrence of what (any letter case) in one pass.
QString replaceAnyCase(const QString &text, QLatin1String what, QStringView with) {
    qsizetype hit = findTag(text, 0, what, true);
    if (hit < 0) return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (hit >= 0) {
        out.append(QStringView(text).mid(from, hit - from));
        out.append(with);
        from = hit + what.size();
        hit = findTag(text, from, what, true);
    }
    out.append(QStringView(text).mid(from));
    return out;
}

// Start and end of the answer table: from the first "start_pos" (exact case)
// through the end of the next "</table>" (any case).
bool answerTable(const QString &text, qsizetype &start, qsizetype &end) {
    start = text.indexOf(kMarker);
    if (start < 0) return false;
    const qsizetype close = findTag(text, start, kTableEnd, true);
    if (close < 0) return false;
    end = close + kTableEnd.size();
    return true;
}
} // namespace

namespace AnswerText {
QString ParseResponse(const QString &text) {
    qsizetype start = 0;
    qsizetype end = 0;
    return answerTable(text, start, end) ? text.mid(start, end - start) : QString();
}

QString decodeLineBreaks(const QString &page) {
    return replaceAnyCase(page, QLatin1String("<br>"), u"\r\n");
}

QString decodeCellEntities(const QString &cell) {
    if (!cell.contains(QLatin1Char('&'))) return cell;
    return replaceAnyCase(replaceAnyCase(cell, QLatin1String("&lt;"), u"<"), QLatin1String("&gt;"),
                          u">");
}

QString ParseResponse2(const QString &text, const QString &marker, int n) {
    const qsizetype start = text.indexOf(marker);
    if (marker.isEmpty() || start < 0) return QString();
    qsizetype pos = start;
    for (int i = 0; i < n; ++i) {
        const qsizetype table = findTag(text, pos, QLatin1String("<table"), true);
        // Past the tag's first 8 characters; with no further table the search
        // starts over near the beginning of the page.
        pos = table >= 0 ? table + 8 : 7;
        if (pos > text.size()) pos = text.size();
    }
    const qsizetype end = findTag(text, pos, kTableEnd, true);
    if (end < 0) return QString();
    return text.mid(pos, end + kTableEnd.size() - pos);
}
} // namespace AnswerText

QString ParsedArray::at(int col, int row) const {
    if (row < 0 || row >= rows_.size() || col < 0 || col > cols_) return QString();
    return rows_.at(row).at(col);
}

QStringList ParsedArray::blankRow() const {
    QStringList row;
    row.reserve(cols_ + 1);
    for (int i = 0; i <= cols_; ++i)
        row.append(QString());
    return row;
}

void ParsedArray::appendRow(const QStringList &cells) {
    QStringList row = blankRow();
    for (int i = 0; i < cols_ && i < cells.size(); ++i)
        row[i + 1] = cells.at(i);
    rows_.append(row);
}

void AnswerCursor::reset(const QString &text) {
    text_ = text;
    pos_ = 0;
    end_ = text_.size();
    rowAt_ = -1;
    failed_ = false;
}

bool AnswerCursor::resetToAnswerTable(const QString &page) {
    qsizetype start = 0;
    qsizetype end = 0;
    if (!answerTable(page, start, end)) {
        reset(QString());
        return false;
    }
    reset(page);
    pos_ = start;
    end_ = end;
    return true;
}

bool AnswerCursor::nextRow() {
    qsizetype from = pos_;
    if (rowAt_ >= 0 && rowAt_ == pos_) from = pos_ + 1;
    const qsizetype row = findTag(QStringView(text_).left(end_), from, QLatin1String("<tr"), false);
    if (row < 0) {
        pos_ = end_;
        rowAt_ = -1;
        return false;
    }
    pos_ = row;
    rowAt_ = row;
    return true;
}

QString AnswerCursor::nextCell(bool *ok) {
    const QStringView all = QStringView(text_).left(end_);
    const qsizetype open = findTag(all, pos_, QLatin1String("<td"), false);
    const qsizetype close = open < 0 ? -1 : findTag(all, open, QLatin1String("</td"), true);
    if (open < 0 || close < 0) {
        failed_ = true;
        if (ok) *ok = false;
        return QString();
    }
    // Walk from after the "<" of "<td" through the "<" of "</td" with a tag
    // depth that starts at 1: text outside every tag is the cell's text.
    // Most cells are "<td ...>text</td>": their text is one slice.
    QStringView cell;
    QString walked;
    const qsizetype tagEnd = findAngle(all, open + 1, close);
    if (tagEnd >= 0 && all.at(tagEnd) == QLatin1Char('>') &&
        findAngle(all, tagEnd + 1, close) == close) {
        cell = all.mid(tagEnd + 1, close - tagEnd - 1);
    } else {
        walked = walk(all, open, close);
        cell = walked;
    }
    // Only the blank is trimmed; line breaks inside the cell stay.
    qsizetype b = 0;
    qsizetype e = cell.size();
    while (b < e && cell.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && cell.at(e - 1) == QLatin1Char(' '))
        --e;
    pos_ = close;
    rowAt_ = -1;
    if (ok) *ok = true;
    return AnswerText::decodeCellEntities(cell.mid(b, e - b).toString());
}

QString AnswerCursor::walk(QStringView all, qsizetype open, qsizetype close) {
    QString cell;
    int depth = 1;
    const QChar *data = all.data();
    qsizetype runStart = -1;
    for (qsizetype i = open + 1; i <= close; ++i) {
        const QChar c = data[i];
        if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
            if (runStart >= 0) {
                cell.append(data + runStart, i - runStart);
                runStart = -1;
            }
            depth += c == QLatin1Char('<') ? 1 : -1;
        } else if (depth == 0 && runStart < 0) {
            runStart = i;
        }
    }
    return cell;
}

ParsedArray AnswerCursor::readArray(int cols) {
    ParsedArray array(cols);
    while (nextRow()) {
        QStringList cells;
        for (int c = 0; c < cols; ++c) {
            bool ok = false;
            cells.append(nextCell(&ok));
            if (!ok) return array;
        }
        array.appendRow(cells);
    }
    return array;
}
