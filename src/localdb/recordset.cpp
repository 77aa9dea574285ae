/*
 * Holds a query's rows in memory with a current position and writes edits back to one table. open
 * reads every row through selectRows and links each field to a column of the statement's writable
 * table; rows can be edited, added or deleted only when the key column is among the fields. Edits
 * collect in pending_ and dirty_ until update, which sends an INSERT or a checked UPDATE and
 * copies the RETURNING row into the local row. Every move discards a pending edit; pos_ below 0 is
 * BOF and pos_ at rowCount() is EOF.
 */
#include "localdb/recordset.h"

#include "localdb/dbconnection.h"
#include "localdb/selectanalysis.h"
#include "localdb/statementrows.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>

namespace LocalDb {
namespace {

// Doubles inner quotes, so my"col becomes "my""col".
QString quoted(const QString &name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// Numeric types and Bool count as numbers; a string counts only when its trimmed text parses as a
// number, so an empty string falls back to text.
bool asNumber(const QVariant &v, double &out) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        out = v.toDouble();
        return true;
    case QMetaType::QString: {
        bool ok = false;
        out = v.toString().trimmed().toDouble(&ok);
        return ok;
    }
    default:
        return false;
    }
}

// A null matches only a null; numbers match by value, so " 5 " equals 5 and true equals 1;
// anything else compares as exact, case-sensitive text.
bool sameValue(const QVariant &a, const QVariant &b) {
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    double x = 0, y = 0;
    if (asNumber(a, x) && asNumber(b, y)) return x == y;
    return a.toString() == b.toString();
}

// The stored form of a value: ISO text for dates, 1/0 for truth values.
QVariant storedForm(const QVariant &v) {
    if (v.isNull()) return QVariant();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        // Seconds precision with a space, the text form of SQLite's date functions; milliseconds
        // are dropped.
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return v;
    }
}

// Steps a write statement to its end. Without a transaction of the caller's the row is
// committed there, and a commit that fails (disk full, locked) is reported only by that
// last step: leaving the statement earlier would lose the error.
void complete(QSqlQuery &q, const QString &sql) {
    while (q.next()) {
    }
    if (q.lastError().isValid()) {
        const DbError e = DbError::fromSql(q.lastError(), sql);
        q.finish();
        throw e;
    }
    q.finish();
}

} // namespace

RecordSet::RecordSet(QStringList fields, const RowStore *store, const int *rows, int count)
    : fields_(std::move(fields)), cols_(int(fields_.size())), store_(store), map_(rows),
      mapCount_(rows ? count : 0) {}

RecordSet::RecordSet(std::shared_ptr<DbConnection> connection, QStringList fields, RowStore rows,
                     std::shared_ptr<const TableInfo> table)
    : connection_(std::move(connection)), fields_(std::move(fields)), cols_(int(fields_.size())),
      rows_(std::move(rows)) {
    // Example: fields id, name, upper(name) on a table with columns id and name give column_ {0,
    // 1, -1} and keyField_ 0. Without the key among the fields, table_ stays unset and the set is
    // read-only, since updates and deletes find rows by key.
    if (table) {
        column_.reserve(fields_.size());
        for (const QString &f : fields_) {
            const int c = table->columnIndex(f);
            column_.push_back(c);
            if (c >= 0 && keyField_ < 0 && !table->key.isEmpty() &&
                table->columns.at(c).compare(table->key, Qt::CaseInsensitive) == 0)
                keyField_ = int(column_.size()) - 1;
        }
        if (keyField_ >= 0) table_ = std::move(table);
    }
}

RecordSet::~RecordSet() = default;

std::shared_ptr<RecordSet> RecordSet::open(const std::shared_ptr<DbConnection> &connection,
                                           const QString &sql, const QVariantList &params) {
    QStringList fields;
    RowStore rows = selectRows(*connection, sql, params, fields);
    std::shared_ptr<const TableInfo> table;
    const QString name = writableTableOf(sql);
    // table() gives null for views and unknown names, which also leaves the set read-only.
    if (!name.isEmpty()) table = connection->table(name);
    return std::shared_ptr<RecordSet>(
        new RecordSet(connection, std::move(fields), std::move(rows), table));
}

// --- position -----------------------------------------------------------------------------

bool RecordSet::bof() const {
    return pos_ < 0 || rowCount() == 0;
}
bool RecordSet::eof() const {
    return pos_ >= rowCount();
}
int RecordSet::recordCount() const {
    return rowCount();
}

void RecordSet::moveFirst() {
    discardPending();
    pos_ = 0;
}

void RecordSet::moveLast() {
    discardPending();
    pos_ = rowCount() == 0 ? 0 : rowCount() - 1;
}

void RecordSet::moveNext() {
    // Runs before the check, so a move that throws still drops the pending edit, including a row
    // from addNew.
    discardPending();
    if (eof())
        throw DbError(DbError::NoCurrentRecord, QStringLiteral("记录集已在末尾，没有当前记录"));
    ++pos_;
}

void RecordSet::movePrevious() {
    discardPending();
    if (pos_ < 0 || rowCount() == 0)
        throw DbError(DbError::NoCurrentRecord, QStringLiteral("记录集已在开头，没有当前记录"));
    --pos_;
}

int RecordSet::absolutePosition() const {
    return bof() || eof() ? 0 : pos_ + 1;
}

void RecordSet::setAbsolutePosition(int position) {
    // The range is checked before discarding, so an invalid position leaves a pending edit intact.
    if (position < 1 || position > rowCount())
        throw DbError(DbError::NoCurrentRecord, QStringLiteral("没有第 %1 条记录").arg(position));
    discardPending();
    pos_ = position - 1;
}

bool RecordSet::find(const QString &field, const QVariant &value) {
    const int f = requireField(field);
    discardPending();
    const QVariant wanted = storedForm(value);
    // The search includes the current row, so a second find for the same value stays on the same
    // match; from BOF it starts at row 0, and a miss leaves the set at EOF.
    for (int r = pos_ < 0 ? 0 : pos_; r < rowCount(); ++r) {
        if (sameValue(cell(r, f), wanted)) {
            pos_ = r;
            return true;
        }
    }
    pos_ = rowCount();
    return false;
}

// --- fields -------------------------------------------------------------------------------

int RecordSet::fieldIndex(const QString &name) const {
    // Windows ask for the same few names row after row: a spelling asked for
    // lately is found by an exact comparison.
    for (const SeenName &seen : namesSeen_)
        if (seen.name.size() == name.size() && !seen.name.isNull() && seen.name == name)
            return seen.field;
    // Takes the first field that matches without regard to case; misses are cached too, as -1, so
    // an unknown name asked again skips this scan.
    int found = -1;
    for (int i = 0; i < cols_ && found < 0; ++i)
        if (fields_.at(i).compare(name, Qt::CaseInsensitive) == 0) found = i;
    namesSeen_[nextSeen_] = {name, found};
    nextSeen_ = (nextSeen_ + 1) % namesSeen_.size();
    return found;
}

int RecordSet::requireField(const QString &name) const {
    const int f = fieldIndex(name);
    if (f < 0) throw DbError(DbError::FieldNotFound, QStringLiteral("找不到字段 %1").arg(name));
    return f;
}

void RecordSet::requireCurrent() const {
    if (bof() || eof()) throw DbError(DbError::NoCurrentRecord, QStringLiteral("没有当前记录"));
}

QVariant RecordSet::value(int index) const {
    if (index < 0 || index >= cols_)
        throw DbError(DbError::FieldNotFound, QStringLiteral("找不到第 %1 个字段").arg(index));
    requireCurrent();
    // Changed fields read back their pending values, already in stored form: a bool set to true
    // reads back as 1.
    if (mode_ != EditMode::None && dirty_[index]) return pending_[index];
    return cell(pos_, index);
}

QVariant RecordSet::value(const QString &name) const {
    return value(requireField(name));
}

QString RecordSet::text(const QString &name) const {
    const QVariant v = value(name);
    return v.isNull() ? QString() : v.toString();
}

void RecordSet::setValue(const QString &name, const QVariant &value) {
    const int f = requireField(name);
    requireCurrent();
    if (!table_) throw DbError(DbError::NotUpdatable, QStringLiteral("记录集不能更新"));
    // Unmapped fields (expressions) and the key cannot be set; the key must stay fixed because
    // updateRow and deleteRecord locate the row by it.
    if (column_[f] < 0 || f == keyField_)
        throw DbError(DbError::NotUpdatable, QStringLiteral("字段 %1 不能写入").arg(name));
    if (mode_ == EditMode::None) {
        mode_ = EditMode::Editing;
        pending_.assign(cols_, QVariant());
        dirty_.assign(cols_, 0);
    }
    pending_[f] = storedForm(value);
    dirty_[f] = 1;
}

// --- editing ------------------------------------------------------------------------------

void RecordSet::discardPending() {
    // addNew's placeholder is always the last row, so removing rowCount()-1 undoes it and the old
    // position returns.
    if (mode_ == EditMode::Adding) {
        rows_.removeRow(rowCount() - 1);
        pos_ = posBeforeAdd_;
    }
    mode_ = EditMode::None;
    pending_.clear();
    dirty_.clear();
}

void RecordSet::cancelUpdate() {
    discardPending();
}

void RecordSet::addNew() {
    if (!table_) throw DbError(DbError::NotUpdatable, QStringLiteral("记录集不能添加记录"));
    // Drops any earlier edit first, so two addNew calls without update leave a single placeholder.
    discardPending();
    posBeforeAdd_ = pos_;
    rows_.appendRow(std::vector<QVariant>(size_t(cols_)));
    pos_ = rowCount() - 1;
    mode_ = EditMode::Adding;
    pending_.assign(cols_, QVariant());
    dirty_.assign(cols_, 0);
}

void RecordSet::update() {
    // A failed insert or update throws before the mode is reset, so the edit stays pending for
    // another update() or for cancelUpdate().
    if (mode_ == EditMode::None) return;
    if (mode_ == EditMode::Adding)
        insertRow();
    else
        updateRow();
    mode_ = EditMode::None;
    pending_.clear();
    dirty_.clear();
}

// The column list that RETURNING reads back into the row: every field that is a column.
static QString returningList(const std::vector<int> &column, const TableInfo &table) {
    // Follows field order, as returnedRow and storeReturnedRow do: with column_ {0, 1, -1},
    // RETURNING value k lands in the k-th mapped field.
    QStringList names;
    for (size_t f = 0; f < column.size(); ++f)
        if (column[f] >= 0) names << quoted(table.columns.at(column[f]));
    return names.join(QLatin1Char(','));
}

QVariantList RecordSet::returnedRow(QSqlQuery &q) const {
    QVariantList values;
    for (int f = 0, k = 0; f < cols_; ++f)
        if (column_[f] >= 0) values << q.value(k++);
    return values;
}

void RecordSet::storeReturnedRow(const QVariantList &values) {
    std::vector<QVariant> row = rows_.row(pos_);
    int k = 0;
    for (int f = 0; f < cols_; ++f)
        if (column_[f] >= 0) row[size_t(f)] = values.at(k++);
    rows_.replaceRow(pos_, row);
}

void RecordSet::insertRow() {
    QStringList names, marks;
    QVariantList values;
    for (int f = 0; f < cols_; ++f) {
        // Only fields set since addNew are sent; the rest take column defaults, which RETURNING
        // then copies into the row.
        if (!dirty_[f]) continue;
        names << quoted(table_->columns.at(column_[f]));
        marks << QStringLiteral("?");
        values << pending_[f];
    }
    QString sql = QStringLiteral("INSERT INTO ") + quoted(table_->name);
    if (names.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (%1) VALUES (%2)")
                   .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    sql += QStringLiteral(" RETURNING ") + returningList(column_, *table_);
    QSqlQuery &q = connection_->run(sql, values);
    const QVariantList stored = q.next() ? returnedRow(q) : QVariantList();
    complete(q, sql);
    // Only a row the database holds gets its id.
    if (!stored.isEmpty()) storeReturnedRow(stored);
}

void RecordSet::updateRow() {
    QStringList sets, checks;
    QVariantList values, originals;
    for (int f = 0; f < cols_; ++f) {
        if (!dirty_[f]) continue;
        const QString column = quoted(table_->columns.at(column_[f]));
        sets << column + QStringLiteral("=?");
        values << pending_[f];
        // IS rather than = lets an original NULL match; only changed columns are checked, so
        // others' edits to other columns do not block this one.
        checks << column + QStringLiteral(" IS ?");
        originals << cell(pos_, f);
    }
    if (sets.isEmpty()) return;
    // Binding order follows the placeholders: changing name from A to B on id 7 binds B, 7, A.
    values << cell(pos_, keyField_);
    values << originals;
    const QString sql =
        QStringLiteral("UPDATE %1 SET %2 WHERE %3=? AND %4 RETURNING %5")
            .arg(quoted(table_->name), sets.join(QLatin1Char(',')), quoted(table_->key),
                 checks.join(QStringLiteral(" AND ")), returningList(column_, *table_));
    QSqlQuery &q = connection_->run(sql, values);
    const bool found = q.next();
    const QVariantList stored = found ? returnedRow(q) : QVariantList();
    complete(q, sql);
    if (found) storeReturnedRow(stored);
    // No returned row means the key or a checked value no longer matches; the error comes after
    // complete(), so the statement is finished and the edit stays pending.
    if (!found)
        throw DbError(DbError::RowChanged, QStringLiteral("记录已被其他操作更改或删除，未能更新"));
}

void RecordSet::deleteRecord() {
    requireCurrent();
    if (!table_) throw DbError(DbError::NotUpdatable, QStringLiteral("记录集不能删除记录"));
    // An unsaved added row exists only locally, so deleting it just drops the placeholder.
    if (mode_ == EditMode::Adding) {
        discardPending();
        return;
    }
    discardPending();
    const QString sql =
        QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(quoted(table_->name), quoted(table_->key));
    QSqlQuery &q = connection_->run(sql, {cell(pos_, keyField_)});
    const int affected = q.numRowsAffected();
    complete(q, sql);
    // Zero affected rows keep the local row; on success pos_ is left unchanged.
    if (affected < 1) throw DbError(DbError::RowChanged, QStringLiteral("记录已被其他操作删除"));
    rows_.removeRow(pos_);
}

} // namespace LocalDb
