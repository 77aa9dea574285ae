#pragma once
// The cursor over one portal answer: rows and cells, read from decoded text
// or from the page's bytes as they came.
#include <QByteArray>
#include <QString>

#include "net/answercutter.h"
#include "net/celltextblock.h"

#include <string>

class ParsedArray;
class AnswerCutter;

// The answer being parsed and the current position in it. The answer is
// either text already decoded (line breaks included) or a page as the portal
// sent it: GBK bytes with "<br>" still in them. The bytes are cut where they
// lie (no tag, "<br>" or entity ever occurs inside a multibyte character)
// and only the text of a cell that is read is decoded, so reading an answer
// costs no copy of it.
class AnswerCursor {
public:
    AnswerCursor() = default;
    explicit AnswerCursor(const QString &text) { reset(text); }

    void reset(const QString &text);
    // The answer table of page (as ParseResponse cuts it) without copying
    // the page; false, and nothing left to read, when the page has none.
    bool resetToAnswerTable(const QString &page);
    // The same for a page's bytes as fetched: each cell's text is decoded
    // from GBK when it is read, "<br>" in it becoming a line break.
    bool resetToRawAnswerTable(const QByteArray &page);
    // The same for a page whose cells cutter cut while it arrived: those
    // cells are handed out as they are wherever the read's own search would
    // find them, any other read cuts the bytes. cutter is left empty.
    bool resetToCutAnswer(const QByteArray &page, AnswerCutter &cutter);
    // The remaining text from the current position on.
    QString remainder() const;
    bool atEnd() const { return pos_ >= end_; }

    // Moves to the next "<tr" (exact case); false, and the remainder becomes
    // empty, when there is none. A row the caller read no cell of is passed
    // over by the next call instead of being found again.
    bool nextRow();
    // The next cell: the text between the next "<td" (exact case) and the
    // following "</td" (any case) that lies outside tags, blanks trimmed at
    // both ends, "&lt;" and "&gt;" decoded. The position moves to that
    // "</td". Cells are not bounded by rows. When either tag is missing,
    // ok is false, failed() becomes true and the result is empty.
    QString nextCell(bool *ok = nullptr);
    // Every remaining row, cols cells each.
    ParsedArray readArray(int cols);

    // True after a cell was asked for where none was left.
    bool failed() const { return failed_; }

private:
    template <typename Unit> bool nextRowIn(const Unit *data);
    // The cell of the decoded text whose "<td" starts at open.
    bool nextTextCell(qsizetype open, QString &cell);
    bool nextRawCell(QString &cell);
    // The cell cut ahead that the next cell's search would find, if any.
    bool takeReadyCell(QString &cell);

    QString text_;
    QByteArray bytes_; // the page's bytes when raw_
    bool raw_ = false;
    qsizetype pos_ = 0;
    qsizetype end_ = 0;    // the text ends here
    qsizetype rowAt_ = -1; // position of the "<tr" found last, until a cell is read
    bool failed_ = false;
    std::string rawScratch_;  // cells with tags or entities are put together here
    CellTextBlock cellTexts_; // texts of cells read from bytes_
    std::u16string textScratch_;
    // Cells cut while the page arrived (they read bytes_: let go first).
    CutCells ready_;
};
