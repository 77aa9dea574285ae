#include "localdb/shapedrecordset.h"

#include "localdb/dbconnection.h"

#include <QHash>

#include <cmath>

namespace LocalDb {

struct ShapeLevel {
    QString alias;
    RowData rows;
    std::vector<int> parentColumns; // fields of the parent level that relate this level
    std::vector<int> ownColumns;    // the matching fields of this level
    QHash<QString, std::vector<int>> rowsByKey;
    std::vector<std::shared_ptr<ShapeLevel>> children;
};

namespace {

int fieldOf(const QStringList &fields, const QString &name) {
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A key that equal values share whatever their column types: numbers by value, text as text.
void appendKey(QString &key, const QVariant &v) {
    if (v.isNull()) {
        key += QStringLiteral("\x1fN");
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: {
        const double d = v.toDouble();
        key += QStringLiteral("\x1f#");
        if (std::floor(d) == d && std::fabs(d) < 9.0e15)
            key += QString::number(qint64(d));
        else
            key += QString::number(d, 'g', 17);
        return;
    }
    default:
        key += QStringLiteral("\x1f$") + v.toString();
    }
}

QString keyOf(const RowData &rows, int row, const std::vector<int> &columns) {
    QString key;
    const size_t width = size_t(rows.fields.size());
    for (int c : columns)
        appendKey(key, rows.cells.at(qsizetype(size_t(row) * width + c)));
    return key;
}

std::shared_ptr<ShapeLevel> buildLevel(DbConnection &connection, const ShapeCommand &command,
                                       const QStringList *parentFields) {
    auto level = std::make_shared<ShapeLevel>();
    level->alias = command.alias;
    level->rows = connection.select(command.sql, command.params);
    if (parentFields) {
        if (command.relations.empty())
            throw DbError(DbError::FieldNotFound,
                          QStringLiteral("子命令 %1 没有关联字段").arg(command.alias));
        for (const ShapeRelation &r : command.relations) {
            const int p = fieldOf(*parentFields, r.parentColumn);
            const int c = fieldOf(level->rows.fields, r.childColumn);
            if (p < 0 || c < 0)
                throw DbError(DbError::FieldNotFound,
                              QStringLiteral("关联字段 %1 TO %2 不存在（%3）")
                                  .arg(r.parentColumn, r.childColumn, command.alias));
            level->parentColumns.push_back(p);
            level->ownColumns.push_back(c);
        }
        for (int r = 0; r < level->rows.rowCount(); ++r)
            level->rowsByKey[keyOf(level->rows, r, level->ownColumns)].push_back(r);
    }
    for (const ShapeCommand &child : command.children)
        level->children.push_back(buildLevel(connection, child, &level->rows.fields));
    return level;
}

RowData pick(const RowData &all, const std::vector<int> &rows) {
    RowData out;
    out.fields = all.fields;
    const size_t width = size_t(all.fields.size());
    out.cells.reserve(qsizetype(rows.size() * width));
    for (int r : rows)
        for (size_t c = 0; c < width; ++c)
            out.cells.push_back(all.cells.at(qsizetype(size_t(r) * width + c)));
    return out;
}

} // namespace

ShapedRecordSet::ShapedRecordSet(std::shared_ptr<const ShapeLevel> level,
                                 const std::vector<int> &rows)
    : RecordSet(nullptr, pick(level->rows, rows), nullptr), level_(std::move(level)) {}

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
    std::vector<int> all(size_t(top->rows.rowCount()));
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = int(i);
    return std::shared_ptr<ShapedRecordSet>(new ShapedRecordSet(top, all));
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
        QString key;
        for (int p : child->parentColumns)
            appendKey(key, value(p));
        static const std::vector<int> none;
        const auto it = child->rowsByKey.constFind(key);
        return std::shared_ptr<ShapedRecordSet>(
            new ShapedRecordSet(child, it == child->rowsByKey.constEnd() ? none : it.value()));
    }
    throw DbError(DbError::FieldNotFound, QStringLiteral("找不到子记录集 %1").arg(alias));
}

} // namespace LocalDb
