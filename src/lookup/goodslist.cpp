#include "lookup/goodslist.h"

#include "ui/imagelist.h"
#include "ui/keyedlist.h"
#include "platform/twips.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace {
// Designed widths in twips; the two id columns take no room.
constexpr int DesignWidths[] = {2000, 2500, 1000, 1500, 2500, 2500, 0, 0};
constexpr int ColumnCount = 8;
} // namespace

void GoodsList::setupColumns() {
    list_->setColumnCount(ColumnCount);
    list_->setHeaderLabels({QStringLiteral("编号"), QStringLiteral("书名称"),
                            QStringLiteral("价格"), QStringLiteral("折扣"), QStringLiteral("企业"),
                            QStringLiteral("品牌"), QString(), QString()});
    for (int c = 0; c < ColumnCount; ++c) {
        list_->setColumnWidth(c, Twips::toPx(DesignWidths[c]));
        if (DesignWidths[c] == 0) list_->setColumnHidden(c, true);
    }
    fitColumns(list_->viewport()->width());
}

void GoodsList::fitColumns(int width) {
    if (width <= 0 || list_->columnCount() != ColumnCount) return;
    int total = 0;
    for (int w : DesignWidths)
        total += w;
    for (int c = 0; c < ColumnCount; ++c)
        if (DesignWidths[c] > 0) list_->setColumnWidth(c, width * DesignWidths[c] / total);
}

void GoodsList::appendRows(const QList<QStringList> &rows, qint64 page) {
    if (rows.isEmpty()) return;
    const QIcon icon = ImageList2::icon(QStringLiteral("Ximu"));
    const QVariant pageValue(page);
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const QStringList &cells : rows) {
        QString key = cells.at(0) + QStringLiteral(" ID");
        if (keys_.contains(key)) continue;
        auto *item = new QTreeWidgetItem(QStringList(cells.mid(1, 8)));
        KeyedList::setKey(item, key);
        item->setData(0, PageRole, pageValue);
        item->setIcon(0, icon);
        keys_.insert(std::move(key));
        items.append(item);
    }
    list_->addTopLevelItems(items);
}

void GoodsList::clear() {
    list_->clear();
    keys_.clear();
}

qint64 GoodsList::pageOf(const QTreeWidgetItem *row) {
    return row ? row->data(0, PageRole).toLongLong() : 0;
}
