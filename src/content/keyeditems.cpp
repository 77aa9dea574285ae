#include "keyeditems.h"

#include "portalrequests.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHash>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace KeyedItems {
namespace {
constexpr int KeyRole = Qt::UserRole + 1;
constexpr int TagRole = Qt::UserRole + 2;
constexpr int ImageRole = Qt::UserRole + 3;

// The pictures of the image lists, by key.
QIcon imageFor(const QString &key) {
    QStyle *style = QApplication::style();
    static const QList<QPair<QString, QStyle::StandardPixmap>> images{
        {QStringLiteral("Lebi"), QStyle::SP_DirIcon},
        {QStringLiteral("Ximu"), QStyle::SP_FileIcon},
        {QStringLiteral("Glob"), QStyle::SP_DriveNetIcon},
        {QStringLiteral("Forum"), QStyle::SP_DirOpenIcon},
        {QStringLiteral("Bume"), QStyle::SP_ComputerIcon},
        {QStringLiteral("Publish"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("Item"), QStyle::SP_FileIcon}};
    for (const auto &i : images)
        if (i.first == key) return style->standardIcon(i.second);
    return QIcon();
}
// The keys of one tree, so that filling a list of n items costs n look-ups
// rather than n walks of the tree. Any removal of items (a delete, a clear)
// marks it stale; the next look-up builds it again from the tree.
class KeyIndex : public QObject {
public:
    explicit KeyIndex(QTreeWidget *tree) : QObject(tree), tree_(tree) {
        setObjectName(QStringLiteral("KeyedItemsIndex"));
        QAbstractItemModel *model = tree->model();
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { stale_ = true; });
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { stale_ = true; });
    }
    static KeyIndex *of(QTreeWidget *tree) {
        auto *index = tree->findChild<KeyIndex *>(QStringLiteral("KeyedItemsIndex"),
                                                  Qt::FindDirectChildrenOnly);
        return index ? index : new KeyIndex(tree);
    }
    QTreeWidgetItem *find(const QString &key) {
        if (stale_) rebuild();
        return items_.value(key);
    }
    void keyed(QTreeWidgetItem *item, const QString &oldKey, const QString &key) {
        if (stale_) return;
        if (!oldKey.isEmpty()) items_.remove(oldKey);
        if (!key.isEmpty()) items_.insert(key, item);
    }

private:
    void rebuild() {
        items_.clear();
        for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
            const QString key = (*it)->data(0, KeyRole).toString();
            if (!key.isEmpty() && !items_.contains(key)) items_.insert(key, *it);
        }
        stale_ = false;
    }

    QTreeWidget *tree_;
    QHash<QString, QTreeWidgetItem *> items_;
    bool stale_ = true;
};
} // namespace

QTreeWidgetItem *find(QTreeWidget *tree, const QString &key) {
    if (key.isEmpty()) return nullptr;
    return KeyIndex::of(tree)->find(key);
}

QTreeWidgetItem *add(QTreeWidget *tree, QTreeWidgetItem *parent, const Spec &spec) {
    if (find(tree, spec.key)) return nullptr;
    auto *item = new QTreeWidgetItem;
    item->setText(0, spec.text);
    item->setData(0, KeyRole, spec.key);
    item->setData(0, TagRole, spec.tag);
    item->setData(0, ImageRole, spec.image);
    item->setIcon(0, imageFor(spec.image));
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (spec.checkable) {
        flags |= Qt::ItemIsUserCheckable;
        const Qt::CheckState state = spec.checked ? Qt::Checked : Qt::Unchecked;
        item->setCheckState(0, state);
        item->setData(0, CheckSeenRole, int(state));
    }
    if (spec.editable) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    if (parent)
        parent->addChild(item);
    else
        tree->addTopLevelItem(item);
    KeyIndex::of(tree)->keyed(item, QString(), spec.key);
    return item;
}

bool setKey(QTreeWidget *tree, QTreeWidgetItem *item, const QString &key) {
    QTreeWidgetItem *other = find(tree, key);
    if (other && other != item) return false;
    const QString oldKey = item->data(0, KeyRole).toString();
    item->setData(0, KeyRole, key);
    KeyIndex::of(tree)->keyed(item, oldKey, key);
    return true;
}

QString key(const QTreeWidgetItem *item) {
    return item ? item->data(0, KeyRole).toString() : QString();
}

qint64 id(const QTreeWidgetItem *item) {
    return PortalValue::leadingNumber(key(item));
}

QString tag(const QTreeWidgetItem *item) {
    return item ? item->data(0, TagRole).toString() : QString();
}

QString image(const QTreeWidgetItem *item) {
    return item ? item->data(0, ImageRole).toString() : QString();
}

bool checked(const QTreeWidgetItem *item) {
    return item && item->checkState(0) == Qt::Checked;
}

QString checkText(const QTreeWidgetItem *item) {
    return PortalValue::truth(checked(item));
}

bool wholeNumber(const QString &text, qint64 *value) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (ok && value) *value = v;
    return ok;
}
} // namespace KeyedItems
