#include "columnsort.h"

#include <QTreeWidget>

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
    if (sorted_) list_->sortItems(key_, order_);
}
