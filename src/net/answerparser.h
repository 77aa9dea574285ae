#pragma once
// Cutting a portal answer into its table, rows and cells. The cursor keeps
// the whole answer and an offset into it, so reading an answer of any length
// costs time in proportion to its length. The pieces: the tag scanning
// (answerscan.h, inside this library), the cursor (answercursor.h), the
// shared texts of cells (celltextblock.h) and the cutting while an answer
// arrives (answercutter.h).
#include <QList>
#include <QString>
#include <QStringList>

#include "net/answercursor.h"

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
