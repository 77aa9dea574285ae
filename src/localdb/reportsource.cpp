#include "localdb/reportsource.h"

#include "localdb/shapedrecordset.h"

#include <utility>
#include <vector>

namespace LocalDb {
namespace {
class RecordSetLevel : public Report::DataLevel {
public:
    explicit RecordSetLevel(RecordSetPtr records)
        : records_(std::move(records)),
          shaped_(std::dynamic_pointer_cast<ShapedRecordSet>(records_)) {}

    int rowCount() const override { return records_->recordCount(); }
    int fieldIndex(const QString &name) const override { return records_->fieldIndex(name); }
    QVariant value(int row, int field) const override {
        moveTo(row);
        return records_->value(field);
    }
    // A report asks for the same chapter again for every sum over it: each
    // chapter is built once and kept with its parent level.
    Report::DataPtr chapter(int row, const QString &alias) const override {
        if (!shaped_) return nullptr;
        std::vector<Report::DataPtr> *rows = nullptr;
        for (auto &[name, built] : chapters_)
            if (name.compare(alias, Qt::CaseInsensitive) == 0) rows = &built;
        if (!rows) {
            if (!shaped_->hasChapter(alias)) return nullptr;
            chapters_.emplace_back(alias, std::vector<Report::DataPtr>(size_t(rowCount())));
            rows = &chapters_.back().second;
        }
        if (row < 0 || size_t(row) >= rows->size()) return nullptr;
        Report::DataPtr &child = (*rows)[size_t(row)];
        if (!child) {
            moveTo(row);
            child = std::make_shared<RecordSetLevel>(shaped_->chapter(alias));
        }
        return child;
    }

private:
    void moveTo(int row) const {
        if (records_->absolutePosition() != row + 1) records_->setAbsolutePosition(row + 1);
    }

    RecordSetPtr records_;
    std::shared_ptr<ShapedRecordSet> shaped_;
    // Per child alias: the chapters built so far, by row.
    mutable std::vector<std::pair<QString, std::vector<Report::DataPtr>>> chapters_;
};
} // namespace

Report::DataPtr reportData(const RecordSetPtr &records) {
    if (!records) return nullptr;
    return std::make_shared<RecordSetLevel>(records);
}
} // namespace LocalDb
