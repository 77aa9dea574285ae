#pragma once
#include "gateways/newsgateway.h"
#include "platform/formbase.h"

class ItemEvents;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class SplitPane;

// What tells the news editor from the document editor.
struct TreeEditorConfig {
    NewsGateway::Family family;
    QString ownTag;           // the Tag of the firm's own entries
    QString caption;          // window caption
    QString rootText;         // text of the root node
    bool rootChecked = false; // the root's check box
    bool canAddAtLoad = false;
    QString newText; // text of a node added by Add

    static TreeEditorConfig news();
    static TreeEditorConfig documents();
};

// The news editor `frmXIWE_WEB` and the document editor `frmDOCU_WEB`: a tree
// of the firm's own and the portal-wide entries, fetched level by level, with
// the body of the entry clicked last on the right. A VIP member adds entries;
// the firm's own entries are saved with their title, parent, published flag
// and body.
class FrmTreeEditor : public FormBase {
    Q_OBJECT
public:
    explicit FrmTreeEditor(TreeEditorConfig config);
    void Form_Load() override;

    QToolBar *Toolbar1;
    QStatusBar *StatusBar1;
    QTreeWidget *TreeView1;
    QPlainTextEdit *txtFields_0;
    SplitPane *split;

    void TreeView1_NodeClick(QTreeWidgetItem *node);
    void TreeView1_NodeCheck(QTreeWidgetItem *node);
    void Toolbar1_ButtonClick(const QString &key);

    bool canAdd() const { return CanAdd; }
    bool canUpdate() const { return CanUpdate; }
    QTreeWidgetItem *currentNode() const { return CurrentNode; }

private:
    bool LoadChildNodes(QTreeWidgetItem *node, qint64 parentId);
    bool LoadBody(qint64 id);
    void UpdateToolbar();
    bool SaveNode();
    bool SaveBody();
    void setRights(const QString &tag);
    QString bodyText() const;
    // What the member is told when the selected node's title or body holds
    // characters the portal cannot keep; empty when both can go.
    QString unsendableText() const;

    TreeEditorConfig config_;
    NewsGateway gateway_;
    ItemEvents *events_ = nullptr;
    bool CanAdd = false;
    bool CanUpdate = false;
    QTreeWidgetItem *CurrentNode = nullptr;
};
