#pragma once
#include "gateways/goodssearchgateway.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

// The goods list of the goods search: its columns, and rows appended page by
// page, each as the goods id followed by the cells shown (GoodsHit's order:
// number, name, price, discount, firm, brand, firm id, brand id). Each row is
// keyed by the goods id followed by " ID" (a key already listed is skipped),
// shows the number with the other cells as its sub-items and remembers its
// page.
class GoodsList {
public:
    static constexpr int CellsPerRow = 9;
    static constexpr int PageRole = Qt::UserRole + 2;

    explicit GoodsList(QTreeWidget *list) : list_(list) {}

    void setupColumns();
    // Shares width (pixels) out among the shown columns in the proportions
    // of their designed widths, so that every column, the firm and the brand
    // at the right among them, is in view without scrolling.
    void fitColumns(int width);
    // Adds every row at once, so the view is laid out once per page.
    void appendRows(const QList<QStringList> &rows, qint64 page);
    // The same for the goods of an answer, taken over as they are.
    void appendHits(QList<GoodsHit> hits, qint64 page);
    void clear();

    // The page a row came from.
    static qint64 pageOf(const QTreeWidgetItem *row);

private:
    QTreeWidget *list_;
    QSet<QString> keys_;
};
