#include "reportsource.h"

#include "shapedrecordset.h"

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
    Report::DataPtr chapter(int row, const QString &alias) const override {
        if (!shaped_ || !shaped_->hasChapter(alias)) return nullptr;
        moveTo(row);
        return std::make_shared<RecordSetLevel>(shaped_->chapter(alias));
    }

private:
    void moveTo(int row) const {
        if (records_->absolutePosition() != row + 1) records_->setAbsolutePosition(row + 1);
    }

    RecordSetPtr records_;
    std::shared_ptr<ShapedRecordSet> shaped_;
};
} // namespace

Report::DataPtr reportData(const RecordSetPtr &records) {
    if (!records) return nullptr;
    return std::make_shared<RecordSetLevel>(records);
}
} // namespace LocalDb
