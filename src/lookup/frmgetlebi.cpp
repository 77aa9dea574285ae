/*
 * Shows the trade's categories as a tree under a root node named after the trade. The first time a
 * category is pressed, one level of its subcategories is fetched, and the pressed category's key
 * and name are copied into two boxes. Presses reach pickNode through an event filter on the tree's
 * viewport and through acceptFromList, and a tag on each node tells categories from the root. OK
 * hides the window with the boxes as they stand, while the other button clears them first.
 */
#include "lookup/frmgetlebi.h"
#include "base/session.h"
#include "gateways/categorygateway.h"
#include "platform/twips.h"
#include "ui/imagelist.h"
#include "ui/keyedlist.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

namespace {
// Node tags: the root and the categories.
const char *const RootTag = "bume";
const char *const CategoryTag = "lebi";
// This role holds a node's tag, and pickNode checks it so the root is never picked.
constexpr int TagRole = Qt::UserRole + 2;
} // namespace

frmGetLEBI::frmGetLEBI() {
    setWindowTitle(QStringLiteral("选择类别"));
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setGeometry(Twips::rect(45, 45, 5445, 6360));
    TreeView1->setHeaderHidden(true);
    TreeView1->viewport()->installEventFilter(this);
    // Starts empty (not "0"): accepting before any press hands nothing back,
    // so a record's category is not overwritten with "0".
    pickBoxes(QStringLiteral("Lebi"), TextLebi_id, TextLebi);
    createButtons(6495, QStringLiteral("退出[&E]"));
    connect(commandC, &QPushButton::clicked, this, &frmGetLEBI::commandC_Click);
    connect(commandT, &QPushButton::clicked, this, &frmGetLEBI::commandT_Click);
    acceptFromList(TreeView1, [this](QTreeWidgetItem *node) { pickNode(node); });
}

void frmGetLEBI::Form_Load() {
    auto *root = new QTreeWidgetItem(TreeView1, QStringList{session().OwnTradeName});
    root->setIcon(0, ImageList2::icon(1));
    // Labels are edited in place by a click on the selected node (or F2).
    TreeView1->setEditTriggers(QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed);
    TreeView1->setRootIsDecorated(true);
    root->setData(0, TagRole, QString::fromLatin1(RootTag));
    root->setFlags(root->flags() | Qt::ItemIsEditable);
    // Top-level categories are fetched as the children of parent id 0.
    LoadChildCategories(root, 0);
    root->setExpanded(true);
}

void frmGetLEBI::LoadChildCategories(QTreeWidgetItem *node, qint64 parentId) {
    const QIcon icon = ImageList2::icon(QStringLiteral("Lebi"));
    // Rows read before a failure are listed.
    for (const LookupRow &row : CategoryGateway::categories(parentId, session().OwnTradeId).value) {
        // A category already in the tree is skipped; its siblings still come.
        QTreeWidgetItem *child =
            KeyedList::addChild(node, row.id + QStringLiteral(" XID"), row.name);
        if (!child) continue;
        child->setIcon(0, icon);
        child->setData(0, TagRole, QString::fromLatin1(CategoryTag));
        child->setFlags(child->flags() | Qt::ItemIsEditable);
        child->setExpanded(true);
    }
}

void frmGetLEBI::TreeView1_MouseDown(Qt::MouseButton, const QPoint &pos) {
    pickNode(TreeView1->itemAt(pos));
}

void frmGetLEBI::pickNode(QTreeWidgetItem *node) {
    if (!node || node->data(0, TagRole).toString() != QLatin1String(CategoryTag)) return;
    // A category without children is fetched for again, so one that has no subcategories is asked
    // for on every press.
    if (node->childCount() == 0) {
        LoadChildCategories(node, KeyedList::idOf(KeyedList::key(node)));
        node->setExpanded(true);
    }
    // The id box gets the node's whole key, including its " XID" suffix.
    TextLebi_id->setText(KeyedList::key(node));
    TextLebi->setText(node->text(0));
}

void frmGetLEBI::commandC_Click() {
    hideForm();
}

void frmGetLEBI::commandT_Click() {
    // Clearing both boxes before hiding hands nothing back to the caller.
    TextLebi_id->clear();
    TextLebi->clear();
    hideForm();
}

bool frmGetLEBI::eventFilter(QObject *watched, QEvent *event) {
    if (watched == TreeView1->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The press is handled here before the tree's own handling, and the event still goes on to
        // the base filter.
        TreeView1_MouseDown(mouse->button(), mouse->position().toPoint());
    }
    return PickerWindow::eventFilter(watched, event);
}
