#pragma once
#include "gateways/orderquerygateway.h"
#include "platform/formbase.h"
#include "ui/partnerwindows.h"

#include <QString>
#include <QStringList>

class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class SplitPane;

// What sets one order query window apart from its siblings: which orders it
// lists, which side of them the member is on, who its partners are and
// which order window its rows open.
struct OrderQueryConfig {
    QString name;    // window class name
    QString caption; // window title
    OrderQueryGateway::Kind kind = OrderQueryGateway::Kind::Purchase;
    QString rowIcon;
    QString partnerCaption; // third column header and the partner label
    QString partnerIcon;    // empty: the first image
    bool partnerButtonChecks = false;
    QString orderWindow;
    QString listItem;   // "查看订单列表"
    QString detailItem; // "查看订单明细"
    bool newOrderItem = false;
    bool peerItem = true;
    bool handoverOnRelease = false; // the release selects the order again
};

// The member's orders of one kind on the portal: a search panel with a date
// range and a partner filter, the list of the member's partners and the list
// of matching orders, newest first. A row opens its order window, lists all
// orders with its partner or writes the partner a message.
class FrmQueryOrders : public FormBase {
    Q_OBJECT
public:
    explicit FrmQueryOrders(const OrderQueryConfig &config);
    static OrderQueryConfig purchaseConfig();
    static OrderQueryConfig salesConfig();
    static OrderQueryConfig consumerConfig();

    bool isMdiChild() const override { return true; }
    QSize sizeHint() const override;
    void Form_Load() override;

    void SetupOrderColumns();
    void fitColumns();
    // Fills the order list with what a query read; false when the read
    // failed or a repeated order ended it.
    bool LoadOrderList(
        const Gateway::Result<OrderQueryGateway::Rows<OrderQueryGateway::OrderRow>> &orders);
    bool LoadPartnerList();

    void Command1_Click();
    void Command2_Click();
    void txtFields_Change();
    void ListView1_MouseDown(const QPoint &pos);
    void ListView2_MouseDown(const QPoint &pos);
    void ListView_MouseUp(QTreeWidget *list, Qt::MouseButton button, const QPoint &globalPos);
    void ListView1_DblClick();
    void ListView2_DblClick();
    void mnuGOHU_JH_Click();
    void mnuList_Click();
    void mnuDetail_Click();
    void mnuPeer_Click();
    void Toolbar1_ButtonClick(QAction *button);

    QToolBar *Toolbar1;
    QStatusBar *StatusBar1;
    QTabWidget *SSTab1;
    QPushButton *Command1;
    QLabel *Label1;
    QDateEdit *DTPickerFrom;
    QLabel *Label7;
    QDateEdit *DTPickerTo;
    QLabel *Label12;
    QLineEdit *txtFields;
    QToolButton *Command2;
    QTreeWidget *ListView2;
    QTreeWidget *ListView1;
    QMenu *mnuGetx;
    QAction *mnuGOHU_JH = nullptr;
    QAction *mnuList;
    QAction *mnuDetail;
    QAction *mnuPeer;
    SplitPane *splitPane() const { return split_; }
    // The order the last press on the order list selected (0: none or no id).
    qint64 selectedOrderId() const { return selectedOrder_; }
    // The partner of the order or partner row pressed last: the one whose
    // orders "查看订单列表" lists, whom "发送消息" writes to and who supplies
    // a new order.
    const PartnerFirm &selectedPartner() const { return selectedPartner_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *menuItem(const QString &name, const QString &caption);
    void placeLeftPane(int left, int top, int width, int height);
    void selectOrder(const QTreeWidgetItem *row);
    void clearList(QTreeWidget *list);

    const OrderQueryConfig config_;
    SplitPane *split_;
    QTreeWidgetItem *PressedItem = nullptr;
    QTreeWidget *pressedList_ = nullptr;
    qint64 selectedOrder_ = 0;
    PartnerFirm orderPartner_; // the partner of selectedOrder_
    PartnerFirm selectedPartner_;
};
