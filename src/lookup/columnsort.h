#pragma once
#include <QString>
#include <Qt>

class QTreeWidget;

// Sorting a report list by a clicked column (ListView1_ColumnClick): a click
// on the column the list is sorted by flips the order; a click on another
// column, or on any column while the list is not sorted yet, sorts ascending
// by that column. Two cells that both hold a number (prices, quantities)
// compare as numbers, a number comes before a text, and texts compare as
// texts; rows that compare equal keep their order. Rows appended later are
// put in order by resort().
class ColumnSort {
public:
    explicit ColumnSort(QTreeWidget *list) : list_(list) {}

    // column counted from 0 (the list view's index - 1).
    void columnClick(int column);
    // Sorts again by the current key and order when sorting is on.
    void resort();

    bool sorted() const { return sorted_; }
    int sortKey() const { return key_; }
    Qt::SortOrder sortOrder() const { return order_; }

    // The order of two cell texts: negative, 0 or positive.
    static int compare(const QString &a, const QString &b);

private:
    QTreeWidget *list_;
    bool sorted_ = false;
    int key_ = 0;
    Qt::SortOrder order_ = Qt::AscendingOrder;
};
