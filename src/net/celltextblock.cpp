#include "net/celltextblock.h"

#include "base/gbk.h"
#include "net/answerscan.h"

#include <QByteArrayView>

#include <vector>

using AnswerScan::widenAscii;

namespace {
// Small blocks: a text made from a cell (a copy its holder changes, a key
// built by appending to it) is allocated with room for everything in front of
// the cell in its block as well, so the block size bounds what such a text
// wastes; one allocation still serves dozens of cells.
constexpr qsizetype kBlockUnits = 1024 - 32;
// Cells longer than this get a text of their own, so a block is never mostly
// one cell and a kept cell never holds a block much larger than it.
constexpr qsizetype kLongestInBlock = 256;
// Blocks given up by their holders, on the thread that used them; the oldest
// are let go beyond this many.
constexpr size_t kSpareBlocks = 16;
thread_local std::vector<QString> tSpareBlocks;

// A block no cell uses any more, or a new one.
QString takeBlock() {
    for (auto it = tSpareBlocks.begin(); it != tSpareBlocks.end(); ++it) {
        // Whatever another thread did with a cell it let go of happens
        // before the block is written again.
        if (it->data_ptr().d_ptr()->ref_.loadAcquire() != 1) continue;
        QString block = std::move(*it);
        tSpareBlocks.erase(it);
        return block;
    }
    return QString(kBlockUnits, Qt::Uninitialized);
}
} // namespace

CellTextBlock &CellTextBlock::operator=(const CellTextBlock &other) {
    if (this != &other) release();
    return *this;
}

void CellTextBlock::release() {
    if (block_.isNull()) return;
    if (prepaid_ > 0) block_.data_ptr().d_ptr()->ref_.fetchAndSubOrdered(prepaid_);
    prepaid_ = 0;
    if (tSpareBlocks.size() >= kSpareBlocks) tSpareBlocks.erase(tSpareBlocks.begin());
    tSpareBlocks.push_back(std::move(block_));
    block_ = QString();
    used_ = 0;
}

QString CellTextBlock::text(const char *bytes, qsizetype size, const char *readableEnd) {
    // References are taken many at a time: an atomic operation costs here
    // about what allocating a cell's own text would.
    constexpr int kPrepaid = 1024;
    if (size == 0) return QString(reinterpret_cast<const QChar *>(u""), 0);
    const QByteArrayView view(bytes, size);
    if (size > kLongestInBlock) return Gbk::decode(view);
    // Room for the text, its terminating zero and a last 16 characters
    // written whole.
    if (block_.isNull() || used_ + size + 17 > block_.size()) {
        release();
        block_ = takeBlock();
    }
    QString::DataPointer &block = block_.data_ptr();
    char16_t *out = block.data() + used_;
    const qsizetype written =
        widenAscii(bytes, size, readableEnd, out) ? size : Gbk::decodeInto(view, out);
    if (written < 0) return Gbk::decode(view);
    out[written] = u'\0';
    used_ += written + 1;
    if (prepaid_ == 0) {
        block.d_ptr()->ref_.fetchAndAddRelaxed(kPrepaid);
        prepaid_ = kPrepaid;
    }
    --prepaid_;
    return QString(QString::DataPointer(block.d_ptr(), out, written));
}
