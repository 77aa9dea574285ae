#include "localdb/rowstore.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace LocalDb {
namespace {
// Rows are written into blocks of this size; a larger row gets a block of its own.
constexpr quint32 kBlockSize = 1u << 18;
constexpr quint32 kFirstBlockSize = 1u << 12;

// Blocks of dropped stores kept for the next stores of the thread, up to this many (32 MB).
// A window that opens its rows again (a search, a refresh) then writes into memory that is
// already there: the allocator would give a large set's memory back to the system when the
// set is dropped, and fetching every page of it again took more time than reading the rows.
constexpr size_t kPooledBlocks = 128;

struct BlockPool {
    std::vector<char *> blocks;
    ~BlockPool();
};
thread_local BlockPool pool;
// Set once the thread's pool is gone (at the thread's end): blocks are freed from then on.
thread_local bool poolGone = false;

BlockPool::~BlockPool() {
    for (char *block : blocks)
        delete[] block;
    blocks.clear();
    poolGone = true;
}

enum Tag : char {
    Null,  // the value's type id follows (4 bytes)
    Int,   // 8 bytes
    Real,  // 8 bytes
    Text,  // length in characters (4 bytes), then the UTF-16 characters
    Utf8,  // length in bytes (4 bytes), then the UTF-8 text
    Bytes, // length (4 bytes), then the bytes
    Boxed, // index into the store's list of other values (4 bytes)
};

template <typename T> T load(const char *at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <typename T> char *store(char *at, T value) {
    std::memcpy(at, &value, sizeof(T));
    return at + sizeof(T);
}

// The value held, without a copy (the caller checked its type).
template <typename T> const T &as(const QVariant &v) {
    return *static_cast<const T *>(v.constData());
}

// Bytes of the value at `at`.
qsizetype sizeAt(const char *at) {
    switch (Tag(*at)) {
    case Int:
    case Real:
        return 1 + 8;
    case Text:
        return 1 + 4 + 2 * qsizetype(load<quint32>(at + 1));
    case Utf8:
    case Bytes:
        return 1 + 4 + qsizetype(load<quint32>(at + 1));
    case Null:
    case Boxed:
        break;
    }
    return 1 + 4;
}

char *newBlock(quint32 size) {
    if (size == kBlockSize && !poolGone && !pool.blocks.empty()) {
        char *block = pool.blocks.back();
        pool.blocks.pop_back();
        return block;
    }
    // Not cleared: every byte is written before it is read.
    return new char[size];
}
} // namespace

void RowStore::BlockRelease::operator()(char *data) const {
    if (size == kBlockSize && !poolGone && pool.blocks.size() < kPooledBlocks) {
        try {
            pool.blocks.reserve(kPooledBlocks); // once: no allocation after that
            pool.blocks.push_back(data);
            return;
        } catch (const std::bad_alloc &) {
            // No room for the pool's list: the block is freed.
        }
    }
    delete[] data;
}

void RowStore::releasePooledBlocks() {
    if (poolGone) return;
    for (char *block : pool.blocks)
        delete[] block;
    pool.blocks.clear();
}

RowStore::RowStore(int columns) : columns_(columns < 0 ? 0 : columns) {}

char *RowStore::reserve(qsizetype bytes) {
    Block *last = blocks_.empty() ? nullptr : &blocks_.back();
    if (last && qsizetype(last->size - last->used) >= bytes) {
        char *at = last->data.get() + last->used;
        last->used += quint32(bytes);
        return at;
    }
    // A new block; a row begun in the old one moves along so a row stays whole.
    const qsizetype carried = rowStart_ >= 0 && last ? qsizetype(last->used) - rowStart_ : 0;
    Block block;
    // Blocks start small and double up to kBlockSize, so a set of a few rows
    // (a report's chapter) costs a few kilobytes, not a whole block. They are
    // not cleared: every byte is written before it is read.
    const qsizetype grown = last ? std::min<qsizetype>(qsizetype(last->size) * 2, kBlockSize)
                                 : qsizetype(kFirstBlockSize);
    block.size = quint32(std::max<qsizetype>(grown, carried + bytes));
    block.data = std::unique_ptr<char[], BlockRelease>(newBlock(block.size), {block.size});
    if (carried > 0) {
        std::memcpy(block.data.get(), last->data.get() + rowStart_, size_t(carried));
        last->used = quint32(rowStart_);
    }
    if (rowStart_ >= 0) rowStart_ = 0;
    block.used = quint32(carried + bytes);
    blocks_.push_back(std::move(block));
    return blocks_.back().data.get() + carried;
}

void RowStore::beginRow() {
    // Lets reserve() start an empty row in the last block at its current end.
    reserve(0);
    rowStart_ = blocks_.back().used;
}

void RowStore::append(const QVariant &v) {
    if (v.isNull()) return appendNull(v.typeId());
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return appendInteger(as<qlonglong>(v));
    case QMetaType::Double:
        return appendReal(as<double>(v));
    case QMetaType::QString: {
        const QString &text = as<QString>(v);
        char *at = reserve(1 + 4 + 2 * text.size());
        *at = Text;
        std::memcpy(store(at + 1, quint32(text.size())), text.constData(), size_t(text.size()) * 2);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray &bytes = as<QByteArray>(v);
        return appendBytes(bytes.constData(), bytes.size());
    }
    default: {
        char *at = reserve(1 + 4);
        *at = Boxed;
        store(at + 1, quint32(boxed_.size()));
        boxed_.push_back(v);
        return;
    }
    }
}

void RowStore::appendNull(int typeId) {
    char *at = reserve(1 + 4);
    *at = Null;
    store<qint32>(at + 1, typeId);
}

void RowStore::appendInteger(qlonglong value) {
    char *at = reserve(1 + 8);
    *at = Int;
    store(at + 1, value);
}

void RowStore::appendReal(double value) {
    char *at = reserve(1 + 8);
    *at = Real;
    store(at + 1, value);
}

void RowStore::appendUtf8(const char *text, qsizetype size) {
    char *at = reserve(1 + 4 + size);
    *at = Utf8;
    if (size > 0)
        std::memcpy(store(at + 1, quint32(size)), text, size_t(size));
    else
        store(at + 1, quint32(0));
}

void RowStore::appendBytes(const char *bytes, qsizetype size) {
    char *at = reserve(1 + 4 + size);
    *at = Bytes;
    if (size > 0)
        std::memcpy(store(at + 1, quint32(size)), bytes, size_t(size));
    else
        store(at + 1, quint32(0));
}

void RowStore::endRow() {
    const Block &last = blocks_.back();
    liveBytes_ += qsizetype(last.used) - rowStart_;
    const Ref ref = (Ref(blocks_.size() - 1) << 32) | Ref(rowStart_);
    rowStart_ = -1;
    // The gap is never at the end, so the last entry is the last row.
    index_.push_back(ref);
}

void RowStore::appendRow(const QVariant *values) {
    beginRow();
    for (int c = 0; c < columns_; ++c)
        append(values[c]);
    endRow();
}

const char *RowStore::rowData(int row) const {
    const Ref r = ref(row);
    return blocks_[size_t(r >> 32)].data.get() + quint32(r);
}

qsizetype RowStore::rowBytes(const char *row) const {
    const char *at = row;
    for (int c = 0; c < columns_; ++c)
        at += sizeAt(at);
    return at - row;
}

const char *RowStore::cell(int row, int column) const {
    const Ref r = ref(row);
    const char *start = blocks_[size_t(r >> 32)].data.get() + quint32(r);
    if (r != cachedRef_) {
        cachedOffsets_.resize(size_t(columns_));
        const char *at = start;
        for (int c = 0; c < columns_; ++c) {
            cachedOffsets_[size_t(c)] = quint32(at - start);
            at += sizeAt(at);
        }
        cachedRef_ = r;
    }
    return start + cachedOffsets_[size_t(column)];
}

QVariant RowStore::value(int row, int column) const {
    const char *at = cell(row, column);
    switch (Tag(*at)) {
    case Null:
        return QVariant(QMetaType(load<qint32>(at + 1)));
    case Int:
        return QVariant(load<qlonglong>(at + 1));
    case Real:
        return QVariant(load<double>(at + 1));
    case Text:
        return QVariant(
            QString(reinterpret_cast<const QChar *>(at + 5), qsizetype(load<quint32>(at + 1))));
    case Utf8: {
        // A text of no characters comes back empty, not null, as from the driver.
        const qsizetype size = qsizetype(load<quint32>(at + 1));
        return QVariant(size == 0 ? QStringLiteral("") : QString::fromUtf8(at + 5, size));
    }
    case Bytes:
        return QVariant(QByteArray(at + 5, qsizetype(load<quint32>(at + 1))));
    case Boxed:
        break;
    }
    return boxed_[load<quint32>(at + 1)];
}

namespace {
void keyNumber(QByteArray &key, qlonglong value) {
    key += '#';
    key.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void keyReal(QByteArray &key, double value) {
    if (std::floor(value) == value && std::fabs(value) < 9.0e15)
        return keyNumber(key, qlonglong(value));
    key += '%';
    key.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void keyText(QByteArray &key, const char *text, qsizetype size) {
    const auto length = quint32(size);
    key += '$';
    key.append(reinterpret_cast<const char *>(&length), sizeof length);
    key.append(text, size);
}
} // namespace

void RowStore::appendKey(QByteArray &key, int row, int column) const {
    const char *at = cell(row, column);
    switch (Tag(*at)) {
    case Null:
        key += 'N';
        return;
    case Int:
        return keyNumber(key, load<qlonglong>(at + 1));
    case Real:
        return keyReal(key, load<double>(at + 1));
    case Utf8:
    case Bytes:
        return keyText(key, at + 5, qsizetype(load<quint32>(at + 1)));
    case Text: {
        const QByteArray utf8 =
            QStringView(reinterpret_cast<const QChar *>(at + 5), qsizetype(load<quint32>(at + 1)))
                .toUtf8();
        return keyText(key, utf8.constData(), utf8.size());
    }
    case Boxed:
        break;
    }
    const QVariant &v = boxed_[load<quint32>(at + 1)];
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return keyReal(key, v.toDouble());
    default: {
        const QByteArray utf8 = v.toString().toUtf8();
        return keyText(key, utf8.constData(), utf8.size());
    }
    }
}

std::vector<QVariant> RowStore::row(int row) const {
    std::vector<QVariant> values;
    values.reserve(size_t(columns_));
    for (int c = 0; c < columns_; ++c)
        values.push_back(value(row, c));
    return values;
}

void RowStore::replaceRow(int row, const std::vector<QVariant> &values) {
    const qsizetype old = rowBytes(rowData(row));
    beginRow();
    for (int c = 0; c < columns_; ++c)
        append(values[size_t(c)]);
    const Block &last = blocks_.back();
    liveBytes_ += qsizetype(last.used) - rowStart_ - old;
    wasteBytes_ += old;
    index_[physical(row)] = (Ref(blocks_.size() - 1) << 32) | Ref(rowStart_);
    rowStart_ = -1;
    compactIfWasteful();
}

void RowStore::removeRow(int row) {
    const qsizetype bytes = rowBytes(rowData(row));
    liveBytes_ -= bytes;
    wasteBytes_ += bytes;
    moveGap(size_t(row));
    ++gapSize_;
    if (gapAt_ == size_t(rowCount())) {
        index_.resize(gapAt_);
        gapSize_ = 0;
    }
    compactIfWasteful();
}

void RowStore::moveGap(size_t to) {
    if (gapSize_ > 0 && to < gapAt_)
        std::move_backward(index_.begin() + qsizetype(to), index_.begin() + qsizetype(gapAt_),
                           index_.begin() + qsizetype(gapAt_ + gapSize_));
    else if (gapSize_ > 0 && to > gapAt_)
        std::move(index_.begin() + qsizetype(gapAt_ + gapSize_),
                  index_.begin() + qsizetype(to + gapSize_), index_.begin() + qsizetype(gapAt_));
    gapAt_ = to;
}

void RowStore::compactIfWasteful() {
    if (wasteBytes_ <= liveBytes_ || wasteBytes_ < qsizetype(kBlockSize)) return;
    std::vector<Block> old;
    old.swap(blocks_);
    std::vector<Ref> rows;
    rows.reserve(size_t(rowCount()));
    for (int r = 0; r < rowCount(); ++r) {
        const Ref from = ref(r);
        const char *data = old[size_t(from >> 32)].data.get() + quint32(from);
        const qsizetype bytes = rowBytes(data);
        char *to = reserve(bytes);
        std::memcpy(to, data, size_t(bytes));
        rows.push_back((Ref(blocks_.size() - 1) << 32) | Ref(to - blocks_.back().data.get()));
    }
    index_.swap(rows);
    gapAt_ = 0;
    gapSize_ = 0;
    wasteBytes_ = 0;
    cachedRef_ = ~Ref(0);
}

qsizetype RowStore::memoryUsed() const {
    qsizetype bytes = qsizetype(index_.capacity() * sizeof(Ref)) +
                      qsizetype(boxed_.capacity() * sizeof(QVariant)) +
                      qsizetype(blocks_.capacity() * sizeof(Block));
    for (const Block &b : blocks_)
        bytes += b.size;
    return bytes;
}

} // namespace LocalDb
