/*
 * Builds and reads keyed tree items. add sets text, key, tag, image, check state and flags on a
 * detached item and only then inserts it under its parent. The readers take the tag, image and
 * check state back from item roles, and key handling is left to KeyedList.
 */
#include "content/keyeditems.h"

#include "ui/imagelist.h"
#include "ui/keyedlist.h"

#include <QApplication>
#include <QStyle>
#include <QTreeWidget>

namespace KeyedItems {
namespace {
constexpr int TagRole = Qt::UserRole + 2;
constexpr int ImageRole = Qt::UserRole + 3;

// The pictures by key: the shared image list's, and the forum's own.
QIcon imageFor(const QString &key) {
    // Keys in the shared image list take precedence; other keys fall back to the style's standard
    // icons, and an unknown key gives an empty icon.
    if (ImageList2::keys().contains(key)) return ImageList2::icon(key);
    QStyle *style = QApplication::style();
    static const QList<QPair<QString, QStyle::StandardPixmap>> images{
        {QStringLiteral("Glob"), QStyle::SP_DriveNetIcon},
        {QStringLiteral("Forum"), QStyle::SP_DirOpenIcon},
        {QStringLiteral("Bume"), QStyle::SP_ComputerIcon},
        {QStringLiteral("Publish"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("Item"), QStyle::SP_FileIcon}};
    for (const auto &i : images)
        if (i.first == key) return style->standardIcon(i.second);
    return QIcon();
}
} // namespace

QTreeWidgetItem *find(QTreeWidget *tree, const QString &key) {
    return KeyedList::find(tree, key);
}

QTreeWidgetItem *add(QTreeWidget *tree, QTreeWidgetItem *parent, const Spec &spec) {
    if (find(tree, spec.key)) return nullptr;
    auto *item = new QTreeWidgetItem;
    item->setText(0, spec.text);
    KeyedList::setKey(item, spec.key);
    item->setData(0, TagRole, spec.tag);
    item->setData(0, ImageRole, spec.image);
    item->setIcon(0, imageFor(spec.image));
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (spec.checkable) {
        flags |= Qt::ItemIsUserCheckable;
        const Qt::CheckState state = spec.checked ? Qt::Checked : Qt::Unchecked;
        item->setCheckState(0, state);
        // Recording the starting state lets ItemEvents report the first toggle as a check; without
        // it, that first toggle would only be recorded and not reported.
        item->setData(0, CheckSeenRole, int(state));
    }
    if (spec.editable) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    if (parent)
        parent->addChild(item);
    else
        tree->addTopLevelItem(item);
    return item;
}

bool setKey(QTreeWidget *tree, QTreeWidgetItem *item, const QString &key) {
    QTreeWidgetItem *other = find(tree, key);
    // Giving an item the key it already holds succeeds and changes nothing.
    if (other && other != item) return false;
    KeyedList::setKey(item, key);
    return true;
}

QString key(const QTreeWidgetItem *item) {
    return KeyedList::key(item);
}

qint64 id(const QTreeWidgetItem *item) {
    return KeyedList::idOf(key(item));
}

QString tag(const QTreeWidgetItem *item) {
    return item ? item->data(0, TagRole).toString() : QString();
}

QString image(const QTreeWidgetItem *item) {
    return item ? item->data(0, ImageRole).toString() : QString();
}

// A null item counts as unchecked.
bool checked(const QTreeWidgetItem *item) {
    return item && item->checkState(0) == Qt::Checked;
}

} // namespace KeyedItems
