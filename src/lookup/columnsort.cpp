#include "lookup/columnsort.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <optional>

namespace {
std::optional<double> numberIn(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}
} // namespace

int ColumnSort::compare(const QString &a, const QString &b) {
    const std::optional<double> x = numberIn(a);
    const std::optional<double> y = numberIn(b);
    if (x && y) return *x < *y ? -1 : (*y < *x ? 1 : 0);
    if (x) return -1;
    if (y) return 1;
    // Texts in the order of the program's (Chinese) locale, as the lists
    // sorted by the list itself show them.
    return a.localeAwareCompare(b);
}

void ColumnSort::columnClick(int column) {
    if (sorted_ && column == key_) {
        order_ = order_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        order_ = Qt::AscendingOrder;
        key_ = column;
        sorted_ = true;
    }
    resort();
}

void ColumnSort::resort() {
    if (!sorted_) return;
    // Rows taken out lose their selection: the current and the selected
    // rows are marked again afterwards.
    QTreeWidgetItem *current = list_->currentItem();
    const QList<QTreeWidgetItem *> selected = list_->selectedItems();
    QList<QTreeWidgetItem *> rows = list_->invisibleRootItem()->takeChildren();
    const int key = key_;
    const bool ascending = order_ == Qt::AscendingOrder;
    std::stable_sort(rows.begin(), rows.end(),
                     [key, ascending](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
                         const int c = compare(a->text(key), b->text(key));
                         return ascending ? c < 0 : c > 0;
                     });
    list_->addTopLevelItems(rows);
    list_->header()->setSortIndicator(key_, order_);
    if (current) list_->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem *row : selected)
        row->setSelected(true);
}
