#pragma once
// Cutting a portal answer into its table, rows and cells. Depends on QtCore
// only. The cursor keeps the whole answer and an offset into it, so reading
// an answer of any length costs time in proportion to its length.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace AnswerText {
// Every "<br>" (any letter case) of a fetched page becomes carriage return
// plus line feed.
QString decodeLineBreaks(const QString &page);
// "&lt;" and "&gt;" (any letter case) of one cell's text become "<" and ">".
QString decodeCellEntities(const QString &cell);

// The answer table: from the first "start_pos" (exact case) through the end
// of the next "</table>" (any case); empty when either is missing.
QString ParseResponse(const QString &text);

// From the n-th "<table" (any case) after marker (exact case), starting 8
// characters past that tag's start, through the end of the next "</table>";
// with n = 0 from the marker itself. Empty when the marker or the closing tag
// is missing.
QString ParseResponse2(const QString &text, const QString &marker, int n);
} // namespace AnswerText

// Rows of the parsed array: index (column, row) with column 0 and row 0 empty.
class ParsedArray {
public:
    explicit ParsedArray(int cols = 0) : cols_(cols < 0 ? 0 : cols) { rows_.append(blankRow()); }
    int cols() const { return cols_; }
    // Highest row index (0 when no row was read).
    int upperRow() const { return int(rows_.size()) - 1; }
    QString at(int col, int row) const;
    void appendRow(const QStringList &cells);

private:
    QStringList blankRow() const;
    int cols_;
    QList<QStringList> rows_;
};

// The answer being parsed and the current position in it.
class AnswerCursor {
public:
    AnswerCursor() = default;
    explicit AnswerCursor(const QString &text) { reset(text); }

    void reset(const QString &text);
    // The answer table of page (as ParseResponse cuts it) without copying
    // the page; false, and nothing left to read, when the page has none.
    bool resetToAnswerTable(const QString &page);
    // The remaining text from the current position on.
    QString remainder() const { return text_.mid(pos_, end_ - pos_); }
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
    static QString walk(QStringView all, qsizetype open, qsizetype close);

    QString text_;
    qsizetype pos_ = 0;
    qsizetype end_ = 0;    // the text ends here
    qsizetype rowAt_ = -1; // position of the "<tr" found last, until a cell is read
    bool failed_ = false;
};
