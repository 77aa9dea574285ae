#include "localdb/shapedrecordset.h"

#include "localdb/dbconnection.h"
#include "localdb/statementrows.h"

#include <QByteArray>
#include <QHash>

#include <utility>

namespace LocalDb {

struct ShapeLevel {
    QString alias;
    QStringList fields;
    RowStore rows;
    std::vector<int> parentColumns; // fields of the parent level that relate this level
    std::vector<int> ownColumns;    // the matching fields of this level
    // The level's rows grouped by their relating values, each group in the query's order:
    // a chapter is one group, a range of `order`.
    std::vector<int> order;
    QHash<QByteArray, std::pair<int, int>> groups; // relating values -> first in order, count
    std::vector<std::shared_ptr<ShapeLevel>> children;
};

namespace {

int fieldOf(const QStringList &fields, const QString &name) {
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QByteArray keyOf(const RowStore &rows, int row, const std::vector<int> &columns) {
    QByteArray key;
    for (int c : columns)
        rows.appendKey(key, row, c);
    return key;
}

// Sorts the level's rows into groups by their relating values (a counting sort: the order
// within a group stays the query's).
void groupRows(ShapeLevel &level) {
    const int count = level.rows.rowCount();
    std::vector<int> groupOf(size_t(count), 0);
    std::vector<int> sizes;
    for (int r = 0; r < count; ++r) {
        QByteArray key = keyOf(level.rows, r, level.ownColumns);
        auto it = level.groups.find(key);
        if (it == level.groups.end())
            it = level.groups.insert(std::move(key), {int(sizes.size()), 0});
        const int group = it->first;
        groupOf[size_t(r)] = group;
        if (size_t(group) == sizes.size()) sizes.push_back(0);
        ++sizes[size_t(group)];
    }
    std::vector<int> start(sizes.size(), 0);
    for (size_t g = 1; g < sizes.size(); ++g)
        start[g] = start[g - 1] + sizes[g - 1];
    for (auto it = level.groups.begin(); it != level.groups.end(); ++it) {
        const int group = it->first;
        *it = {start[size_t(group)], sizes[size_t(group)]};
    }
    level.order.resize(size_t(count));
    for (int r = 0; r < count; ++r)
        level.order[size_t(start[size_t(groupOf[size_t(r)])]++)] = r;
}

std::shared_ptr<ShapeLevel> buildLevel(DbConnection &connection, const ShapeCommand &command,
                                       const QStringList *parentFields) {
    auto level = std::make_shared<ShapeLevel>();
    level->alias = command.alias;
    level->rows = selectRows(connection, command.sql, command.params, level->fields);
    if (parentFields) {
        if (command.relations.empty())
            throw DbError(DbError::FieldNotFound,
                          QStringLiteral("子命令 %1 没有关联字段").arg(command.alias));
        for (const ShapeRelation &r : command.relations) {
            const int p = fieldOf(*parentFields, r.parentColumn);
            const int c = fieldOf(level->fields, r.childColumn);
            if (p < 0 || c < 0)
                throw DbError(DbError::FieldNotFound,
                              QStringLiteral("关联字段 %1 TO %2 不存在（%3）")
                                  .arg(r.parentColumn, r.childColumn, command.alias));
            level->parentColumns.push_back(p);
            level->ownColumns.push_back(c);
        }
        groupRows(*level);
    }
    for (const ShapeCommand &child : command.children)
        level->children.push_back(buildLevel(connection, child, &level->fields));
    return level;
}

const ShapeLevel *childOf(const ShapeLevel &level, const QString &alias) {
    for (const auto &child : level.children)
        if (child->alias.compare(alias, Qt::CaseInsensitive) == 0) return child.get();
    return nullptr;
}

// The rows of `child` that belong to row `row` (as stored) of `level`: where they start in
// the child's order and how many there are.
std::pair<const int *, int> childRows(const ShapeLevel &level, const ShapeLevel &child, int row) {
    // The row's values as the child's rows were grouped by.
    QByteArray key;
    for (int p : child.parentColumns)
        level.rows.appendKey(key, row, p);
    static const int none = 0;
    const auto it = child.groups.constFind(key);
    if (it == child.groups.constEnd()) return {&none, 0};
    return {child.order.data() + it->first, it->second};
}

} // namespace

int ShapeView::fieldIndex(const QString &name) const {
    return level_ ? fieldOf(level_->fields, name) : -1;
}

QVariant ShapeView::value(int row, int field) const {
    if (!level_ || row < 0 || row >= count_ || field < 0 || field >= level_->fields.size())
        return QVariant();
    return level_->rows.value(rows_ ? rows_[row] : row, field);
}

bool ShapeView::hasChapter(const QString &alias) const {
    return level_ && childOf(*level_, alias);
}

ShapeView ShapeView::chapter(int row, const QString &alias) const {
    if (!level_ || row < 0 || row >= count_) return ShapeView();
    const ShapeLevel *child = childOf(*level_, alias);
    if (!child) return ShapeView();
    const auto [rows, count] = childRows(*level_, *child, rows_ ? rows_[row] : row);
    // The child level lives as long as its parent: share the parent's ownership.
    return ShapeView(std::shared_ptr<const ShapeLevel>(level_, child), rows, count);
}

ShapedRecordSet::ShapedRecordSet(std::shared_ptr<const ShapeLevel> level, const int *rows,
                                 int count)
    : RecordSet(level->fields, &level->rows, rows, count), level_(std::move(level)) {}

std::shared_ptr<ShapedRecordSet>
ShapedRecordSet::open(const std::shared_ptr<DbConnection> &connection,
                      const ShapeCommand &command) {
    connection->requireOpen();
    // One read transaction: every level sees the same state of the file.
    connection->begin();
    std::shared_ptr<ShapeLevel> top;
    try {
        top = buildLevel(*connection, command, nullptr);
    } catch (...) {
        connection->rollback();
        throw;
    }
    connection->commit();
    return std::shared_ptr<ShapedRecordSet>(new ShapedRecordSet(top, nullptr, 0));
}

QString ShapedRecordSet::alias() const {
    return level_->alias;
}

QStringList ShapedRecordSet::chapterNames() const {
    QStringList names;
    for (const auto &child : level_->children)
        names << child->alias;
    return names;
}

bool ShapedRecordSet::hasChapter(const QString &alias) const {
    return chapterNames().contains(alias, Qt::CaseInsensitive);
}

std::shared_ptr<ShapedRecordSet> ShapedRecordSet::chapter(const QString &alias) const {
    for (const auto &child : level_->children) {
        if (child->alias.compare(alias, Qt::CaseInsensitive) != 0) continue;
        requireCurrent();
        // The current row may carry edits not stored, but a shaped set cannot be edited.
        const auto [rows, count] = childRows(*level_, *child, storedRow());
        return std::shared_ptr<ShapedRecordSet>(new ShapedRecordSet(child, rows, count));
    }
    throw DbError(DbError::FieldNotFound, QStringLiteral("找不到子记录集 %1").arg(alias));
}

ShapeView ShapedRecordSet::chapterView(const QString &alias) const {
    const ShapeLevel *child = childOf(*level_, alias);
    if (!child) return ShapeView();
    requireCurrent();
    const auto [rows, count] = childRows(*level_, *child, storedRow());
    return ShapeView(std::shared_ptr<const ShapeLevel>(level_, child), rows, count);
}

} // namespace LocalDb
