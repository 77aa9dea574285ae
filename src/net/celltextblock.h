#pragma once
// The texts of the cells of portal answers, decoded into shared blocks.
#include <QString>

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
