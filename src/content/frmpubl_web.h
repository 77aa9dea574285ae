#pragma once
#include "gateways/result.h"
#include "platform/formbase.h"

class ItemEvents;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class SplitPane;

// The forum manager "论坛管理": the member's own and the portal-wide boards,
// below each own board its posts and below each post its replies; the post
// clicked last on the right. A VIP member adds boards; own boards are saved
// with their name and published flag; posts are deleted.
class frmPUBL_WEB : public FormBase {
    Q_OBJECT
public:
    frmPUBL_WEB();
    void Form_Load() override;

    QToolBar *Toolbar1;
    QStatusBar *StatusBar1;
    QTreeWidget *TreeView1;
    QPlainTextEdit *txtFields_0;
    SplitPane *split;

    void TreeView1_NodeClick(QTreeWidgetItem *node);
    void Toolbar1_ButtonClick(const QString &key);

    bool canAdd() const { return CanAdd; }
    bool canUpdate() const { return CanUpdate; }
    bool canDelete() const { return CanDelete; }
    QTreeWidgetItem *currentNode() const { return CurrentNode; }

private:
    bool LoadBoards(QTreeWidgetItem *parent);
    bool LoadPosts(QTreeWidgetItem *parent, qint64 parentId);
    bool ShowPost(qint64 id);
    void UpdateToolbar();
    Gateway::Status SaveBoard();
    bool DeletePost();
    // The rights a node's Tag gives (a Tag not listed leaves them).
    void setRights(QTreeWidgetItem *node);

    ItemEvents *events_ = nullptr;
    bool CanAdd = false;
    bool CanUpdate = false;
    bool CanDelete = false;
    QTreeWidgetItem *CurrentNode = nullptr;
    QTreeWidgetItem *added_ = nullptr; // the node added last by Add
};
