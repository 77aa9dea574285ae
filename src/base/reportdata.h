#pragma once
// What a report reads: one level of a (possibly hierarchical) record set,
// rows by index, fields by name without regard to case, and per row the
// chapters of its child levels. src/localdb adapts its record sets to it
// (LocalDb::reportData); a report needs nothing else of the database.
#include <QString>
#include <QVariant>

#include <memory>

namespace Report {

class DataLevel {
public:
    virtual ~DataLevel() = default;
    virtual int rowCount() const = 0;
    // -1 when the level has no such field.
    virtual int fieldIndex(const QString &name) const = 0;
    virtual QVariant value(int row, int field) const = 0;
    // The rows of child level `alias` that belong to `row`; null when the
    // level has no child of that name.
    virtual std::shared_ptr<const DataLevel> chapter(int row, const QString &alias) const = 0;
};

using DataPtr = std::shared_ptr<const DataLevel>;

} // namespace Report
