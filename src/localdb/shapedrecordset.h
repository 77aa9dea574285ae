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
