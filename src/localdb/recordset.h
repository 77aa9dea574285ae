#pragma once
#include "localdb/dberror.h"
#include "localdb/rowstore.h"

#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>
#include <vector>

class QSqlQuery;

namespace LocalDb {
class DbConnection;
struct TableInfo;

// An editable record set: the rows of a query, read when it is opened. Fields are found by
// name without regard to case. A record set over one table (a plain "SELECT ... FROM table
// WHERE ..." that includes the table's key "id") can add, update and delete rows; they are
// written back by key with bound statements, and an update only succeeds while the changed
// columns still hold the values read (optimistic locking). Other record sets are read-only.
//
// Errors are raised as DbError. Edits made with setValue() are kept until update(); moving to
// another row, find() and addNew() drop edits that were not stored.
class RecordSet {
public:
    enum class EditMode { None, Editing, Adding };

    virtual ~RecordSet();
    RecordSet(const RecordSet &) = delete;
    RecordSet &operator=(const RecordSet &) = delete;

    // Position: BOF before the first row, EOF after the last; an empty set is at both.
    bool bof() const;
    bool eof() const;
    void moveFirst();
    void moveLast();
    void moveNext();     // at EOF: DbError NoCurrentRecord
    void movePrevious(); // at BOF: DbError NoCurrentRecord
    int recordCount() const;
    // 1 for the first row; 0 at BOF or EOF.
    int absolutePosition() const;
    void setAbsolutePosition(int position);
    // Searches from the current row forward for the first row whose field equals `value`
    // (numbers compare as numbers, other values as exact text). Not found: EOF, false.
    bool find(const QString &field, const QVariant &value);

    // Fields.
    int fieldCount() const { return int(fields_.size()); }
    QString fieldName(int index) const { return fields_.at(index); }
    QStringList fieldNames() const { return fields_; }
    int fieldIndex(const QString &name) const; // -1 when absent
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    // The current row's value; edits not yet stored included. Null values as null QVariant.
    QVariant value(const QString &name) const;
    QVariant value(int index) const;
    // The value as text; null gives the empty text.
    QString text(const QString &name) const;
    // Sets a field of the current row. Dates are stored as "yyyy-MM-dd", dates with time as
    // "yyyy-MM-dd HH:mm:ss", truth values as 1 or 0; the key cannot be set.
    void setValue(const QString &name, const QVariant &value);

    // Editing.
    bool isUpdatable() const { return table_ != nullptr; }
    EditMode editMode() const { return mode_; }
    // Appends an empty row and makes it current; update() inserts it.
    void addNew();
    // Stores the current row's edits (an insert after addNew()); the row then holds the values
    // the database stored, its key ("id") included. When the database refuses, the edits stay
    // pending and the stored row is unchanged.
    void update();
    // Drops the edits; a row added by addNew() disappears and the row current before it
    // becomes current again.
    void cancelUpdate();
    // Deletes the current row from the table; the row after it becomes current.
    void deleteRecord();

protected:
    RecordSet(std::shared_ptr<DbConnection> connection, QStringList fields, RowStore rows,
              std::shared_ptr<const TableInfo> table);
    // A read-only view on rows held elsewhere (the caller keeps `store` alive): the rows
    // rows[0] ... rows[count - 1] of `store`, or all of its rows when `rows` is null.
    RecordSet(QStringList fields, const RowStore *store, const int *rows, int count);
    void requireCurrent() const;
    int currentRow() const { return pos_; }
    // The current row's number in the store that holds it.
    int storedRow() const { return map_ ? map_[pos_] : pos_; }

public:
    // Runs `sql` on `connection` and reads its rows (GetData's operations use it).
    static std::shared_ptr<RecordSet> open(const std::shared_ptr<DbConnection> &connection,
                                           const QString &sql, const QVariantList &params);

private:
    std::shared_ptr<DbConnection> connection_;
    std::shared_ptr<const TableInfo> table_; // null: read-only
    QStringList fields_;
    // The last spellings fieldIndex() was asked for, and their fields.
    struct SeenName {
        QString name;
        int field = -1;
    };
    mutable std::array<SeenName, 8> namesSeen_;
    mutable size_t nextSeen_ = 0;
    std::vector<int> column_; // per field: its column in table_, -1 when not a column
    int keyField_ = -1;
    int cols_ = 0;
    RowStore rows_;
    // The rows read: rows_, or for a view the store it looks at; map_ (a view's rows in
    // that store) null when every row of the store is in the set.
    const RowStore *store_ = &rows_;
    const int *map_ = nullptr;
    int mapCount_ = 0;
    int pos_ = 0; // -1 BOF, rowCount() EOF
    EditMode mode_ = EditMode::None;
    int posBeforeAdd_ = 0;
    std::vector<QVariant> pending_;
    std::vector<char> dirty_;

    int rowCount() const { return cols_ == 0 ? 0 : map_ ? mapCount_ : store_->rowCount(); }
    QVariant cell(int row, int col) const { return store_->value(map_ ? map_[row] : row, col); }
    int requireField(const QString &name) const;
    void discardPending();
    QVariantList returnedRow(QSqlQuery &query) const;
    void storeReturnedRow(const QVariantList &values);
    void insertRow();
    void updateRow();
};

using RecordSetPtr = std::shared_ptr<RecordSet>;

} // namespace LocalDb
