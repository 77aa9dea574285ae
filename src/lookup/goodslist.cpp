#include "lookup/goodslist.h"

#include "platform/twips.h"
#include "ui/imagelist.h"
#include "ui/keyedlist.h"

#include <QHeaderView>
#include <QIcon>
#include <QTreeWidget>

namespace {
// Designed widths in twips; the two id columns take no room.
constexpr int DesignWidths[] = {2000, 2500, 1000, 1500, 2500, 2500, 0, 0};
constexpr int ColumnCount = 8;

// A listed goods row. It holds its answer row as it came (the goods id, then
// the shown cells, shared rather than copied cell by cell), its page, its
// icon and the first further value given to its first column (its key), and
// answers for them itself: a page of rows is listed without a value stored
// per cell. Whatever is set later (a text, a mark) is stored as in any other
// item and replaces the row's own.
class GoodsRow : public QTreeWidgetItem {
public:
    GoodsRow(const QStringList &cells, qint64 page, const QIcon &icon)
        : cells_(cells), page_(page), icon_(icon) {}

    QVariant data(int column, int role) const override {
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && holdsText(column))
            return cells_.at(column + 1);
        if (column == 0 && !(replaced_ & ownBit(role))) {
            if (role == GoodsList::PageRole) return page_;
            if (role == Qt::DecorationRole) return icon_;
            if (role == extraRole_) return extra_;
        }
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant &value) override {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            if (holdsText(column)) replaced_ |= 1u << column;
        } else if (column == 0 && !(replaced_ & ownBit(role))) {
            if (role == GoodsList::PageRole || role == Qt::DecorationRole) {
                replaced_ |= ownBit(role);
            } else if (extraRole_ < 0 || role == extraRole_) {
                extraRole_ = role;
                extra_ = value;
                emitDataChanged();
                return;
            }
        }
        QTreeWidgetItem::setData(column, role, value);
    }

private:
    unsigned ownBit(int role) const {
        if (role == GoodsList::PageRole) return 1u << ColumnCount;
        if (role == Qt::DecorationRole) return 2u << ColumnCount;
        return 0;
    }
    bool holdsText(int column) const {
        return column >= 0 && column < ColumnCount && column + 1 < cells_.size() &&
               !(replaced_ & (1u << column));
    }

    QStringList cells_;
    qint64 page_;
    QIcon icon_;
    int extraRole_ = -1;
    QVariant extra_;
    unsigned replaced_ = 0;
};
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
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    keys_.reserve(keys_.size() + rows.size());
    for (const QStringList &cells : rows) {
        // The key is written into a string of its own size: an answer's cell
        // shares a large block of texts, and appending to a copy of it would
        // allocate (and keep, with the row) room the size of that block.
        const QString &id = cells.at(0);
        QString key;
        key.reserve(id.size() + 3);
        key.append(QStringView(id)).append(u" ID");
        if (keys_.contains(key)) continue;
        auto *item = new GoodsRow(cells, page, icon);
        KeyedList::setKey(item, key);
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
