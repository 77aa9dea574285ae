#include "lookup/goodslist.h"
#include "lookup/columnfit.h"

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

// A listed goods row. It holds its answer row as it came (the goods and its
// shown cells, shared rather than copied cell by cell), its page, its icon
// and the first further value given to its first column (its key), and
// answers for them itself: a page of rows is listed without a value stored
// per cell. Whatever is set later (a text, a mark) is stored as in any other
// item and replaces the row's own.
class GoodsRow : public QTreeWidgetItem {
public:
    GoodsRow(GoodsHit hit, qint64 page, const QIcon &icon)
        : hit_(std::move(hit)), page_(page), icon_(icon) {}

    QVariant data(int column, int role) const override {
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && holdsText(column))
            return cell(column);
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
    // The shown cells in column order (GoodsHit::shownCells).
    const QString &cell(int column) const {
        switch (column) {
        case 0:
            return hit_.number;
        case 1:
            return hit_.name;
        case 2:
            return hit_.price;
        case 3:
            return hit_.discount;
        case 4:
            return hit_.firm;
        case 5:
            return hit_.brand;
        case 6:
            return hit_.firmId;
        default:
            return hit_.brandId;
        }
    }
    static unsigned ownBit(int role) {
        if (role == GoodsList::PageRole) return 1u << ColumnCount;
        if (role == Qt::DecorationRole) return 2u << ColumnCount;
        return 0;
    }
    bool holdsText(int column) const {
        return column >= 0 && column < ColumnCount && !(replaced_ & (1u << column));
    }

    GoodsHit hit_;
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
    if (list_->columnCount() != ColumnCount) return;
    ColumnFit::fit(list_, QList<int>(std::begin(DesignWidths), std::end(DesignWidths)), width);
}

void GoodsList::appendRows(const QList<QStringList> &rows, qint64 page) {
    QList<GoodsHit> hits;
    hits.reserve(rows.size());
    for (const QStringList &c : rows)
        hits.append(GoodsHit{c.value(0), c.value(1), c.value(2), c.value(3), c.value(4), c.value(5),
                             c.value(6), c.value(7), c.value(8)});
    appendHits(std::move(hits), page);
}

void GoodsList::appendHits(QList<GoodsHit> hits, qint64 page) {
    if (hits.isEmpty()) return;
    const QIcon icon = ImageList2::icon(QStringLiteral("Ximu"));
    QList<QTreeWidgetItem *> items;
    items.reserve(hits.size());
    keys_.reserve(keys_.size() + hits.size());
    for (GoodsHit &hit : hits) {
        // The key is written into a string of its own size: an answer's cell
        // shares a block of texts, and appending to a copy of it would
        // allocate (and keep, with the row) room for all that lies before
        // the cell in that block.
        QString key;
        key.reserve(hit.id.size() + 3);
        key.append(QStringView(hit.id)).append(u" ID");
        if (keys_.contains(key)) continue;
        auto *item = new GoodsRow(std::move(hit), page, icon);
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
