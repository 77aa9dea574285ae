/*
 * Builds a QTreeWidget set up as a flat report list, with one row selected at a time, no in-place
 * editing and fixed columns, under the given object name.
 */
#include "ui/reportlist.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace ReportList {
QTreeWidget *create(QWidget *parent, const QString &name) {
    auto *list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    return list;
}
} // namespace ReportList
