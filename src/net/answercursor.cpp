/*
 * Walks the rows and cells of a portal answer's table, either over decoded QString text or over
 * the page's raw GBK bytes, with the same scanning templates serving both. pos_ and end_ bound
 * what is left to read. rowAt_ marks a row just found, so a repeated nextRow skips it, and failed_
 * stays set once a cell was missing. In raw mode, cells an AnswerCutter cut ahead are taken from
 * ready_ first. Other cells are cut on demand, and their text is decoded only when read.
 */
#include "net/answercursor.h"

#include "base/gbk.h"
#include "net/answerparser.h"
#include "net/answerscan.h"

#include <QByteArrayView>

#include <cstring>

using namespace AnswerScan;

void AnswerCursor::reset(const QString &text) {
    // Released before bytes_ changes, because cut-ahead cells point into those bytes; the release
    // also waits for any cutting still running.
    ready_.reset();
    text_ = text;
    bytes_.clear();
    raw_ = false;
    pos_ = 0;
    end_ = text_.size();
    rowAt_ = -1;
    failed_ = false;
}

bool AnswerCursor::resetToAnswerTable(const QString &page) {
    qsizetype start = 0;
    qsizetype end = 0;
    if (!answerTable(page, start, end)) {
        // On failure pos_ and end_ are both 0, so atEnd is true and every read fails.
        reset(QString());
        return false;
    }
    reset(page);
    pos_ = start;
    end_ = end;
    return true;
}

bool AnswerCursor::resetToRawAnswerTable(const QByteArray &page) {
    qsizetype start = 0;
    qsizetype end = 0;
    if (!answerTable(page, start, end)) {
        reset(QString());
        return false;
    }
    reset(QString());
    bytes_ = page;
    raw_ = true;
    pos_ = start;
    end_ = end;
    return true;
}

QString AnswerCursor::remainder() const {
    if (!raw_) return text_.mid(pos_, end_ - pos_);
    return AnswerText::decodeLineBreaks(
        Gbk::decode(QByteArrayView(bytes_.constData() + pos_, end_ - pos_)));
}

template <typename Unit> bool AnswerCursor::nextRowIn(const Unit *data) {
    qsizetype from = pos_;
    // nextRow at 100 sets pos_ and rowAt_ to 100; a second call with no cell read searches from
    // 101 and finds the next row.
    if (rowAt_ >= 0 && rowAt_ == pos_) from = pos_ + 1;
    const qsizetype row = findOpeningTag(data, from, end_, 't', 'r');
    // Moving pos_ to end_ leaves the remainder empty.
    if (row >= end_) {
        pos_ = end_;
        rowAt_ = -1;
        return false;
    }
    pos_ = row;
    rowAt_ = row;
    return true;
}

bool AnswerCursor::nextRow() {
    if (raw_) return nextRowIn(bytes_.constData());
    return nextRowIn(units(text_));
}

bool AnswerCursor::nextTextCell(qsizetype open, QString &cell) {
    const char16_t *data = units(text_);
    SpecialUnits<char16_t> scan(data, open + 1, end_);
    const CellBounds bounds = findCellClose(data, scan, end_);
    // Without a closing tag the position stays where it was.
    if (bounds.close < 0) return false;
    cell = toText(cellText(data, open, bounds, false, textScratch_));
    // pos_ rests on "</td", where the next cell's search starts.
    pos_ = bounds.close;
    rowAt_ = -1;
    return true;
}

bool AnswerCursor::nextRawCell(QString &cell) {
    const char *data = bytes_.constData();
    // A cell's "<td" mostly follows the last one's "</td>" at once, and its
    // text the "<td>": those are looked at before any search.
    qsizetype open = 0;
    // After a cell, pos_ sits on "</td" (5 bytes) and a following cell's "<td" starts at pos_+5;
    // after nextRow, pos_ sits on "<tr" (4 bytes) and "<td" starts at pos_+4.
    if (pos_ + 8 <= end_ && std::memcmp(data + pos_, "</td><td", 8) == 0)
        open = pos_ + 5;
    else if (pos_ + 7 <= end_ && std::memcmp(data + pos_, "<tr><td", 7) == 0)
        open = pos_ + 4;
    else
        open = findOpeningTag(data, pos_, end_, 't', 'd');
    if (open >= end_) return false;
    const qsizetype close =
        cutCell(data, open, end_, data + bytes_.size(), rawScratch_, cellTexts_, cell);
    if (close < 0) return false;
    pos_ = close;
    rowAt_ = -1;
    return true;
}

bool AnswerCursor::takeReadyCell(QString &cell) {
    qsizetype close = 0;
    if (!ready_.take(pos_, cell, close)) return false;
    pos_ = close;
    rowAt_ = -1;
    return true;
}

QString AnswerCursor::nextCell(bool *ok) {
    QString cell;
    bool found = false;
    if (raw_) {
        // The cut-ahead cell is used only when a search from pos_ would have found that same cell;
        // otherwise the bytes are cut here.
        found = takeReadyCell(cell) || nextRawCell(cell);
    } else {
        const qsizetype open = findOpeningTag(units(text_), pos_, end_, 't', 'd');
        found = open < end_ && nextTextCell(open, cell);
    }
    if (!found) failed_ = true;
    if (ok) *ok = found;
    return cell;
}

ParsedArray AnswerCursor::readArray(int cols) {
    ParsedArray array(cols);
    while (nextRow()) {
        QStringList cells;
        for (int c = 0; c < cols; ++c) {
            bool ok = false;
            cells.append(nextCell(&ok));
            // A row with a missing cell ends the read; the row is dropped and the rows before it
            // are kept.
            if (!ok) return array;
        }
        array.appendRow(cells);
    }
    return array;
}

bool AnswerCursor::resetToCutAnswer(const QByteArray &page, AnswerCutter &cutter) {
    qsizetype start = 0;
    qsizetype end = 0;
    if (!cutter.table(page, start, end)) {
        cutter.abandon();
        // When the cutter cannot give the table (a failed or different page), its work is dropped
        // and the bytes are scanned as usual.
        return resetToRawAnswerTable(page);
    }
    reset(QString());
    bytes_ = page;
    raw_ = true;
    pos_ = start;
    end_ = end;
    // The cutter's stretches move into ready_, and takeWork leaves the cutter with new, empty
    // work.
    ready_.adopt(cutter.takeWork());
    return true;
}
