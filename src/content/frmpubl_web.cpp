/*
 * Drives the forum manager's tree: a root node with boards under it, and posts and replies fetched
 * when a board or post is clicked. Each node's tag selects the rights setRights grants, and
 * UpdateToolbar turns those rights into enabled buttons; Add also requires member level 2. Add
 * inserts an unsaved board under CurrentNode. Update saves the selected own board and re-keys it
 * with the id the portal returns. Delete removes a confirmed post, then clears the selection and
 * all rights.
 */
#include "content/frmpubl_web.h"

#include "base/session.h"
#include "content/contentparts.h"
#include "content/itemevents.h"
#include "content/keyeditems.h"
#include "gateways/forumgateway.h"
#include "gateways/portaltext.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "ui/splitpane.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

namespace {
// Tag values kept on nodes: the root, an own board, a portal-wide board and a post.
const QString Bume = QStringLiteral("bume");
const QString Forum = QStringLiteral("forum");
const QString Glob = QStringLiteral("glob");
const QString Publish = QStringLiteral("publish");
} // namespace

frmPUBL_WEB::frmPUBL_WEB() {
    setWindowTitle(QStringLiteral("论坛管理"));
    Toolbar1 = ContentParts::toolbar(this,
                                     {{QStringLiteral("增加"), QStringLiteral("Add"), "Add"},
                                      {QStringLiteral("删除"), QStringLiteral("Delete"), "Save"},
                                      {QStringLiteral("保存"), QStringLiteral("Update"), "Save"},
                                      {QStringLiteral("退出"), QStringLiteral("Exit"), "Exit"}},
                                     [this](const QString &key) { Toolbar1_ButtonClick(key); });
    StatusBar1 = ContentParts::statusBar(this);
    TreeView1 = ContentParts::treeView(this);
    txtFields_0 = new QPlainTextEdit(this);
    txtFields_0->setObjectName(QStringLiteral("txtFields_0"));
    txtFields_0->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Check boxes change only what a save sends: no handler of their own.
    events_ = new ItemEvents(
        TreeView1, [this](QTreeWidgetItem *n) { TreeView1_NodeClick(n); }, nullptr);
    split = new SplitPane(this, {Toolbar1, StatusBar1, TreeView1, txtFields_0}, 3000);
    resize(640, 440);
}

void frmPUBL_WEB::Form_Load() {
    // The member's own records: another member's login closes the window.
    Forms::markMemberCache(objectName());
    // All rights start off, so only Exit is enabled until a node is clicked.
    CanAdd = CanUpdate = CanDelete = false;
    UpdateToolbar();
    TreeView1->setRootIsDecorated(true);
    QTreeWidgetItem *root = KeyedItems::add(TreeView1, nullptr,
                                            {QStringLiteral("0 ID"), QStringLiteral("论坛"),
                                             QStringLiteral("Bume"), Bume, true, false, true});
    LoadBoards(root);
    root->setExpanded(true);
    showModeless();
}

bool frmPUBL_WEB::LoadBoards(QTreeWidgetItem *parent) {
    // Boards with the own flag become Forum nodes whose posts can be opened; the others become
    // Glob nodes, which grant no rights.
    return ForumGateway::boards([&](const ForumGateway::Board &board) {
               QTreeWidgetItem *node =
                   KeyedItems::add(TreeView1, parent,
                                   {board.id + QStringLiteral(" FID"), board.name,
                                    board.own ? QStringLiteral("Forum") : QStringLiteral("Glob"),
                                    board.own ? Forum : Glob, true, false, true});
               // A refused key ends the read; boards added before it stay.
               if (!node) return false;
               node->setExpanded(true);
               return true;
           })
        .ok();
}

bool frmPUBL_WEB::LoadPosts(QTreeWidgetItem *parent, qint64 parentId) {
    // The flag is true only when parent is a board node and false when it is a post whose replies
    // are read.
    return ForumGateway::posts(parentId, KeyedItems::tag(parent) == Forum,
                               [&](const ForumGateway::Post &post) {
                                   QTreeWidgetItem *node = KeyedItems::add(
                                       TreeView1, parent,
                                       {post.id + QStringLiteral(" PID"), post.content,
                                        QStringLiteral("Publish"), Publish, true, false, true});
                                   if (!node) return false;
                                   node->setExpanded(true);
                                   return true;
                               })
        .ok();
}

bool frmPUBL_WEB::ShowPost(qint64 id) {
    return ContentParts::showText(txtFields_0, ForumGateway::postText(id));
}

// For example, a post clicked after its replies were loaded has childCount above zero, so Delete
// stays off.
void frmPUBL_WEB::setRights(QTreeWidgetItem *node) {
    const QString tag = KeyedItems::tag(node);
    if (tag == Bume) {
        CanAdd = true;
        CanUpdate = CanDelete = false;
    } else if (tag == Forum) {
        CanAdd = CanDelete = false;
        CanUpdate = true;
    } else if (tag == Glob) {
        CanAdd = CanUpdate = CanDelete = false;
    } else if (tag == Publish) {
        CanAdd = CanUpdate = false;
        CanDelete = node->childCount() == 0;
    }
}

void frmPUBL_WEB::TreeView1_NodeClick(QTreeWidgetItem *node) {
    const QString tag = KeyedItems::tag(node);
    setRights(node); // for a post, Delete is decided before its replies are fetched
    if (tag == Forum) {
        // A node is read only while it has no children, so a board with no posts is queried again
        // on every click.
        if (node->childCount() == 0) LoadPosts(node, KeyedItems::id(node));
    } else if (tag == Publish) {
        if (node->childCount() == 0) LoadPosts(node, KeyedItems::id(node));
        ShowPost(KeyedItems::id(node));
    }
    // CurrentNode is where Add inserts; Update and Delete act on the tree's current item instead.
    CurrentNode = node;
    UpdateToolbar();
}

void frmPUBL_WEB::UpdateToolbar() {
    // The keys looked up here must match those given to the toolbar in the constructor.
    ContentParts::button(Toolbar1, QStringLiteral("Add"))
        ->setEnabled(CanAdd && session().MemberLevel == 2);
    ContentParts::button(Toolbar1, QStringLiteral("Update"))->setEnabled(CanUpdate);
    ContentParts::button(Toolbar1, QStringLiteral("Delete"))->setEnabled(CanDelete);
}

void frmPUBL_WEB::Toolbar1_ButtonClick(const QString &key) {
    if (key == u"Add") {
        if (!CurrentNode) return;
        // The new board has an empty key and the Forum tag, so SaveBoard accepts it and its key
        // comes from the portal's answer.
        added_ = KeyedItems::add(TreeView1, CurrentNode,
                                 {QString(), QStringLiteral("新添论坛"), QStringLiteral("Glob"),
                                  Forum, true, false, true});
        CurrentNode->setExpanded(true);
        TreeView1->setCurrentItem(added_);
        // Rights are not recomputed from the new node; Update is enabled directly so the board can
        // be saved.
        CanUpdate = true;
        UpdateToolbar();
    } else if (key == u"Update") {
        const Gateway::Status saved = SaveBoard();
        // An unsendable value gets a message naming the board-name field with the gateway's
        // detail; any other result shows plain success or failure.
        if (saved.failure() == Gateway::Failure::Unsendable)
            StatusBar1->showMessage(
                PortalText::message(QStringLiteral("论坛名称"), saved.detail()));
        else
            StatusBar1->showMessage(saved ? QStringLiteral("保存成功！！！")
                                          : QStringLiteral("保存失败！！！"));
    } else if (key == u"Delete") {
        // A post is deleted only after the member confirmed it.
        if (KeyedItems::tag(TreeView1->currentItem()) == Publish &&
            MsgBox::show(QStringLiteral("确定要删除吗？"), QMessageBox::Yes | QMessageBox::No) !=
                QMessageBox::Yes)
            return;
        // Nodes other than posts reach DeletePost without the question and are refused there.
        StatusBar1->showMessage(DeletePost() ? QStringLiteral("删除成功！！！")
                                             : QStringLiteral("删除失败！！！"));
    } else if (key == u"Exit") {
        unloadMe();
    }
}

Gateway::Status frmPUBL_WEB::SaveBoard() {
    // Uses the current item, which Add set to the new node.
    QTreeWidgetItem *s = TreeView1->currentItem();
    // Only the member's own boards are stored: the node saved decides, not
    // the node clicked last.
    if (!s || KeyedItems::tag(s) != Forum)
        return Gateway::Status::failed(Gateway::Failure::Invalid);
    return ForumGateway::saveBoard(
        KeyedItems::id(s), s->text(0), KeyedItems::checked(s), [&](const QString &id) {
            return KeyedItems::setKey(TreeView1, s, id + QStringLiteral(" ID"));
        });
}

bool frmPUBL_WEB::DeletePost() {
    QTreeWidgetItem *s = TreeView1->currentItem();
    // Only a post is ever sent to the delete page.
    if (!s || KeyedItems::tag(s) != Publish) return false;
    // A delete the portal did not confirm keeps the node.
    if (!ForumGateway::deletePost(KeyedItems::id(s))) return false;
    // Nothing stays selected: the pane no longer shows the deleted post, and
    // no right is in force until the member clicks the next node, so a
    // second press cannot reach the parent.
    TreeView1->setCurrentItem(nullptr);
    TreeView1->clearSelection();
    // Deleting the item removes it from the tree together with any replies loaded under it.
    delete s;
    // CurrentNode is cleared as well, since it may point at the deleted item.
    CurrentNode = nullptr;
    txtFields_0->clear();
    CanAdd = CanUpdate = CanDelete = false;
    UpdateToolbar();
    return true;
}
