#pragma once
#include "platform/formbase.h"

#include <QHash>
#include <QIcon>

class QAction;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class SplitPane;

// The help browser "系统帮助": the topics of the portal's table HELP as a
// tree, loaded level by level as topics are clicked, and the text of the
// clicked topic beside it. A child of the main window, centred in it.
class frmHELP : public FormBase {
    Q_OBJECT
public:
    frmHELP();
    bool isMdiChild() const override { return true; }
    void Form_Load() override;
    // The designed inner size, which the main window's frame takes.
    QSize sizeHint() const override;

    QToolBar *Toolbar1;
    QTreeWidget *TreeView1;
    QPlainTextEdit *txtFields;
    QStatusBar *StatusBar1;
    SplitPane *splitPane() const { return split_; }

    // Item data of the tree nodes: the key ("id XID") and the tag ("help").
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int TagRole = Qt::UserRole + 1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TreeView1_MouseDown(const QPoint &pos);
    void Toolbar1_ButtonClick(QAction *button);
    bool LoadHelpNodes(QTreeWidgetItem *parent, qint64 parentId);
    bool LoadHelpText(qint64 topicId);
    void placeInMainWindow();

    QHash<QString, QIcon> ImageList1;
    SplitPane *split_;
    QTreeWidgetItem *nodeHit_ = nullptr; // the node last hit by the mouse
};
