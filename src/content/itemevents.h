#pragma once
#include <QObject>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

// The click and check events of a tree or report list, as the windows'
// handlers take them: a click on an item's label (NodeClick, ItemClick) and
// a change of its check box made by the user (NodeCheck, ItemCheck). A click
// on the check box itself is a check only, not also a click; a change of an
// item's label is neither.
class ItemEvents : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QTreeWidgetItem *)>;
    ItemEvents(QTreeWidget *tree, Handler onClick, Handler onCheck);

    // Sets a check box without firing the check handler.
    void setCheckedQuietly(QTreeWidgetItem *item, bool checked);

private:
    void itemChanged(QTreeWidgetItem *item);
    void itemClicked(QTreeWidgetItem *item);

    QTreeWidget *tree_;
    Handler onClick_;
    Handler onCheck_;
    QTreeWidgetItem *justChecked_ = nullptr;
};
