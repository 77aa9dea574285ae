#pragma once
// Cutting a portal answer into its table, rows and cells. The cursor keeps
// the whole answer and an offset into it, so reading an answer of any length
// costs time in proportion to its length.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "base/transfercontrol.h"

#include <memory>
#include <string>
#include <vector>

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

// The texts of cells read from a page's bytes lie one after another in
// blocks of about 2 KB, each followed by a terminating zero; a cell's
// QString shares its block (no allocation of its own). A block lives while
// any of its cells does. Only the holder writes into its block, and only past
// the cells it has handed out; a cell that is changed while its block is
// shared gets a copy of its own. A block all of whose cells are gone is used
// again, so walking an answer keeps touching the same memory.
class CellTextBlock {
public:
    CellTextBlock() = default;
    // A copy starts with no block: two holders never write into one.
    CellTextBlock(const CellTextBlock &) {}
    CellTextBlock &operator=(const CellTextBlock &other);
    ~CellTextBlock() { release(); }

    // The text of GBK bytes (invalid sequences as U+FFFD); the bytes up to
    // readableEnd may be read (not used) past their end.
    QString text(const char *bytes, qsizetype size, const char *readableEnd);

private:
    void release();
    QString block_;
    qsizetype used_ = 0;
    // References to the block taken in advance, many at a time, and handed
    // to cells one by one; the unused ones are given back on release.
    int prepaid_ = 0;
};

// A cell cut ahead of its reading: the cell whose "<td" starts at open ends
// at the "</td" at close, and its text is text.
struct ReadyCell {
    QString text;
    quint32 open = 0;
    quint32 close = 0;
};

struct CutWork;

// The cells of an answer cut while it arrived, for one cursor, in order of
// their "<td". Some may still be being cut on other threads: a cell not cut
// yet is cut by the read itself (the read never waits for a helper), and
// letting the cells go waits for all cutting to end. A copy starts without
// cells.
class CutCells {
public:
    CutCells() = default;
    CutCells(const CutCells &) {}
    CutCells &operator=(const CutCells &other);
    ~CutCells() { reset(); }

    void adopt(std::shared_ptr<CutWork> work);
    void reset();
    // The cell the search for the next "<td" from pos finds, when it was cut
    // ahead and its stretch is done: its text moved out and its "</td" in
    // close.
    bool take(qsizetype pos, QString &text, qsizetype &close);

private:
    std::shared_ptr<CutWork> work_;
    size_t stretch_ = 0;
    size_t at_ = 0;
};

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

// Cuts a page's answer table into cells while the page arrives, on a few
// helper threads, in the order every read takes (the chain of cells from the
// table's start, each cell's "<td" search starting at the last one's
// "</td"), a stretch of rows at a time. Cells are cut only from bytes known
// to lie before the table's end. Every cell cut is true of the bytes, so the
// reader takes it only where its own search would find it. The stretches
// still being cut when the transfer ends go on while the reader reads; the
// cursor that adopts them waits for them before it lets them go.
class AnswerCutter : public TransferReceiver {
public:
    AnswerCutter();
    ~AnswerCutter() override;
    AnswerCutter(const AnswerCutter &) = delete;
    AnswerCutter &operator=(const AnswerCutter &) = delete;

    void arrived(const QByteArray &soFar) override;
    void moving() override;
    void ended(bool ok, const QByteArray &whole) override;

    // After ended: where the answer table of page lies (false when it has
    // none, or page is not the buffer the bytes arrived in).
    bool table(const QByteArray &page, qsizetype &start, qsizetype &end) const;
    // The cells, handed over to a cursor reading page.
    std::shared_ptr<CutWork> takeWork();
    // Waits for all cutting to end and lets the cells go.
    void abandon();
    // Waits until every stretch handed out so far is cut, so a read finds
    // all their cells ready.
    void finishCutting();

private:
    void look(bool last);
    // last: the whole page is in.
    void dispatch(qsizetype stop, qsizetype limit, bool last);

    const char *data_ = nullptr;
    qsizetype size_ = 0;
    qsizetype markerFrom_ = 0; // where the search for the marker goes on
    qsizetype start_ = -1;     // the marker, once found
    qsizetype tableEndFrom_ = 0;
    qsizetype tableEnd_ = -1;   // the table's "</table>", once found
    qsizetype dispatched_ = -1; // stretches are handed out up to here
    bool failed_ = false;
    std::shared_ptr<CutWork> work_;
};
