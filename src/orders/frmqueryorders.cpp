/*
 * Builds one order query window from an OrderQueryConfig and drives its two lists. The search
 * panel's dates and partner box feed OrderQueryGateway::search into the order list (ListView1),
 * and the partner button fills the partner list (ListView2). Mouse presses, releases and double
 * clicks on either list reach eventFilter through the list viewports. They record PressedItem and
 * pressedList_ and update the selected order and partner that the context menu's actions then use.
 * Each list must be emptied through clearList, so that PressedItem never points at a deleted row.
 */
#include "orders/frmqueryorders.h"

#include "base/session.h"
#include "gateways/portalid.h"
#include "net/ras.h"
#include "orders/orderwindow.h"
#include "platform/forms.h"
#include "platform/twips.h"
#include "ui/exittoolbar.h"
#include "ui/imagelist.h"
#include "ui/keyedlist.h"
#include "ui/reportlist.h"
#include "ui/splitpane.h"
#include "ui/tag.h"

#include <QAction>
#include <QDateEdit>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <limits>

namespace {
// A label at least as large as its text needs: a translated or differently
// sized font never clips it.
void fitLabel(QLabel *label) {
    const QSize need = label->sizeHint();
    label->resize(std::max(label->width(), need.width()), std::max(label->height(), need.height()));
}

// Every cell's full text as its tool tip: a cell cut by its column shows whole.
void setToolTips(QTreeWidgetItem *row) {
    for (int c = 0; c < row->columnCount(); ++c)
        row->setToolTip(c, row->text(c));
}

// The filter sits on the viewport, not on the tree: a tree widget's mouse events and resizes of
// its item area arrive at the viewport, and eventFilter compares against list->viewport().
QTreeWidget *makeList(QWidget *parent, QWidget *filterOwner, const QString &name) {
    QTreeWidget *list = ReportList::create(parent, name);
    list->viewport()->installEventFilter(filterOwner);
    return list;
}
} // namespace

// The base of the three configs: newOrderItem adds "添加新订单" to the menu, and partnerButtonChecks
// makes the partner button check the connection before reading.
OrderQueryConfig FrmQueryOrders::purchaseConfig() {
    OrderQueryConfig c;
    c.name = QStringLiteral("FrmQueryGH_JH");
    c.caption = QStringLiteral("商品进货订单");
    c.kind = OrderQueryGateway::Kind::Purchase;
    c.rowIcon = QStringLiteral("Gohu");
    c.partnerCaption = QStringLiteral("供商");
    c.partnerIcon = QStringLiteral("Qyxx");
    c.partnerButtonChecks = true;
    c.orderWindow = QStringLiteral("FrmGOHU_JH");
    c.listItem = QStringLiteral("mnuListGOHU");
    c.detailItem = QStringLiteral("mnuDetailGOHU");
    c.newOrderItem = true;
    return c;
}

OrderQueryConfig FrmQueryOrders::salesConfig() {
    // Starts from the purchase config, so rowIcon, listItem, detailItem and peerItem stay those of
    // purchase orders.
    OrderQueryConfig c = purchaseConfig();
    c.name = QStringLiteral("FrmQueryGH_XS");
    c.caption = QStringLiteral("商品销售订单");
    c.kind = OrderQueryGateway::Kind::Sales;
    c.partnerCaption = QStringLiteral("客户");
    c.partnerIcon = QStringLiteral("Xixi");
    c.partnerButtonChecks = false;
    c.orderWindow = QStringLiteral("FrmGOHU_XS");
    c.newOrderItem = false;
    // With this set, a release on an order row calls selectOrder once more after the press already
    // did.
    c.handoverOnRelease = true;
    return c;
}

OrderQueryConfig FrmQueryOrders::consumerConfig() {
    // Starts from the sales config, so the caption, the "客户" partner caption and handoverOnRelease
    // carry over; the cleared partnerIcon makes LoadPartnerList fall back to image 1.
    OrderQueryConfig c = salesConfig();
    c.name = QStringLiteral("FrmQueryDH_XS");
    c.kind = OrderQueryGateway::Kind::Consumer;
    c.rowIcon = QStringLiteral("Dihu");
    c.partnerIcon.clear();
    c.orderWindow = QStringLiteral("FrmDIHU_XS");
    c.listItem = QStringLiteral("mnuListDIHU");
    c.detailItem = QStringLiteral("mnuDetailDIHU");
    // Hides "发送消息" together with the separator that follows it.
    c.peerItem = false;
    return c;
}

FrmQueryOrders::FrmQueryOrders(const OrderQueryConfig &config) : config_(config) {
    setObjectName(config_.name);
    setWindowTitle(config_.caption);

    Toolbar1 = ExitToolbar::create(this);
    connect(Toolbar1, &QToolBar::actionTriggered, this, &FrmQueryOrders::Toolbar1_ButtonClick);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SSTab1_0"));
    SSTab1->addTab(page, QStringLiteral("订单"));

    Command1 = new QPushButton(QStringLiteral("搜索"), page);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(Twips::rect(720, 435, 1035, 345));
    connect(Command1, &QPushButton::clicked, this, &FrmQueryOrders::Command1_Click);
    Label1 = new QLabel(QStringLiteral("订单日期>="), page);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(Twips::rect(60, 840, 990, 195));
    DTPickerFrom = new QDateEdit(page);
    DTPickerFrom->setObjectName(QStringLiteral("DTPickerFrom"));
    DTPickerFrom->setCalendarPopup(true);
    DTPickerFrom->setGeometry(Twips::rect(30, 1035, 1905, 330));
    Label7 = new QLabel(QStringLiteral("订单日期<="), page);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(Twips::rect(60, 1410, 900, 285));
    DTPickerTo = new QDateEdit(page);
    DTPickerTo->setObjectName(QStringLiteral("DTPickerTo"));
    DTPickerTo->setCalendarPopup(true);
    DTPickerTo->setGeometry(Twips::rect(30, 1620, 1905, 330));
    Label12 = new QLabel(config_.partnerCaption, page);
    Label12->setObjectName(QStringLiteral("Label12"));
    Label12->setGeometry(Twips::rect(60, 2010, 900, 285));
    txtFields = new QLineEdit(page);
    txtFields->setObjectName(QStringLiteral("txtFields"));
    txtFields->setGeometry(Twips::rect(30, 2220, 1905, 330));
    // A partner key of "0" means the box holds typed text rather than a partner picked from the
    // list; txtFields_Change writes it back on every edit.
    Tag::set(txtFields, QStringLiteral("0"));
    connect(txtFields, &QLineEdit::textChanged, this, &FrmQueryOrders::txtFields_Change);
    // The designed glyph button of a symbol font: a down-arrow button, as on
    // the other windows (that font is not on Linux).
    Command2 = new QToolButton(page);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setArrowType(Qt::DownArrow);
    Command2->setGeometry(Twips::rect(1620, 2250, 300, 285));
    connect(Command2, &QToolButton::clicked, this, &FrmQueryOrders::Command2_Click);
    // Fitted after their texts are set, since sizeHint follows the text.
    for (QLabel *label : {Label1, Label7, Label12})
        fitLabel(label);
    // The partner list lives on the tab page; the order list sits directly on the window, as the
    // split pane's other side.
    ListView2 = makeList(page, this, QStringLiteral("ListView2"));
    ListView2->setGeometry(Twips::rect(30, 2685, 1905, 2850));

    ListView1 = makeList(this, this, QStringLiteral("ListView1"));

    mnuGetx = new QMenu(this);
    mnuGetx->setObjectName(QStringLiteral("mnuGetx"));
    // When left out, mnuGOHU_JH stays nullptr, which ListView_MouseUp checks before enabling it.
    if (config_.newOrderItem) {
        mnuGOHU_JH = menuItem(QStringLiteral("mnuGOHU_JH"), QStringLiteral("添加新订单"));
        connect(mnuGOHU_JH, &QAction::triggered, this, &FrmQueryOrders::mnuGOHU_JH_Click);
        mnuGetx->addSeparator();
    }
    // Actions join mnuGetx in the order menuItem is called, so the order of these calls is the
    // menu's order.
    mnuList = menuItem(config_.listItem, QStringLiteral("查看订单列表"));
    connect(mnuList, &QAction::triggered, this, &FrmQueryOrders::mnuList_Click);
    mnuGetx->addSeparator();
    mnuDetail = menuItem(config_.detailItem, QStringLiteral("查看订单明细"));
    connect(mnuDetail, &QAction::triggered, this, &FrmQueryOrders::mnuDetail_Click);
    mnuGetx->addSeparator();
    mnuPeer = menuItem(QStringLiteral("mnuPeer"), QStringLiteral("发送消息"));
    connect(mnuPeer, &QAction::triggered, this, &FrmQueryOrders::mnuPeer_Click);
    mnuPeer->setVisible(config_.peerItem);
    mnuGetx->addSeparator()->setVisible(config_.peerItem);

    // The left placer receives the left pane's box in twips, which placeLeftPane converts with
    // Twips::rect.
    split_ = new SplitPane(this, {Toolbar1, StatusBar1, SSTab1, ListView1, nullptr}, 2130);
    split_->setLeftPlacer([this](int l, int t, int w, int h) { placeLeftPane(l, t, w, h); });
    resize(sizeHint());
}

QSize FrmQueryOrders::sizeHint() const {
    return {Twips::toPx(9570), Twips::toPx(6885)};
}

QAction *FrmQueryOrders::menuItem(const QString &name, const QString &caption) {
    QAction *action = mnuGetx->addAction(caption);
    action->setObjectName(name);
    return action;
}

// The tab panel keeps its width through every layout but a bar drag; the
// boxes and the partner list inside it follow that width, the list reaches
// down to the panel's foot and the partner button stays at the box's end.
void FrmQueryOrders::placeLeftPane(int left, int top, int width, int height) {
    // Skips layout while the split pane reports a negative size.
    if (width < 0 || height < 0) return;
    // All resized widgets are on page 0; it is made current while they are placed, and the earlier
    // tab is restored at the end.
    const int current = SSTab1->currentIndex();
    SSTab1->setCurrentIndex(0);
    SSTab1->setGeometry(Twips::rect(left, top, width, height));
    // The boxes keep a 100-twip margin, clamped at 0: a 2130-twip pane gives boxes 2030 twips
    // wide.
    const int inner = std::max(0, width - 100);
    for (QWidget *w : {static_cast<QWidget *>(DTPickerFrom), static_cast<QWidget *>(DTPickerTo),
                       static_cast<QWidget *>(txtFields), static_cast<QWidget *>(ListView2)})
        w->resize(Twips::toPx(inner), w->height());
    // The list reaches down to the foot of the panel's page.
    ListView2->resize(ListView2->width(),
                      std::max(0, ListView2->parentWidget()->height() - ListView2->y()));
    // Keeps the designed offset of the button, 285 twips before the box width (1905 and 1620 at
    // design size): with inner 2030 the button moves to 1745.
    Command2->move(Twips::toPx(inner - 285), Command2->y());
    SSTab1->setCurrentIndex(current);
}

// Column 3 holds the partner id and stays hidden; selectOrder reads it from there.
void FrmQueryOrders::SetupOrderColumns() {
    ListView1->setHeaderLabels(
        {QStringLiteral("订单号"), QStringLiteral("日期"), config_.partnerCaption, QString()});
    ListView1->setColumnHidden(3, true);
    ListView2->setHeaderLabels({QString()});
    fitColumns();
}

// The columns share the list's visible width, so that no list needs to be
// scrolled sideways: the date takes what its widest text needs, the order
// number two fifths of the rest and the partner the remainder. Texts cut by
// a column show whole in their tool tips.
void FrmQueryOrders::fitColumns() {
    // Worked numbers: width 600 with a date hint of 90 gives date 90, number (510*2)/5 = 204 and
    // partner 306. A hint of 250 is capped at 200, giving number 160 and partner 240.
    const int width = ListView1->viewport()->width();
    const auto *view = static_cast<const QAbstractItemView *>(ListView1);
    const int date = std::min(
        width / 3, std::max(ListView1->header()->sectionSizeHint(1), view->sizeHintForColumn(1)));
    const int number = (width - date) * 2 / 5;
    ListView1->setColumnWidth(0, number);
    ListView1->setColumnWidth(1, date);
    ListView1->setColumnWidth(2, std::max(0, width - date - number));
    // The partner list's single column fills its viewport.
    ListView2->setColumnWidth(0, ListView2->viewport()->width());
}

// Both dates start at today, so a first search covers today only. The split pane lays out before
// the columns are fitted, so the viewport widths used are the laid-out ones.
void FrmQueryOrders::Form_Load() {
    const QDate today = QDate::currentDate();
    DTPickerFrom->setDate(today);
    DTPickerTo->setDate(today);
    split_->Form_Resize();
    SetupOrderColumns();
    showModeless();
}

// Clearing deletes the items, so a pressed row in this list is forgotten first; a pressed row in
// the other list stays.
void FrmQueryOrders::clearList(QTreeWidget *list) {
    if (pressedList_ == list) {
        PressedItem = nullptr;
        pressedList_ = nullptr;
    }
    list->clear();
}

// Without a connection nothing is read and the list keeps its rows.
void FrmQueryOrders::Command1_Click() {
    if (!CheckConnection()) return;
    const QDate from = DTPickerFrom->date();
    const QDate to = DTPickerTo->date();
    // Both the key ("0" after typing) and the text go to the search, which decides between them.
    const QString partnerKey = Tag::of(txtFields);
    const QString partnerText = txtFields->text();
    clearList(ListView1);
    // LoadOrderList restores the cursor.
    setCursor(Qt::WaitCursor);
    const auto orders = OrderQueryGateway::search(config_.kind, session().OwnFirmId, from, to,
                                                  partnerKey, partnerText);
    LoadOrderList(orders);
}

void FrmQueryOrders::Command2_Click() {
    // Only configs with partnerButtonChecks check the connection; the others read the partner list
    // at once.
    if (config_.partnerButtonChecks && !CheckConnection()) return;
    clearList(ListView2);
    LoadPartnerList();
}

// Every text change, including a setText from code, resets the key.
void FrmQueryOrders::txtFields_Change() {
    Tag::set(txtFields, QStringLiteral("0"));
}

// The rows are keyed by their order: the read already ended at a repeated one.
bool FrmQueryOrders::LoadOrderList(
    const Gateway::Result<OrderQueryGateway::Rows<OrderQueryGateway::OrderRow>> &orders) {
    // The caller set the wait cursor before the read.
    unsetCursor();
    if (orders) {
        const QIcon icon = ImageList2::icon(config_.rowIcon);
        for (const OrderQueryGateway::OrderRow &order : orders->rows) {
            // A null row stops the fill; the rows added before it stay.
            QTreeWidgetItem *row = KeyedList::addRow(ListView1, order.key, order.number);
            if (!row) break;
            row->setIcon(0, icon);
            row->setText(1, order.date);
            row->setText(2, order.partner);
            row->setText(3, order.partnerId);
            // The box only shows the flag.
            row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
            row->setCheckState(0, order.flag ? Qt::Checked : Qt::Unchecked);
            setToolTips(row);
        }
    }
    fitColumns();
    // False when the read failed or the answer was not complete; the columns are refitted in
    // either case.
    return orders && orders->complete;
}

bool FrmQueryOrders::LoadPartnerList() {
    setCursor(Qt::WaitCursor);
    const auto partners = OrderQueryGateway::partners(config_.kind, session().OwnFirmId);
    unsetCursor();
    // On a failed read the list stays empty, as Command2_Click cleared it.
    if (!partners) return false;
    const QIcon icon =
        config_.partnerIcon.isEmpty() ? ImageList2::icon(1) : ImageList2::icon(config_.partnerIcon);
    for (const OrderQueryGateway::PartnerRow &partner : partners->rows) {
        QTreeWidgetItem *row = KeyedList::addRow(ListView2, partner.key, partner.name);
        if (!row) break;
        row->setIcon(0, icon);
        setToolTips(row);
    }
    return partners->complete;
}

// The pressed order is the one "查看订单明细" opens; its partner is the one
// the partner's list and a new order take.
void FrmQueryOrders::selectOrder(const QTreeWidgetItem *row) {
    // The row's key gives the order id, and the hidden column 3 with column 2 give its partner.
    // That partner also becomes the selected one, so the menu's list, message and new-order
    // actions follow the pressed order.
    selectedOrder_ = PortalId::leading32(KeyedList::key(row));
    orderPartner_ = {PortalId::leading32(row->text(3)), row->text(2)};
    selectedPartner_ = orderPartner_;
}

void FrmQueryOrders::ListView1_MouseDown(const QPoint &pos) {
    // A press outside any row clears PressedItem and pressedList_, so the following release and
    // double click do nothing.
    PressedItem = ListView1->itemAt(pos);
    pressedList_ = PressedItem ? ListView1 : nullptr;
    if (PressedItem) selectOrder(PressedItem);
}

void FrmQueryOrders::ListView2_MouseDown(const QPoint &pos) {
    PressedItem = ListView2->itemAt(pos);
    pressedList_ = PressedItem ? ListView2 : nullptr;
    if (!PressedItem) return;
    // A partner row changes only the selected partner; selectedOrder_ and orderPartner_ keep the
    // last order, so "查看订单明细" still opens it.
    selectedPartner_ = {PortalId::leading32(KeyedList::key(PressedItem)), PressedItem->text(0)};
}

void FrmQueryOrders::ListView_MouseUp(QTreeWidget *list, Qt::MouseButton button,
                                      const QPoint &globalPos) {
    // Acts only on a release over the list that took the press.
    if (!PressedItem || pressedList_ != list) return;
    if (list == ListView1 && config_.handoverOnRelease) selectOrder(PressedItem);
    // A left release on a partner row copies that partner into the search box.
    if (list == ListView2 && button == Qt::LeftButton) {
        // The text first: its change resets the tag, the key written after stays.
        txtFields->setText(PressedItem->text(0));
        Tag::set(txtFields, KeyedList::key(PressedItem));
    }
    // The box is filled before this check, so a pick works without a connection; only the menu
    // needs one.
    if (!CheckConnection()) return;
    if (button != Qt::RightButton) return;
    if (mnuGOHU_JH) mnuGOHU_JH->setEnabled(true);
    // "查看订单列表" is enabled only for a partner row and "查看订单明细" only for an order row.
    mnuList->setEnabled(list == ListView2);
    mnuDetail->setEnabled(list == ListView1);
    mnuGetx->popup(globalPos);
}

void FrmQueryOrders::ListView1_DblClick() {
    // The press before a double click has already set PressedItem, so the double click opens the
    // row it landed on.
    if (PressedItem && pressedList_ == ListView1) mnuDetail_Click();
}

void FrmQueryOrders::ListView2_DblClick() {
    if (PressedItem && pressedList_ == ListView2) mnuList_Click();
}

void FrmQueryOrders::mnuGOHU_JH_Click() {
    OrderWindow::showNewPurchaseOrder(selectedPartner_);
}

void FrmQueryOrders::mnuList_Click() {
    // A double click on a partner row reaches here without the connection check that comes before
    // the menu.
    clearList(ListView1);
    setCursor(Qt::WaitCursor);
    const auto orders =
        OrderQueryGateway::withPartner(config_.kind, session().OwnFirmId, selectedPartner_.id);
    LoadOrderList(orders);
}

void FrmQueryOrders::mnuDetail_Click() {
    // Opens the window named in the config with the last pressed order and that order's partner.
    OrderWindow::open(config_.orderWindow, selectedOrder_, orderPartner_);
}

void FrmQueryOrders::mnuPeer_Click() {
    PartnerWindows::showMessageWindow(selectedPartner_.id);
}

void FrmQueryOrders::Toolbar1_ButtonClick(QAction *button) {
    // The check runs before any button; of the buttons, only "Exit" is acted on.
    if (!CheckConnection()) return;
    if (button->objectName() == u"Exit") unloadMe();
}

// Each event is matched to the list whose viewport sent it. It is always passed on to
// FormBase::eventFilter afterwards, so the tree still receives it.
bool FrmQueryOrders::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    for (QTreeWidget *list : {ListView1, ListView2}) {
        if (watched != list->viewport()) continue;
        if (type == QEvent::Resize) fitColumns();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (type == QEvent::MouseButtonPress) {
                if (list == ListView1)
                    ListView1_MouseDown(mouse->position().toPoint());
                else
                    ListView2_MouseDown(mouse->position().toPoint());
            } else {
                // The global position is where the context menu pops up.
                ListView_MouseUp(list, mouse->button(), mouse->globalPosition().toPoint());
            }
        } else if (type == QEvent::MouseButtonDblClick) {
            if (list == ListView1)
                ListView1_DblClick();
            else
                ListView2_DblClick();
        }
    }
    return FormBase::eventFilter(watched, event);
}
