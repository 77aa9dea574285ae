#pragma once
// The order window: header panel, line list with in-place editors, totals,
// toolbar and pop-up menu, shared by the purchase, sales and consumer order
// windows. Each of them is this class configured by a small table (which
// side it is, its caption, which header controls the member may change and
// which keys and menu items it has).
#include "gateways/orderarithmetic.h"
#include "gateways/ordergateway.h"
#include "gateways/orderrecords.h"
#include "gateways/result.h"
#include "platform/formbase.h"
#include "ui/partnerwindows.h"

#include <QList>
#include <array>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace OrderForm {
// The controls of the header. The text boxes come first, numbered as their
// object names are ("txtFields_" and the number; there is no 0); the other
// controls' object names follow their captions.
enum HeaderControl {
    NumberBox = 1,     // 订货单号
    SupplierBox,       // 供    商
    CustomerBox,       // 客    户
    OtherCostsBox,     // 其它费用
    OrderDate,         // 订货日期, DTPicker1
    ShipDate,          // 发货日期, DTPicker2
    SupplierConfirmed, // 供商确认, CheckXSHS
    Shipped,           // 已经发货, CheckFH
    CustomerConfirmed, // 客户确认, CheckJHHS
    Received,          // 已收到货, CheckSH
    ShipMethod,        // 发货方式, ComboFHFS
    HeaderControlCount
};
// The size of the array of text boxes, indexed by their numbers.
constexpr int HeaderBoxes = OtherCostsBox + 1;

// The columns of a business order's lines. Each shows one stored line field
// (OrderRecords::LineField): the window's table of columns names it.
enum LineColumn {
    GoodsColumn,        // 商品
    CodeColumn,         // 编号
    QuantityColumn,     // 数量
    PriceColumn,        // 单价
    AmountColumn,       // 金额
    DiscountColumn,     // 折扣
    ReceivableColumn,   // 应收
    PacksColumn,        // 包箱
    LooseColumn,        // 零
    GoodsIdColumn,      // hidden: the goods' portal id
    DiscountNoteColumn, // hidden: what the picker noted on the discount
    PackSizeColumn,     // hidden: pieces per pack
    GoodsNumberColumn,  // hidden: the goods' number
    CategoryColumn,     // hidden: the goods' category
    LineColumnCount
};

// The in-place editors of the lines: TxtInputSL, TxtInputJG, TxtInputZK.
enum LineEditor { QuantityEditor, PriceEditor, DiscountEditor };

// The keys of the tool bar, in the order a window shows them; each key's
// object name is its key string.
enum ToolbarKey {
    PrintKey,   // Print, 打印
    XimuKey,    // Ximu, 目录
    SaveKey,    // Save, 保存
    RefreshKey, // Refresh, 刷新
    CallKey,    // Call, 通知
    ExitKey,    // Exit, 退出
    ToolbarKeyCount
};
} // namespace OrderForm

struct OrderWindowConfig {
    using HeaderControls = QList<OrderForm::HeaderControl>;
    QString name;    // window class name
    QString caption; // window title
    OrderRecords::OrderSide side = OrderRecords::OrderSide::Buyer;
    HeaderControls editable;           // header controls the member may change
    QList<OrderForm::ToolbarKey> keys; // toolbar keys the window has
    // The in-place editors a press on the lines opens.
    QList<OrderForm::LineEditor> lineEditors{OrderForm::QuantityEditor, OrderForm::PriceEditor,
                                             OrderForm::DiscountEditor};
    bool popupMenu = true; // the lines' pop-up menu on a right-button release
    // Header controls open only while neither "已经发货" nor "已收到货" is
    // ticked, and those open only while neither side confirmed the order.
    HeaderControls shippingLocks{OrderForm::OrderDate, OrderForm::NumberBox};
    HeaderControls confirmLocks;
    bool startsNewOrder = true;      // order id 0 opens a new order
    bool refreshClearsDirty = true;  // "刷新" counts the reloaded order as saved
    bool unsavedInStatusBar = false; // "订单未保存" in the status bar, not a message box
    bool orderDateMarksDirty = true;
    // The line columns the totals read: quantity, amount, receivable (a
    // window with columns of its own names them in its own numbering).
    int quantityColumn = OrderForm::QuantityColumn;
    int amountColumn = OrderForm::AmountColumn;
    int receivableColumn = OrderForm::ReceivableColumn;
};

class OrderWindow : public FormBase {
    Q_OBJECT
public:
    // The order a window opens (0: a new one) and the partner firm a new
    // order starts with.
    struct Opening {
        qint64 orderId = 0;
        PartnerFirm partner;
    };
    OrderWindow(const OrderWindowConfig &config, const Opening &opening);

    // Opens order window `window` (FrmGOHU_JH, FrmGOHU_XS, FrmDIHU_XS) on the
    // portal order `orderId` with the partner the opener chose; 0 starts a
    // new order where the window starts one, with that partner as supplier.
    // A window already open keeps the order and partner it has and is
    // brought forward (restored when minimised, into view and activated).
    static FormBase *open(const QString &window, qint64 orderId, const PartnerFirm &partner = {});
    // A new purchase order for supplier, shown without a modal wait; an open
    // purchase order window is only brought forward.
    static FormBase *showNewPurchaseOrder(const PartnerFirm &supplier);
    // The portal order the window was opened on, or stored last; "刷新"
    // reloads it. 0: none.
    qint64 openedOrderId() const { return openId_; }
    // The firm "通知" calls: the partner the opener chose, or the order's
    // supplier once "Ximu" picked its goods.
    const PartnerFirm &partner() const { return partner_; }
    // The goods of the line the last right-click popped the menu up over.
    qint32 menuGoodsId() const { return menuGoodsId_; }

    void Form_Load() override;
    bool Form_QueryUnload() override;
    void Form_Unload() override;
    bool isDirty() const override { return Dirty; }

    // Procedures the keys, menus and loads run.
    virtual void SetupLineColumns();
    virtual bool LoadOrderHeader();
    virtual bool LoadOrderLines();
    QString GoodsIdList() const;
    void RecalcTotals();
    virtual bool SaveOrder();

    // Handlers.
    void Form_Activate();
    void Toolbar1_ButtonClick(OrderForm::ToolbarKey key);
    // The tool bar's key, or none when the window has no such key.
    QAction *toolbarKey(OrderForm::ToolbarKey key) const { return keys_[key]; }
    void ListView1_MouseDown(const QPoint &pos);
    void ListView1_MouseUp(Qt::MouseButton button, const QPoint &pos);
    void mnuXimux_Click();
    void mnuList_Click();
    void mnuImport_Click();

protected:
    // Applies a header row the portal answered: each value on its own (a date
    // that is no date leaves its picker as it was).
    virtual void applyHeaderRow(const OrderGateway::StoredHeader &header);
    // Applies the header values common to every kind of order; returns the id.
    qint64 applyLeadingHeaderCells(const OrderGateway::StoredHeader &header);
    // Uploads the header the window shows, under the wait cursor.
    Gateway::Result<qint64> saveHeader(const OrderRecords::HeaderValues &header) const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

    // The order's own portal id: the order-number box's tag.
    qint64 orderId() const;
    // The other costs as a number; a message and false when they are not.
    bool otherCostsValid();
    // Shows the message of a failed check and puts the focus in its box.
    void refuseEntry(QWidget *box, const QString &message);
    // What a save takes first: the entry of an open line editor (false, with
    // the editor's message, when it is refused) and the totals recomputed
    // from the lines and the other costs as the boxes hold them now.
    bool takeTypedEntries();
    // Ends the open line editor, if any; false when it refused its entry.
    bool finishOpenEditor();
    // Fills the seven totals boxes from the lines and the other costs.
    void updateTotals();
    // The totals of the lines and the other costs, with `changed` in place of
    // the line of `item`, or added when item is none.
    OrderArithmetic::Totals
    totalsWith(const QTreeWidgetItem *item,
               const std::optional<OrderArithmetic::LineCells> &changed) const;
    // Whether the portal still holds the order as the window read or stored
    // it last; false, with the message shown, when the other party changed it.
    bool unchangedOnPortal();
    // Reads the order as the portal holds it now into the copy the next
    // save compares with (none when it cannot be read).
    void rememberPortalCopy();
    // Takes the id and other costs of a header the portal stored.
    void takeHeaderAnswer(const Gateway::Result<qint64> &answer,
                          OrderRecords::HeaderValues &header);
    void showStatus(const QString &text);
    // The status after a save: stored, stored only locally, or failed.
    void reportSave(bool stored);
    // Whether the window holds a true copy of the order and its other costs
    // are a number; a message and false when not.
    bool saveAllowed(const OrderRecords::HeaderValues &header);
    // False, with the message shown, when a text of the order holds
    // characters the portal cannot keep: nothing is sent or stored then.
    bool textsSendable(const OrderRecords::HeaderValues &header);
    bool loadOrder();
    OrderRecords::HeaderValues headerValues() const;
    QList<OrderRecords::LineValues> lineValues() const;
    OrderRecords::LineValues lineOf(const QTreeWidgetItem *item) const;

    // Work of the keys; a run-time error inside them reaches the key's error path.
    virtual void printOrder();
    void pickGoods(bool fromToolbar);
    // Takes the accepted pick into the lines; the number of rows taken.
    int AddPickedGoods(FormBase *picker);
    void importGoods(qint64 goodsId);

    const OrderWindowConfig config_;
    qint64 openId_ = 0; // the order the window reads and reloads
    PartnerFirm partner_;
    qint32 menuGoodsId_ = 0;
    bool Dirty = false;
    bool XimuUsed = false;
    QTreeWidgetItem *HitItem = nullptr;
    QTreeWidgetItem *EditItem = nullptr;
    QTreeWidgetItem *CurrentLine = nullptr;
    qint64 LocalOrderId = 0;
    bool loaded_ = false;                       // the stored order was read in full at least once
    bool savedLocallyOnly_ = false;             // the last save wrote the local copy only
    QString storedCosts_ = QStringLiteral("0"); // the other costs as the portal holds them
    QWidget *correcting_ = nullptr;             // a box the member is to correct
    bool activating_ = false;                   // RecalcTotals runs for an activation
    // The order as the portal held it when the window read or stored it
    // last: its header rows and, for a business order, its lines.
    struct PortalCopy {
        QList<OrderGateway::StoredHeader> header;
        QList<OrderRecords::LineValues> lines;
        bool known = false; // both were read at the same time
        bool operator==(const PortalCopy &) const = default;
    };
    PortalCopy portalCopy_;
    std::optional<PortalCopy> readPortalCopy() const;

    using enum OrderForm::HeaderControl;
    using enum OrderForm::LineColumn;
    using enum OrderForm::LineEditor;
    using enum OrderForm::ToolbarKey;
    // The header control the window tables name by c.
    QWidget *headerControl(OrderForm::HeaderControl c) const;
    // The in-place editor e.
    QLineEdit *lineEditor(OrderForm::LineEditor e) const;

    QToolBar *Toolbar1;
    std::array<QAction *, OrderForm::ToolbarKeyCount> keys_{};
    QWidget *Picture1;
    // The header's text boxes by number (NumberBox to OtherCostsBox); 0 is unused.
    std::array<QLineEdit *, OrderForm::HeaderBoxes> txtFields{};
    QDateEdit *DTPicker1;
    QDateEdit *DTPicker2;
    QCheckBox *CheckJHHS;
    QCheckBox *CheckXSHS;
    QCheckBox *CheckSH;
    QCheckBox *CheckFH;
    QComboBox *ComboFHFS;
    QTreeWidget *ListView1;
    QWidget *Picture3;
    // The totals boxes by index ("TxtCounts_" and the index), in the order
    // of OrderArithmetic::Totals::texts().
    enum TotalsBox {
        LinesTotal,
        QuantityTotal,
        AmountTotal,
        DiscountTotal,
        ReceivableTotal,
        GrandTotal,
        TaxTotal,
        TotalsBoxes
    };
    std::array<QLineEdit *, TotalsBoxes> TxtCounts{};
    QLabel *StatusBar1;
    QLineEdit *TxtInputSL;
    QLineEdit *TxtInputJG;
    QLineEdit *TxtInputZK;
    QMenu *mnuGohu;
    QAction *mnuXimux;
    QAction *mnuList;
    QAction *mnuImport;

private:
    void buildHeader();
    void buildTotals();
    void buildEditors();
    // Connects every control whose change marks the order changed.
    void trackChanges();
    void markChanged() { Dirty = true; }
    // Opens editor over the cell of column in the line pressed (its sub-item
    // of the same number).
    void openEditor(QLineEdit *editor, int column);
    // Validate and LostFocus of an in-place editor.
    // False when the entry was refused and the editor keeps the focus.
    bool TxtInput_Finished(QLineEdit *editor);
    bool TxtInput_Validate(QLineEdit *editor);
    QString rangeOfEntry(const QLineEdit *editor) const;
    void TxtInput_LostFocus(QLineEdit *editor);
    void setSubItem(QTreeWidgetItem *item, int subItem, const QString &text);
    QString subItem(const QTreeWidgetItem *item, int subItem) const;
    void addLineRow(const OrderRecords::LineValues &line);
    bool finishing_ = false;
    bool dirtyBeforeEdit_ = false; // Dirty when the open line editor was opened
    bool pressRefused_ = false;    // the press on the lines whose release is swallowed
};
