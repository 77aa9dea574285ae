/*
 * Holds the out-of-line parts of the answer scanning: replacing a tag in any letter case, locating
 * the answer table in decoded text or in raw GBK bytes, and cutting one cell from the bytes. Table
 * location yields offsets the callers slice by. cutCell is the single place a cell is cut; it
 * tries a fast two-search path before falling back to the full walk of findCellClose and cellText.
 */
#include "net/answerscan.h"

#include "base/gbk.h"
#include "net/celltextblock.h"

namespace AnswerScan {
QString replaceAnyCase(const QString &text, QLatin1String what, QStringView with) {
    const char16_t *data = units(text);
    const qsizetype size = text.size();
    qsizetype hit = findTag(data, 0, size, what, true);
    // No match hands back the input itself rather than a rebuilt copy.
    if (hit < 0) return text;
    QString out;
    out.reserve(size);
    qsizetype from = 0;
    while (hit >= 0) {
        out.append(QStringView(text).mid(from, hit - from));
        out.append(with);
        // Searching resumes past the replaced match, so replacement text is never rescanned.
        from = hit + what.size();
        hit = findTag(data, from, size, what, true);
    }
    out.append(QStringView(text).mid(from));
    return out;
}

bool answerTable(const QString &text, qsizetype &start, qsizetype &end) {
    start = text.indexOf(kMarker);
    if (start < 0) return false;
    // The closing tag is searched from the marker on, so a "</table>" before it is ignored.
    const qsizetype close = findTag(units(text), start, text.size(), kTableEnd, true);
    if (close < 0) return false;
    end = close + kTableEnd.size();
    return true;
}

bool answerTable(const QByteArray &page, qsizetype &start, qsizetype &end) {
    const char *data = page.constData();
    const qsizetype size = page.size();
    start = -1;
    for (qsizetype from = 0;; from = start + 1) {
        start = findTag(data, from, size, kMarker, false);
        if (start < 0) return false;
        // A marker match that does not begin a GBK character is retried one byte further on.
        if (Gbk::startsCharacter(page, start)) break;
    }
    const qsizetype close = findTag(data, start, size, kTableEnd, true);
    if (close < 0) return false;
    end = close + kTableEnd.size();
    return true;
}

qsizetype cutCell(const char *data, qsizetype open, qsizetype end, const char *readableEnd,
                  std::string &scratch, CellTextBlock &texts, QString &cell) {
    // Most cells are "<td ...>text</td" with no other "<", ">" or "&": the
    // text is found by two searches and taken as it lies. Any other cell
    // takes the full walk.
    const qsizetype textAt = open + 3 < end && data[open + 3] == '>'
                                 ? open + 4
                                 : findAny(data, open + 3, end, '<', '>', '&') + 1;
    // This holds only when the first special unit after the tag name was ">". If none was found,
    // textAt is end + 1 and the test fails. Example: "<td>ab</td" at open 0 gives textAt 4 and
    // close 6, so cell is "ab".
    if (textAt <= end && data[textAt - 1] == '>') {
        const qsizetype close = findAny(data, textAt, end, '<', '>', '&');
        if (close < end && data[close] == '<' && cellCloseAt(data, close, end)) {
            qsizetype from = textAt;
            qsizetype to = close;
            while (from < to && data[from] == ' ')
                ++from;
            while (to > from && data[to - 1] == ' ')
                --to;
            cell = texts.text(data + from, to - from, readableEnd);
            return close;
        }
    }
    // The scan starts after the cell's own "<".
    SpecialUnits<char> scan(data, open + 1, end);
    const CellBounds bounds = findCellClose(data, scan, end);
    if (bounds.close < 0) return -1;
    const Piece<char> text = cellText(data, open, bounds, true, scratch);
    // Scratch text may be read only up to the scratch's end.
    cell = texts.text(text.data, text.size,
                      text.inScratch ? scratch.data() + scratch.size() : readableEnd);
    return bounds.close;
}
} // namespace AnswerScan
