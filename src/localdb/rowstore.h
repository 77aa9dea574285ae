#pragma once
#include <QByteArray>
#include <QVariant>

#include <memory>
#include <vector>

namespace LocalDb {

// The rows of a record set, packed: each row's values lie one after another in
// large blocks of bytes (a tag, then the number, or the length and the
// characters of a text), so a row costs little more than its own data and
// reading it allocates nothing but the texts handed out. Texts are kept as
// they came (UTF-8 from the database, UTF-16 from a QString). Values come back as
// the database driver gave them: integers as qlonglong, reals as double, text
// as QString, blobs as QByteArray, nulls as a null QVariant of the type they
// came with.
//
// Rows are kept in order through an index with a gap, so deleting rows one
// after another, or going forward through the set, costs constant time each.
// A changed row is written anew at the end; the space of changed and deleted
// rows is taken back once it outweighs the rows in use.
class RowStore {
public:
    explicit RowStore(int columns = 0);

    int columnCount() const { return columns_; }
    int rowCount() const { return int(index_.size() - gapSize_); }

    // Appends a row of columnCount() values.
    void appendRow(const QVariant *values);
    void appendRow(const std::vector<QVariant> &values) { appendRow(values.data()); }
    // A row appended value by value: beginRow, columnCount() times append, endRow.
    void beginRow();
    void append(const QVariant &value);
    void appendNull(int typeId); // a null of that type (0: no type)
    void appendInteger(qlonglong value);
    void appendReal(double value);
    void appendUtf8(const char *text, qsizetype size); // read back as QString
    void appendBytes(const char *bytes, qsizetype size);
    void endRow();

    QVariant value(int row, int column) const;
    // Appends the value at (row, column) to `key` in a form that equal values share whatever
    // their types: numbers by value (an integral real as that integer), texts and bytes by
    // their UTF-8 characters, every null alike. Keys of several columns appended one after
    // another stay apart (texts carry their length).
    void appendKey(QByteArray &key, int row, int column) const;
    std::vector<QVariant> row(int row) const;
    void replaceRow(int row, const std::vector<QVariant> &values);
    void removeRow(int row);

    // Bytes held for the rows (blocks and index), for measurements.
    qsizetype memoryUsed() const;
    // Frees the blocks the thread keeps for stores to come, for measurements.
    static void releasePooledBlocks();

private:
    using Ref = quint64; // block number in the high half, offset in the low half

    // Full-size blocks of a store that is dropped go back to a pool of the thread's for the
    // next store (see rowstore.cpp).
    struct BlockRelease {
        quint32 size; // 0 when value-initialised
        void operator()(char *data) const;
    };
    struct Block {
        std::unique_ptr<char[], BlockRelease> data;
        quint32 size = 0;
        quint32 used = 0;
    };

    char *reserve(qsizetype bytes);
    const char *rowData(int row) const;
    const char *cell(int row, int column) const;
    Ref ref(int row) const { return index_[physical(row)]; }
    size_t physical(int row) const {
        return size_t(row) < gapAt_ ? size_t(row) : size_t(row) + gapSize_;
    }
    void moveGap(size_t to);
    qsizetype rowBytes(const char *row) const;
    void compactIfWasteful();

    int columns_;
    std::vector<Block> blocks_;
    std::vector<Ref> index_; // rows in order, with a gap of gapSize_ unused entries at gapAt_
    size_t gapAt_ = 0;
    size_t gapSize_ = 0;
    std::vector<QVariant> boxed_; // values of other types
    qsizetype rowStart_ = -1;     // while a row is appended: its start in the last block
    qsizetype liveBytes_ = 0;
    qsizetype wasteBytes_ = 0;
    // Where the columns of the row read last begin.
    mutable Ref cachedRef_ = ~Ref(0);
    mutable std::vector<quint32> cachedOffsets_;
};

} // namespace LocalDb
