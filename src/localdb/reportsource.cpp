/*
 * Turns record sets into report data levels. RecordSetLevel answers every read by moving the
 * record set's current row to the row asked for. A shaped record set's chapters become ViewLevel
 * objects that read ShapeView rows in place, and a ViewLevel can open its own chapters in turn.
 * Each level keeps a Chapters cache, so every alias and row gets one child object that is shared
 * by later requests.
 */
#include "localdb/reportsource.h"

#include "localdb/shapedrecordset.h"

#include <utility>
#include <vector>

namespace LocalDb {
namespace {
// The chapters a level has built, per child alias and row: a report asks for the same
// chapter again for every sum over it, so each is built once and kept with its parent.
class Chapters {
public:
    // The alias matches without regard to case. A row out of range gives null before any slot is
    // made. A new alias gets rowCount empty slots, and make() runs only while a slot is still
    // empty.
    template <typename Make>
    Report::DataPtr get(int row, int rowCount, const QString &alias, Make &&make) const {
        std::vector<Report::DataPtr> *rows = nullptr;
        for (auto &[name, built] : built_)
            if (name.compare(alias, Qt::CaseInsensitive) == 0) rows = &built;
        if (row < 0 || row >= rowCount) return nullptr;
        if (!rows) {
            built_.emplace_back(alias, std::vector<Report::DataPtr>(size_t(rowCount)));
            rows = &built_.back().second;
        }
        Report::DataPtr &child = (*rows)[size_t(row)];
        if (!child) child = make();
        return child;
    }

private:
    mutable std::vector<std::pair<QString, std::vector<Report::DataPtr>>> built_;
};

// A chapter of a shaped record set, read in place.
class ViewLevel : public Report::DataLevel {
public:
    explicit ViewLevel(ShapeView view) : view_(std::move(view)) {}

    int rowCount() const override { return view_.rowCount(); }
    int fieldIndex(const QString &name) const override { return view_.fieldIndex(name); }
    QVariant value(int row, int field) const override { return view_.value(row, field); }
    Report::DataPtr chapter(int row, const QString &alias) const override {
        if (!view_.hasChapter(alias)) return nullptr;
        // The lambda captures by reference, which holds because get() calls it before returning.
        return chapters_.get(row, rowCount(), alias, [&] {
            return std::make_shared<ViewLevel>(view_.chapter(row, alias));
        });
    }

private:
    ShapeView view_;
    Chapters chapters_;
};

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
        return chapters_.get(row, rowCount(), alias, [&] {
            // chapterView() takes no row, so the record set is first put on `row`.
            moveTo(row);
            return std::make_shared<ViewLevel>(shaped_->chapterView(alias));
        });
    }

private:
    // Positions start at 1, so row 0 is position 1; the move is skipped when the row is already
    // current.
    void moveTo(int row) const {
        if (records_->absolutePosition() != row + 1) records_->setAbsolutePosition(row + 1);
    }

    RecordSetPtr records_;
    std::shared_ptr<ShapedRecordSet> shaped_;
    Chapters chapters_;
};
} // namespace

// A null record set gives null data.
Report::DataPtr reportData(const RecordSetPtr &records) {
    if (!records) return nullptr;
    return std::make_shared<RecordSetLevel>(records);
}
} // namespace LocalDb
