#include "content/itemevents.h"

#include "content/keyeditems.h"

#include <QSignalBlocker>
#include <QTreeWidget>

namespace {
constexpr int SeenCheckRole = KeyedItems::CheckSeenRole;
} // namespace

ItemEvents::ItemEvents(QTreeWidget *tree, Handler onClick, Handler onCheck)
    : QObject(tree), tree_(tree), onClick_(std::move(onClick)), onCheck_(std::move(onCheck)) {
    connect(tree, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item, int) { itemChanged(item); });
    connect(tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item, int) { itemClicked(item); });
    // Every click starts with a press: a press ends whatever a check before
    // it was waiting for, so the guard needs no timer (which a modal box in
    // the check handler would let fire before the click arrives).
    connect(tree, &QTreeWidget::itemPressed, this,
            [this](QTreeWidgetItem *, int) { justChecked_ = nullptr; });
}

void ItemEvents::setCheckedQuietly(QTreeWidgetItem *item, bool checked) {
    const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
    const QSignalBlocker quiet(tree_);
    item->setData(0, SeenCheckRole, int(state));
    item->setCheckState(0, state);
}

void ItemEvents::itemChanged(QTreeWidgetItem *item) {
    if (!(item->flags() & Qt::ItemIsUserCheckable)) return;
    const int state = int(item->checkState(0));
    const QVariant seen = item->data(0, SeenCheckRole);
    if (seen.isValid() && seen.toInt() == state) return; // the label changed
    item->setData(0, SeenCheckRole, state);
    if (!seen.isValid()) return;
    // A mouse release on the check box toggles it and then reports a click
    // on the item; that click belongs to the check, however long the check
    // handler took (it may wait in a question box).
    justChecked_ = item;
    if (onCheck_) onCheck_(item);
}

void ItemEvents::itemClicked(QTreeWidgetItem *item) {
    if (item == justChecked_) {
        justChecked_ = nullptr;
        return;
    }
    if (onClick_) onClick_(item);
}
