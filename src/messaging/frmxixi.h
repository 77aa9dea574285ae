#pragma once
#include "gateways/messagegateway.h"
#include "platform/formbase.h"

#include <memory>

class QLabel;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class SplitPane;

// The message history "消息查询", a child window: the firms the member has
// exchanged messages with, the messages with the firm picked (newest first)
// and the full text of the message picked. Its load also loads frmPeer.
class frmXIXI : public FormBase {
    Q_OBJECT
public:
    frmXIXI();
    ~frmXIXI() override;
    bool isMdiChild() const override { return true; }
    void Form_Load() override;
    QSize sizeHint() const override;

    QToolBar *Toolbar1;
    QLabel *Image1;
    QTreeWidget *ListView1 = nullptr; // contacts, tag (Qt::UserRole) = partner id
    QTreeWidget *ListView2 = nullptr; // messages, key (Qt::UserRole) = "id ID"
    QPlainTextEdit *Text1;
    QStatusBar *StatusBar1;
    SplitPane *Panes; // Splitter and Splittes

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void SetupColumns();
    void FitColumns(QTreeWidget *list);
    void LoadContacts();
    void LoadMessages(qint32 partnerId);
    void ShowMessage(qint32 rowId);
    void ListView1_ItemClick(QTreeWidgetItem *item);
    void ListView2_ItemClick(QTreeWidgetItem *item);
    void Toolbar1_ButtonClick(const QString &key);
    void Image1_Click();

    QList<MessageGateway::Stored> messages_; // of the partner clicked last
};
