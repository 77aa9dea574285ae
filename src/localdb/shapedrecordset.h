#pragma once
#include "localdb/recordset.h"

#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

namespace LocalDb {

// One pair of columns relating a child level to its parent: a child row belongs to the parent
// row whose `parentColumn` holds the value of the child's `childColumn` (names without regard
// to case).
struct ShapeRelation {
    QString parentColumn;
    QString childColumn;
};

// A shaped (hierarchical) command: a query with its own alias, and child commands related to
// it by one or more column pairs. Values that come from outside go into `params` ("?").
struct ShapeCommand {
    QString alias;
    QString sql;
    QVariantList params;
    std::vector<ShapeRelation> relations; // to the parent level; empty at the top
    std::vector<ShapeCommand> children;
};

struct ShapeLevel;

// Rows of one level of a shaped command read in place, for readers that only read (a
// report's data): no cursor and no edit state, so a chapter costs its level, where its rows
// start and how many there are. A null view has no rows.
class ShapeView {
public:
    ShapeView() = default;
    bool isNull() const { return !level_; }
    int rowCount() const { return count_; }
    // -1 when the level has no such field (names without regard to case).
    int fieldIndex(const QString &name) const;
    // A null QVariant outside the rows and fields.
    QVariant value(int row, int field) const;
    bool hasChapter(const QString &alias) const;
    // The rows of child level `alias` (without regard to case) that belong to row `row`;
    // a null view when the level has no such child or the row is outside its rows.
    ShapeView chapter(int row, const QString &alias) const;

private:
    friend class ShapedRecordSet;
    ShapeView(std::shared_ptr<const ShapeLevel> level, const int *rows, int count)
        : level_(std::move(level)), rows_(rows), count_(count) {}
    std::shared_ptr<const ShapeLevel> level_;
    const int *rows_ = nullptr; // null: every row of the level in order
    int count_ = 0;
};

// A read-only record set of one level of a shaped command: at the top all rows of the top
// query; a chapter holds the child rows of one parent row. Report engines walk it with the
// RecordSet moves and read each row's child rows with chapter(alias). Every level's rows are
// read once; the chapters of a level are views on them, so a chapter costs no copy of its
// rows.
class ShapedRecordSet : public RecordSet {
public:
    QString alias() const;
    QStringList chapterNames() const;
    bool hasChapter(const QString &alias) const;
    // The rows of the child level `alias` that belong to the current row (alias without regard
    // to case). DbError FieldNotFound for an unknown alias, NoCurrentRecord at BOF/EOF.
    std::shared_ptr<ShapedRecordSet> chapter(const QString &alias) const;
    // The same rows as chapter(alias), as a view; a null view for an unknown alias. DbError
    // NoCurrentRecord at BOF/EOF.
    ShapeView chapterView(const QString &alias) const;

    // Runs the command's queries on `connection` and relates their rows.
    static std::shared_ptr<ShapedRecordSet> open(const std::shared_ptr<DbConnection> &connection,
                                                 const ShapeCommand &command);

private:
    // The rows rows[0] ... rows[count - 1] of the level; all of them when `rows` is null.
    ShapedRecordSet(std::shared_ptr<const ShapeLevel> level, const int *rows, int count);
    std::shared_ptr<const ShapeLevel> level_;
};

using ShapedRecordSetPtr = std::shared_ptr<ShapedRecordSet>;

} // namespace LocalDb
