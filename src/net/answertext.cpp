/*
 * Cuts portal answer pages held as text. ParseResponse and ParseResponse2 return the answer
 * table's slice of a page, the decode helpers turn "<br>" and cell entities back into text, and
 * ParsedArray rows built by appendRow keep column 0 blank.
 */
#include "net/answerparser.h"

#include "net/answerscan.h"

using namespace AnswerScan;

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
    const qsizetype amp = cell.indexOf(QLatin1Char('&'));
    if (amp < 0) return cell;
    std::u16string text(units(cell), size_t(cell.size()));
    decodeEntities(text, amp);
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

QString ParseResponse2(const QString &text, const QString &marker, int n) {
    const qsizetype start = text.indexOf(marker);
    if (marker.isEmpty() || start < 0) return QString();
    const char16_t *data = units(text);
    const qsizetype size = text.size();
    qsizetype pos = start;
    // Each pass moves past one further "<table" after the marker: with n = 1, the marker at 100
    // and "<table" at 120, pos becomes 128, so the slice starts inside that opening tag; with n =
    // 0 it starts at the marker itself.
    for (int i = 0; i < n; ++i) {
        const qsizetype table = findTag(data, pos, size, QLatin1String("<table"), true);
        // Past the tag's first 8 characters; with no further table the search
        // starts over near the beginning of the page.
        pos = table >= 0 ? table + 8 : 7;
        if (pos > size) pos = size;
    }
    const qsizetype end = findTag(data, pos, size, kTableEnd, true);
    if (end < 0) return QString();
    return text.mid(pos, end + kTableEnd.size() - pos);
}
} // namespace AnswerText

QString ParsedArray::at(int col, int row) const {
    // Rows are 0-based and columns run from 0 to cols_ inclusive, matching the cols_ + 1 entries
    // of blankRow.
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
    // Cells go to columns 1 and up: with cols_ = 3 and cells {a, b} the row is {"", a, b, ""}, and
    // cells past cols_ are dropped.
    for (int i = 0; i < cols_ && i < cells.size(); ++i)
        row[i + 1] = cells.at(i);
    rows_.append(row);
}
