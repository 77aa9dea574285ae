#pragma once
// Cutting an answer's cells on helper threads while the answer arrives, and
// handing them to the cursor that reads it.
#include <QByteArray>
#include <QString>

#include "base/transfercontrol.h"

#include <memory>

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
