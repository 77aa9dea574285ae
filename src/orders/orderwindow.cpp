#include "orders/orderwindow.h"

#include "base/busy.h"
#include "base/session.h"
#include "gateways/goodsimportgateway.h"
#include "gateways/orderarithmetic.h"
#include "gateways/ordergateway.h"
#include "gateways/portaltext.h"
#include "localdb/dberror.h"
#include "lookup/detailwindow.h"
#include "lookup/frmgetximu.h"
#include "net/ras.h"
#include "orders/dbfailure.h"
#include "platform/dberrorbox.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/tray.h"
#include "platform/twips.h"
#include "ui/imagelist.h"
#include "ui/keyedlist.h"
#include "ui/tag.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace {
using namespace OrderArithmetic;
using namespace OrderForm;
using OrderRecords::LineField;
using OrderRecords::LineValues;

// The columns of a business order's lines, each with the stored field it
// shows, its caption and its width (0: hidden).
struct LineColumnDef {
    LineColumn column;
    LineField field;
    const char *caption;
    int twips;
};
constexpr LineColumnDef LineColumns[] = {
    {GoodsColumn, LineField::GoodsName, "商品", 2500},
    {CodeColumn, LineField::Code, "编号", 600},
    {QuantityColumn, LineField::Quantity, "数量", 1000},
    {PriceColumn, LineField::Price, "单价", 1000},
    {AmountColumn, LineField::Amount, "金额", 1000},
    {DiscountColumn, LineField::Discount, "折扣", 1000},
    {ReceivableColumn, LineField::Receivable, "应收", 1000},
    {PacksColumn, LineField::Packs, "包箱", 800},
    {LooseColumn, LineField::Loose, "零", 600},
    {GoodsIdColumn, LineField::GoodsId, "", 0},
    {DiscountNoteColumn, LineField::DiscountNote, "", 0},
    {PackSizeColumn, LineField::PackSize, "", 0},
    {GoodsNumberColumn, LineField::GoodsNumber, "", 0},
    {CategoryColumn, LineField::Category, "", 0},
};
static_assert(std::size(LineColumns) == LineColumnCount, "every line column has a row");
constexpr bool columnsInOrder() {
    for (int i = 0; i < LineColumnCount; ++i)
        if (LineColumns[i].column != i) return false;
    return true;
}
static_assert(columnsInOrder(), "the rows list the columns in the order of LineColumn");
// What a line shows and what it stores are the same values: every stored
// field has its column, one only.
constexpr bool eachFieldOnce() {
    for (int f = 0; f < OrderRecords::LineFieldCount; ++f) {
        int shown = 0;
        for (const LineColumnDef &c : LineColumns)
            if (int(c.field) == f) ++shown;
        if (shown != 1) return false;
    }
    return std::size(LineColumns) == OrderRecords::LineFieldCount;
}
static_assert(eachFieldOnce(), "every stored line field has one column, every column a field");

// The tool bar's keys in the order they are shown.
struct KeyDef {
    ToolbarKey key;
    const char *name;
    const char *caption;
    QStyle::StandardPixmap icon;
};
constexpr KeyDef Keys[] = {
    {PrintKey, "Print", "打印", QStyle::SP_FileDialogDetailedView},
    {XimuKey, "Ximu", "目录", QStyle::SP_FileDialogListView},
    {SaveKey, "Save", "保存", QStyle::SP_DialogSaveButton},
    {RefreshKey, "Refresh", "刷新", QStyle::SP_BrowserReload},
    {CallKey, "Call", "通知", QStyle::SP_BrowserReload},
    {ExitKey, "Exit", "退出", QStyle::SP_DialogCloseButton},
};
constexpr bool keysInOrder() {
    for (int i = 0; i < ToolbarKeyCount; ++i)
        if (Keys[i].key != i) return false;
    return true;
}
static_assert(std::size(Keys) == ToolbarKeyCount, "every tool bar key has a row");
static_assert(keysInOrder(), "the rows list the keys in the order of ToolbarKey");
const QString Picker = QStringLiteral("frmGetXIMU");
const QString SaveOk = QStringLiteral("订单保存成功！！！");
const QString SaveFailed = QStringLiteral("订单保存失败！！！");
const QString Reminder = QStringLiteral("请务必用传统方式加以最终确认");
const QString ChangedOnPortal = QStringLiteral("订单已被对方修改，请刷新后再保存");
const QString SavedLocally = QStringLiteral("订单已保存到本机，未能保存到网站！！！");
const QString LoadFailed = QStringLiteral("订单读取失败，显示的仍是原来的内容");
const QString NotLoaded = QStringLiteral("订单未能完整读取，不能保存，请刷新后再试");
// What a window that could not read its record says, as the detail windows do.
const QString ReadFailed = QStringLiteral("读取失败，请稍后重试");

// The arithmetic's cells of a list row and back.
LineCells cellsOf(const QTreeWidgetItem *item) {
    return {item->text(QuantityColumn), item->text(PriceColumn),      item->text(AmountColumn),
            item->text(DiscountColumn), item->text(ReceivableColumn), item->text(PacksColumn),
            item->text(LooseColumn),    item->text(PackSizeColumn)};
}
void writeCells(QTreeWidgetItem *item, const LineCells &c) {
    item->setText(AmountColumn, c.amount);
    item->setText(ReceivableColumn, c.receivable);
    item->setText(PacksColumn, c.packs);
    item->setText(LooseColumn, c.loose);
}

// The error of a key's work as the two message boxes show it.
LocalDb::DbError asError(const std::exception &e) {
    if (const auto *db = dynamic_cast<const LocalDb::DbError *>(&e)) return *db;
    return LocalDb::DbError(13, QString::fromStdString(e.what()));
}
} // namespace

OrderWindow::OrderWindow(const OrderWindowConfig &config, const Opening &opening)
    : config_(config) {
    openId_ = opening.orderId;
    partner_ = opening.partner;
    setObjectName(config_.name);
    setWindowTitle(config_.caption);
    resize(Twips::toPx(9570), Twips::toPx(6885));

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const KeyDef &k : Keys) {
        if (!config_.keys.contains(k.key)) continue;
        QAction *a =
            Toolbar1->addAction(style()->standardIcon(k.icon), QString::fromUtf8(k.caption));
        a->setObjectName(QString::fromLatin1(k.name));
        connect(a, &QAction::triggered, this, [this, key = k.key] { Toolbar1_ButtonClick(key); });
        keys_[k.key] = a;
    }

    buildHeader();

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->viewport()->installEventFilter(this);
    SetupLineColumns();

    buildTotals();

    StatusBar1 = new QLabel(Reminder, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameShape(QFrame::StyledPanel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Toolbar1);
    layout->addWidget(Picture1);
    layout->addWidget(ListView1, 1);
    layout->addWidget(Picture3);
    layout->addWidget(StatusBar1);

    buildEditors();
    trackChanges();

    mnuGohu = new QMenu(this);
    mnuGohu->setObjectName(QStringLiteral("mnuGohu"));
    mnuXimux = mnuGohu->addAction(QStringLiteral("图书详细信息"));
    mnuXimux->setObjectName(QStringLiteral("mnuXimux"));
    mnuGohu->addSeparator();
    mnuList = mnuGohu->addAction(QStringLiteral("目录"));
    mnuList->setObjectName(QStringLiteral("mnuList"));
    mnuGohu->addSeparator();
    mnuImport = mnuGohu->addAction(QStringLiteral("目录导入"));
    mnuImport->setObjectName(QStringLiteral("mnuImport"));
    mnuGohu->addSeparator();
    connect(mnuXimux, &QAction::triggered, this, &OrderWindow::mnuXimux_Click);
    connect(mnuList, &QAction::triggered, this, &OrderWindow::mnuList_Click);
    connect(mnuImport, &QAction::triggered, this, &OrderWindow::mnuImport_Click);
}

void OrderWindow::buildHeader() {
    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    auto *grid = new QGridLayout(Picture1);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setVerticalSpacing(2);
    const auto label = [this](const QString &text) { return new QLabel(text, Picture1); };
    for (int i = NumberBox; i < HeaderBoxes; ++i) {
        txtFields[i] = new QLineEdit(Picture1);
        txtFields[i]->setObjectName(QStringLiteral("txtFields_%1").arg(i));
        // Leaving a header box (its validation) recomputes the totals.
        connect(txtFields[i], &QLineEdit::editingFinished, this, &OrderWindow::RecalcTotals);
    }
    txtFields[OtherCostsBox]->setText(QStringLiteral("0"));
    txtFields[OtherCostsBox]->installEventFilter(this);
    Tag::set(txtFields[NumberBox], QStringLiteral("0"));
    DTPicker1 = new QDateEdit(Picture1);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker2 = new QDateEdit(Picture1);
    DTPicker2->setObjectName(QStringLiteral("DTPicker2"));
    for (QDateEdit *d : {DTPicker1, DTPicker2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setDate(QDate::currentDate()); // what a date cell that is no date leaves
    }
    const auto check = [this](const char *name, const char *text) {
        auto *c = new QCheckBox(QString::fromUtf8(text), Picture1);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    CheckXSHS = check("CheckXSHS", "供商确认");
    CheckFH = check("CheckFH", "已经发货");
    CheckJHHS = check("CheckJHHS", "客户确认");
    CheckSH = check("CheckSH", "已收到货");
    ComboFHFS = new QComboBox(Picture1);
    ComboFHFS->setObjectName(QStringLiteral("ComboFHFS"));
    ComboFHFS->setEditable(true);
    ComboFHFS->addItems({QStringLiteral("慢件"), QStringLiteral("快件"), QStringLiteral("箱式"),
                         QStringLiteral("自取"), QStringLiteral("送货"), QStringLiteral("代发"),
                         QStringLiteral("公路"), QStringLiteral("铁路")});
    ComboFHFS->setCurrentIndex(-1);
    ComboFHFS->setEditText(QString());

    grid->addWidget(label(QStringLiteral("订货单号")), 0, 0);
    grid->addWidget(txtFields[NumberBox], 0, 1);
    grid->addWidget(label(QStringLiteral("订货日期")), 0, 2);
    grid->addWidget(DTPicker1, 0, 3);
    grid->addWidget(label(QStringLiteral("发货日期")), 0, 4);
    grid->addWidget(DTPicker2, 0, 5, 1, 2);
    grid->addWidget(label(QStringLiteral("供    商")), 1, 0);
    grid->addWidget(txtFields[SupplierBox], 1, 1);
    grid->addWidget(CheckXSHS, 1, 2);
    grid->addWidget(CheckFH, 1, 3);
    grid->addWidget(label(QStringLiteral("发货方式")), 1, 4);
    grid->addWidget(ComboFHFS, 1, 5, 1, 2);
    grid->addWidget(label(QStringLiteral("客    户")), 2, 0);
    grid->addWidget(txtFields[CustomerBox], 2, 1);
    grid->addWidget(CheckJHHS, 2, 2);
    grid->addWidget(CheckSH, 2, 3);
    grid->addWidget(label(QStringLiteral("其它费用")), 2, 4);
    grid->addWidget(txtFields[OtherCostsBox], 2, 5, 1, 2);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(5, 1);

    // Controls the member may not change in this window are disabled.
    for (int c = NumberBox; c < HeaderControlCount; ++c)
        headerControl(HeaderControl(c))->setEnabled(config_.editable.contains(HeaderControl(c)));
}

QWidget *OrderWindow::headerControl(HeaderControl c) const {
    switch (c) {
    case NumberBox:
    case SupplierBox:
    case CustomerBox:
    case OtherCostsBox:
        return txtFields[c];
    case OrderDate:
        return DTPicker1;
    case ShipDate:
        return DTPicker2;
    case SupplierConfirmed:
        return CheckXSHS;
    case Shipped:
        return CheckFH;
    case CustomerConfirmed:
        return CheckJHHS;
    case Received:
        return CheckSH;
    case ShipMethod:
        return ComboFHFS;
    case HeaderControlCount:
        break;
    }
    Q_UNREACHABLE();
    return nullptr;
}

QLineEdit *OrderWindow::lineEditor(LineEditor e) const {
    switch (e) {
    case QuantityEditor:
        return TxtInputSL;
    case PriceEditor:
        return TxtInputJG;
    case DiscountEditor:
        return TxtInputZK;
    }
    Q_UNREACHABLE();
    return nullptr;
}

void OrderWindow::buildTotals() {
    Picture3 = new QWidget(this);
    Picture3->setObjectName(QStringLiteral("Picture3"));
    auto *row = new QHBoxLayout(Picture3);
    row->setContentsMargins(4, 2, 4, 2);
    const QStringList labels{"条目", "数量", "金额", "折扣", "应收", "合计", "税额"};
    for (int i = LinesTotal; i < TotalsBoxes; ++i) {
        row->addWidget(new QLabel(labels[i], Picture3));
        TxtCounts[i] = new QLineEdit(QStringLiteral("0"), Picture3);
        TxtCounts[i]->setObjectName(QStringLiteral("TxtCounts_%1").arg(i));
        TxtCounts[i]->setEnabled(false);
        TxtCounts[i]->setMinimumWidth(40);
        row->addWidget(TxtCounts[i], 1);
    }
}

void OrderWindow::buildEditors() {
    const auto editor = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->hide();
        e->installEventFilter(this);
        connect(e, &QLineEdit::returnPressed, this, [this, e] { TxtInput_Finished(e); });
        return e;
    };
    TxtInputSL = editor("TxtInputSL");
    TxtInputJG = editor("TxtInputJG");
    TxtInputZK = editor("TxtInputZK");
}

// What marks the order changed: typing into a header box or a line editor,
// a ticked or cleared box, and the dates and delivery method where the
// window counts them. The delivery method counts when it is changed and when
// it is left, changed or not. Loads and saves clear the mark afterwards.
void OrderWindow::trackChanges() {
    for (int i = NumberBox; i < HeaderBoxes; ++i)
        connect(txtFields[i], &QLineEdit::textChanged, this, &OrderWindow::markChanged);
    for (QLineEdit *e : {TxtInputSL, TxtInputJG, TxtInputZK})
        connect(e, &QLineEdit::textEdited, this, &OrderWindow::markChanged);
    for (QCheckBox *c : {CheckXSHS, CheckFH, CheckJHHS, CheckSH})
        connect(c, &QCheckBox::stateChanged, this, &OrderWindow::markChanged);
    if (config_.orderDateMarksDirty)
        connect(DTPicker1, &QDateEdit::dateChanged, this, &OrderWindow::markChanged);
    if (config_.editable.contains(ShipDate))
        connect(DTPicker2, &QDateEdit::dateChanged, this, &OrderWindow::markChanged);
    if (config_.editable.contains(ShipMethod)) {
        connect(ComboFHFS, &QComboBox::editTextChanged, this, &OrderWindow::markChanged);
        connect(ComboFHFS->lineEdit(), &QLineEdit::editingFinished, this,
                &OrderWindow::markChanged);
    }
}

void OrderWindow::SetupLineColumns() {
    QStringList captions;
    for (const LineColumnDef &c : LineColumns)
        captions << QString::fromUtf8(c.caption);
    ListView1->setColumnCount(LineColumnCount);
    ListView1->setHeaderLabels(captions);
    for (const LineColumnDef &c : LineColumns) {
        if (c.twips == 0)
            ListView1->setColumnHidden(c.column, true);
        else
            ListView1->setColumnWidth(c.column, Twips::toPx(c.twips));
    }
}

// --- opening -------------------------------------------------------------------------------

void OrderWindow::Form_Load() {
    bool read = true;
    if (openId_ != 0 || !config_.startsNewOrder) {
        read = loadOrder();
        RecalcTotals();
    } else {
        loaded_ = true; // a new order has nothing stored to lose
        const QDate today = QDate::currentDate();
        Tag::set(txtFields[NumberBox], QStringLiteral("0"));
        txtFields[NumberBox]->setText(OrderRecords::newOrderNumber(today));
        Tag::set(txtFields[SupplierBox], QString::number(partner_.id));
        txtFields[SupplierBox]->setText(partner_.name);
        Tag::set(txtFields[CustomerBox], QString::number(session().OwnFirmId));
        txtFields[CustomerBox]->setText(session().OwnFirmName);
        DTPicker1->setDate(today);
        DTPicker2->setDate(today);
    }
    showModeless();
    Dirty = false;
    // An order that could not be read is never left as an empty form
    // without a word on why. The message lies over this window, not over the
    // window that opened it, so that the form comes back to the front with it.
    if (!read) MsgBox::show(ReadFailed, QMessageBox::Ok, {}, QMessageBox::NoIcon, this);
}

bool OrderWindow::event(QEvent *event) {
    const bool handled = FormBase::event(event);
    if (event->type() == QEvent::WindowActivate) Form_Activate();
    return handled;
}

void OrderWindow::Form_Activate() {
    // The window's return to the front after a message leaves a box under
    // correction open.
    activating_ = true;
    RecalcTotals();
    activating_ = false;
}

// Header and lines; the order counts as loaded once both were read. A read
// that failed leaves what the window showed before.
bool OrderWindow::loadOrder() {
    portalCopy_.known = false;
    const bool header = LoadOrderHeader();
    const bool lines = LoadOrderLines();
    if (header && lines) loaded_ = portalCopy_.known = true;
    return header && lines;
}

FormBase *OrderWindow::open(const QString &window, qint64 orderId, const PartnerFirm &partner) {
    return Forms::open<OrderWindow>(window, Opening{orderId, partner});
}

FormBase *OrderWindow::showNewPurchaseOrder(const PartnerFirm &supplier) {
    const QString window = QStringLiteral("FrmGOHU_JH");
    open(window, 0, supplier);
    return Forms::show(window);
}

qint64 OrderWindow::orderId() const {
    return Tag::of(txtFields[NumberBox]).toLongLong();
}

bool OrderWindow::LoadOrderHeader() {
    const auto rows = OrderGateway::readHeader(config_.side, openId_);
    if (!rows) return false;
    portalCopy_.header = rows.value();
    for (const OrderGateway::StoredHeader &row : rows.value())
        applyHeaderRow(row);
    return true;
}

// The first nine cells, the same in every kind of order: id, number, order
// date, both firms (id and name), address and delivery date. Returns the id.
qint64 OrderWindow::applyLeadingHeaderCells(const OrderGateway::StoredHeader &h) {
    Tag::set(txtFields[NumberBox], QString::number(h.id));
    txtFields[NumberBox]->setText(h.number);
    if (h.orderDate) DTPicker1->setDate(*h.orderDate);
    Tag::set(txtFields[SupplierBox], h.supplierId);
    txtFields[SupplierBox]->setText(h.supplierName);
    Tag::set(txtFields[CustomerBox], h.customerId);
    txtFields[CustomerBox]->setText(h.customerName);
    storedCosts_ = h.otherCosts;
    txtFields[OtherCostsBox]->setText(h.otherCosts);
    if (h.shipDate) DTPicker2->setDate(*h.shipDate);
    return h.id;
}

// The cells of a header row, each on its own: a date cell that is no date
// leaves its picker as it was and the other cells are still applied.
void OrderWindow::applyHeaderRow(const OrderGateway::StoredHeader &h) {
    openId_ = applyLeadingHeaderCells(h);
    CheckJHHS->setChecked(h.customerConfirmed);
    CheckXSHS->setChecked(h.supplierConfirmed);
    CheckSH->setChecked(h.received);
    CheckFH->setChecked(h.shipped);
    ComboFHFS->setEditText(h.shipMethod);
}

// The lines are read in full before the list changes: a read that failed
// keeps the lines shown.
bool OrderWindow::LoadOrderLines() {
    const auto lines = OrderGateway::readLines(openId_);
    if (!lines) return false;
    portalCopy_.lines = lines.value();
    for (QLineEdit *e : {TxtInputSL, TxtInputJG, TxtInputZK})
        e->hide();
    HitItem = nullptr;
    EditItem = nullptr;
    CurrentLine = nullptr;
    ListView1->clear();
    for (const LineValues &line : lines.value())
        addLineRow(line);
    return true;
}

void OrderWindow::addLineRow(const LineValues &line) {
    auto *item = new QTreeWidgetItem(ListView1);
    KeyedList::setKey(item, line.key);
    for (const LineColumnDef &c : LineColumns)
        item->setText(c.column, line.value(c.field));
    item->setIcon(GoodsColumn, ImageList2::icon(QStringLiteral("Goku")));
    CurrentLine = item;
}

// --- totals ----------------------------------------------------------------------------------

void OrderWindow::RecalcTotals() {
    const bool open = headerEditable(CheckFH->isChecked(), CheckSH->isChecked());
    const bool unconfirmed = linesEditable(CheckJHHS->isChecked(), CheckXSHS->isChecked());
    // A box under correction after a failed check stays open until the
    // member leaves it or the order is recomputed.
    if (!activating_) correcting_ = nullptr;
    for (const HeaderControl c : config_.shippingLocks)
        if (QWidget *w = headerControl(c); config_.editable.contains(c))
            w->setEnabled(open || w == correcting_);
    for (const HeaderControl c : config_.confirmLocks)
        if (QWidget *w = headerControl(c); config_.editable.contains(c))
            w->setEnabled(unconfirmed || w == correcting_);
    if (QAction *ximu = keys_[XimuKey]) ximu->setEnabled(open);
    mnuList->setEnabled(open);
    updateTotals();
}

void OrderWindow::updateTotals() {
    const QStringList boxes = totalsWith(nullptr, std::nullopt).texts();
    for (int i = LinesTotal; i < TotalsBoxes; ++i)
        TxtCounts[i]->setText(boxes[i]);
}

Totals OrderWindow::totalsWith(const QTreeWidgetItem *item,
                               const std::optional<LineCells> &changed) const {
    std::vector<TotalsLine> lines;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *line = ListView1->topLevelItem(i);
        if (changed && line == item)
            lines.push_back({changed->quantity, changed->amount, changed->receivable});
        else
            lines.push_back({line->text(config_.quantityColumn), line->text(config_.amountColumn),
                             line->text(config_.receivableColumn)});
    }
    if (changed && !item)
        lines.push_back({changed->quantity, changed->amount, changed->receivable});
    return computeTotals(lines, txtFields[OtherCostsBox]->text());
}

QString OrderWindow::GoodsIdList() const {
    QString out = QStringLiteral(",");
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        out += ListView1->topLevelItem(i)->text(GoodsIdColumn) + u',';
    return out;
}

// --- lines: picker, editors, pop-up menu ----------------------------------------------------

QString OrderWindow::subItem(const QTreeWidgetItem *item, int n) const {
    return item->text(n);
}
void OrderWindow::setSubItem(QTreeWidgetItem *item, int n, const QString &text) {
    item->setText(n, text);
}

void OrderWindow::pickGoods(bool fromToolbar) {
    // The picker lists the goods of the order's supplier.
    const PartnerFirm supplier{Tag::of(txtFields[SupplierBox]).toInt(),
                               txtFields[SupplierBox]->text()};
    FormBase *picker = frmGetXIMU::open(supplier.id);
    if (!picker) return;
    // The key makes the supplier the firm "通知" calls.
    if (fromToolbar) partner_ = supplier;
    Tag::set(picker, GoodsIdList());
    TrayWaiting();
    picker->showModal();
    CheckConnection();
    XimuUsed = true;
    // The picker's "Exit" unloads it: the pick counts as not accepted.
    const int taken = AddPickedGoods(Forms::get(Picker));
    // The key always marks the order changed; the pop-up item when it took goods.
    if (fromToolbar || taken > 0) markChanged();
}

int OrderWindow::AddPickedGoods(FormBase *picker) {
    int taken = 0;
    bool outOfRange = false;
    const auto *goodsPicker = qobject_cast<const frmGetXIMU *>(picker);
    if (!goodsPicker) return taken;
    const auto picked = goodsPicker->acceptedGoods();
    if (!picked) return taken;
    for (const frmGetXIMU::PickedGoods &row : *picked) {
        const auto quantity = strictNumber(row.quantity);
        if (!quantity) throw NumberError(row.quantity);
        if (*quantity == 0) continue;
        LineCells cells{row.quantity, row.price, QString(), row.discount,
                        QString(),    QString(), QString(), row.pieces};
        computePickedLine(cells);
        const qint64 goodsId = qint64(leadingNumber(row.key));
        QTreeWidgetItem *target = nullptr;
        for (int i = 0; i < ListView1->topLevelItemCount() && !target; ++i) {
            if (leadingNumber(ListView1->topLevelItem(i)->text(GoodsIdColumn)) == double(goodsId))
                target = ListView1->topLevelItem(i);
        }
        // A pick the form cannot total exactly, alone or with the order's
        // other lines, is left out, with the range.
        if (!checkRange(cells, totalsWith(target, cells)).isEmpty()) {
            outOfRange = true;
            continue;
        }
        if (!target) {
            target = new QTreeWidgetItem(ListView1, {QStringLiteral("商品")});
            target->setIcon(GoodsColumn, ImageList2::icon(QStringLiteral("Goku")));
        }
        target->setText(GoodsColumn, row.name);
        target->setText(CodeColumn, row.code);
        target->setText(QuantityColumn, row.quantity);
        target->setText(PriceColumn, row.price);
        target->setText(DiscountColumn, row.discount);
        target->setText(GoodsIdColumn, QString::number(goodsId));
        target->setText(DiscountNoteColumn, row.discountNote);
        target->setText(PackSizeColumn, row.pieces);
        target->setText(GoodsNumberColumn, row.number);
        target->setText(CategoryColumn, row.category);
        writeCells(target, cells);
        ++taken;
    }
    if (outOfRange) MsgBox::show(RangeMessage);
    return taken;
}

bool OrderWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == txtFields[OtherCostsBox]) {
        // Leaving a box under correction hands it back to the locks; the
        // window losing the focus to another window is no leaving.
        if (event->type() == QEvent::FocusOut && watched == correcting_ &&
            static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason &&
            static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
            RecalcTotals();
        }
        return FormBase::eventFilter(watched, event);
    }
    if (watched == ListView1->viewport()) {
        // A press ends the open editor first; one that refuses its entry
        // keeps the focus, and the press and its release go no further, so
        // that no other editor opens over the refused one.
        if (event->type() == QEvent::MouseButtonPress) {
            pressRefused_ = !finishOpenEditor();
            if (pressRefused_) return true;
            ListView1_MouseDown(static_cast<QMouseEvent *>(event)->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            if (std::exchange(pressRefused_, false)) return true;
            const auto *m = static_cast<QMouseEvent *>(event);
            ListView1_MouseUp(m->button(), m->position().toPoint());
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Escape drops the entry: the cell keeps its value, and typing that
        // was dropped leaves the order as changed as it was before.
        if (auto *e = qobject_cast<QLineEdit *>(watched); e && e->isVisible()) {
            e->hide();
            Dirty = dirtyBeforeEdit_;
            ListView1->setFocus();
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn) {
        if (auto *e = qobject_cast<QLineEdit *>(watched)) e->selectAll();
    } else if (event->type() == QEvent::FocusOut) {
        // A press on the lines takes the focus before the press arrives: the
        // press ends the editor itself.
        const bool pressOnLines =
            static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason &&
            (QApplication::focusWidget() == ListView1 ||
             QApplication::focusWidget() == ListView1->viewport());
        if (auto *e = qobject_cast<QLineEdit *>(watched); e && e->isVisible() && !pressOnLines)
            TxtInput_Finished(e);
    }
    return FormBase::eventFilter(watched, event);
}

void OrderWindow::ListView1_MouseDown(const QPoint &pos) {
    HitItem = ListView1->itemAt(pos);
}

void OrderWindow::ListView1_MouseUp(Qt::MouseButton button, const QPoint &pos) {
    if (!HitItem) return;
    EditItem = HitItem;
    if (button == Qt::LeftButton) {
        if (!linesEditable(CheckJHHS->isChecked(), CheckXSHS->isChecked())) return;
        const QHeaderView *header = ListView1->header();
        // Each editor opens over the column whose cell it edits.
        const struct {
            LineEditor editor;
            LineColumn column;
        } editors[] = {{QuantityEditor, QuantityColumn},
                       {PriceEditor, PriceColumn},
                       {DiscountEditor, DiscountColumn}};
        for (const auto &e : editors) {
            if (!config_.lineEditors.contains(e.editor)) continue;
            const int left = header->sectionViewportPosition(e.column);
            const int right = left + header->sectionSize(e.column);
            if (pos.x() > left && pos.x() < right) {
                openEditor(lineEditor(e.editor), e.column);
                return;
            }
        }
    } else if (button == Qt::RightButton && config_.popupMenu) {
        menuGoodsId_ = roundToWhole(leadingNumber(HitItem->text(GoodsIdColumn))).value_or(0);
        mnuGohu->popup(ListView1->viewport()->mapToGlobal(pos));
    }
}

void OrderWindow::openEditor(QLineEdit *editor, int column) {
    const QRect cell = ListView1->visualItemRect(HitItem);
    const QHeaderView *header = ListView1->header();
    const QPoint topLeft = ListView1->viewport()->mapTo(
        this, QPoint(header->sectionViewportPosition(column), cell.top()));
    editor->setGeometry(topLeft.x() + 1, topLeft.y(), header->sectionSize(column) - 1,
                        cell.height());
    editor->setProperty("subItem", column);
    dirtyBeforeEdit_ = Dirty;
    editor->setText(HitItem->text(column));
    editor->show();
    editor->raise();
    editor->setFocus();
    editor->selectAll();
}

bool OrderWindow::TxtInput_Validate(QLineEdit *editor) {
    QString message =
        editor == TxtInputZK ? checkDiscount(editor->text()) : checkNumber(editor->text());
    if (message.isEmpty()) message = rangeOfEntry(editor);
    if (message.isEmpty()) return true;
    MsgBox::show(message);
    return false;
}

// The line and the totals as the entry of the open editor would leave them:
// a value the form cannot total exactly is refused before it reaches a cell.
QString OrderWindow::rangeOfEntry(const QLineEdit *editor) const {
    if (!EditItem) return {};
    LineCells cells = cellsOf(EditItem);
    if (editor == TxtInputSL) {
        cells.quantity = editor->text();
        applyQuantityEdit(cells);
    } else if (editor == TxtInputJG) {
        cells.price = editor->text();
        applyPriceEdit(cells);
    } else {
        cells.discount = editor->text();
        applyDiscountEdit(cells);
    }
    return checkRange(cells, totalsWith(EditItem, cells));
}

bool OrderWindow::TxtInput_Finished(QLineEdit *editor) {
    if (finishing_) return false;
    finishing_ = true;
    const bool taken = TxtInput_Validate(editor);
    if (taken)
        TxtInput_LostFocus(editor);
    else
        editor->setFocus(); // a refused entry keeps the focus for correction
    finishing_ = false;
    return taken;
}

void OrderWindow::TxtInput_LostFocus(QLineEdit *editor) {
    editor->hide();
    if (!HitItem || !EditItem) return;
    const int n = editor->property("subItem").toInt();
    EditItem->setText(n, editor->text());
    LineCells cells = cellsOf(EditItem);
    if (editor == TxtInputSL)
        applyQuantityEdit(cells);
    else if (editor == TxtInputJG)
        applyPriceEdit(cells);
    else
        applyDiscountEdit(cells);
    writeCells(EditItem, cells);
    RecalcTotals();
}

void OrderWindow::mnuXimux_Click() {
    DetailWindow::showFor(QStringLiteral("frmGetXIMUX"), menuGoodsId_);
}

void OrderWindow::mnuList_Click() {
    try {
        pickGoods(false);
    } catch (const std::exception &) {
        // A picked row that is no number: nothing more is taken.
    }
}

// Goods the firm already holds under the same name and number (imported
// before) are stored again only when the member says so: each import adds
// a record, and a second one would be a duplicate in the catalogue.
void OrderWindow::importGoods(qint64 goodsId) {
    const qint64 firm = session().OwnFirmId;
    BusyScope wait;
    const auto record = GoodsImportGateway::fetchRecord(goodsId);
    const auto held = record ? GoodsImportGateway::heldCopy(record.value(), firm)
                             : Gateway::Result<qint64>(qint64(0));
    wait.end();
    if (!record || !held) {
        MsgBox::show(QStringLiteral("导入失败"));
        return;
    }
    if (held.value() != 0 &&
        MsgBox::show(
            QStringLiteral("本企业的目录中已有这种商品（名称、书号相同），是否再导入一份？"),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    BusyScope store;
    const bool done =
        bool(GoodsImportGateway::importRecord(record.value(), firm, session().OwnFirmName));
    store.end();
    MsgBox::show(done ? QStringLiteral("导入成功") : QStringLiteral("导入失败"));
}

void OrderWindow::mnuImport_Click() {
    if (!EditItem) return;
    importGoods(qint64(roundToWhole(leadingNumber(EditItem->text(GoodsIdColumn))).value_or(0)));
}

// --- keys ------------------------------------------------------------------------------------

void OrderWindow::Toolbar1_ButtonClick(ToolbarKey key) {
    if (!CheckConnection()) return;
    try {
        switch (key) {
        case SaveKey:
            reportSave(SaveOrder());
            break;
        case XimuKey:
            pickGoods(true);
            break;
        case RefreshKey:
            if (openId_ != 0) {
                if (loadOrder()) {
                    if (config_.refreshClearsDirty) Dirty = false;
                    showStatus(Reminder); // what a save said last is out of date
                } else {
                    showStatus(LoadFailed);
                }
                RecalcTotals();
            } else if (config_.unsavedInStatusBar) {
                showStatus(QStringLiteral("订单未保存"));
            } else {
                MsgBox::show(QStringLiteral("订单未保存"));
            }
            break;
        case PrintKey:
            printOrder();
            break;
        case CallKey:
            PartnerWindows::showMessageWindow(partner_.id);
            break;
        case ExitKey:
            close();
            break;
        case ToolbarKeyCount:
            break;
        }
    } catch (const std::exception &e) {
        LocalDb::showDbError(asError(e));
        close(); // through the close question: unsaved changes may still be saved
    }
}

void OrderWindow::showStatus(const QString &text) {
    StatusBar1->setText(text);
}

void OrderWindow::reportSave(bool stored) {
    if (stored) {
        Dirty = false;
        showStatus(SaveOk);
    } else {
        // The portal still lacks the changes: they stay unsaved.
        showStatus(savedLocallyOnly_ ? SavedLocally : SaveFailed);
    }
}

// --- saving ----------------------------------------------------------------------------------

OrderRecords::HeaderValues OrderWindow::headerValues() const {
    OrderRecords::HeaderValues h;
    h.orderId = Tag::of(txtFields[NumberBox]);
    h.number = txtFields[NumberBox]->text();
    const bool buyer = config_.side == OrderRecords::OrderSide::Buyer;
    h.supplierId = buyer ? Tag::of(txtFields[SupplierBox]) : QString::number(session().OwnFirmId);
    h.supplierName = buyer ? txtFields[SupplierBox]->text() : session().OwnFirmName;
    h.customerId = buyer ? QString::number(session().OwnFirmId) : Tag::of(txtFields[CustomerBox]);
    h.customerName = buyer ? session().OwnFirmName : txtFields[CustomerBox]->text();
    h.orderDate = DTPicker1->date();
    h.shipDate = DTPicker2->date();
    h.customerConfirmed = CheckJHHS->isChecked();
    h.supplierConfirmed = CheckXSHS->isChecked();
    h.received = CheckSH->isChecked();
    h.shipped = CheckFH->isChecked();
    h.shipMethod = ComboFHFS->currentText();
    h.otherCosts = txtFields[OtherCostsBox]->text();
    for (int i = QuantityTotal; i <= TaxTotal; ++i)
        h.totals << TxtCounts[i]->text();
    return h;
}

LineValues OrderWindow::lineOf(const QTreeWidgetItem *item) const {
    LineValues line;
    line.key = KeyedList::key(item);
    for (const LineColumnDef &c : LineColumns)
        line.setValue(c.field, item->text(c.column));
    return line;
}

QList<LineValues> OrderWindow::lineValues() const {
    QList<LineValues> out;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        out << lineOf(ListView1->topLevelItem(i));
    return out;
}

// The other costs must be a number where the member can type them. A box
// the member cannot change is sent as the portal gave it, and so is a box
// left empty as the portal holds it (an order the seller never answered):
// an empty box counts as 0 in the totals. One the member changed, locked
// afterwards by a confirmation or not, is checked.
bool OrderWindow::otherCostsValid() {
    QLineEdit *costs = txtFields[OtherCostsBox];
    if (!config_.editable.contains(OtherCostsBox)) return true;
    if (costs->text().trimmed().isEmpty() && storedCosts_.trimmed().isEmpty()) return true;
    const QString message = checkAmount(costs->text());
    if (message.isEmpty()) return true;
    refuseEntry(costs, message);
    return false;
}

// A box whose check failed takes the focus for the correction, opened for it
// should a lock have closed it since the member typed: the lock closes it
// again once the member leaves it.
void OrderWindow::refuseEntry(QWidget *box, const QString &message) {
    correcting_ = box;
    box->setEnabled(true);
    MsgBox::show(message, QMessageBox::Ok, {}, QMessageBox::NoIcon, this);
    activateWindow();
    box->setFocus(Qt::OtherFocusReason);
    if (auto *text = box == ComboFHFS ? ComboFHFS->lineEdit() : qobject_cast<QLineEdit *>(box))
        text->selectAll();
}

// A header upload's answer: the order's id, into the window and the header
// the save goes on with, and the other costs the portal now holds.
void OrderWindow::takeHeaderAnswer(const Gateway::Result<qint64> &answer,
                                   OrderRecords::HeaderValues &header) {
    if (!answer) return;
    storedCosts_ = header.otherCosts;
    if (answer.value() != 0) {
        openId_ = answer.value();
        header.orderId = QString::number(answer.value());
        Tag::set(txtFields[NumberBox], header.orderId);
    }
}

// An order whose stored header or lines could not be read shows no true
// copy of it: saving would overwrite the stored order with what is missing.
bool OrderWindow::saveAllowed(const OrderRecords::HeaderValues &header) {
    savedLocallyOnly_ = false;
    if (!loaded_) {
        MsgBox::show(NotLoaded);
        return false;
    }
    return otherCostsValid() && textsSendable(header) && unchangedOnPortal();
}

std::optional<OrderWindow::PortalCopy> OrderWindow::readPortalCopy() const {
    PortalCopy copy;
    const auto header = OrderGateway::readHeader(config_.side, openId_);
    if (!header) return std::nullopt;
    copy.header = header.value();
    if (config_.side != OrderRecords::OrderSide::Consumer) {
        const auto lines = OrderGateway::readLines(openId_);
        if (!lines) return std::nullopt;
        copy.lines = lines.value();
    }
    copy.known = true;
    return copy;
}

// A save overwrites the whole order on the portal: what the other party
// stored since this window read the order would be lost without a word.
// An order the portal has not stored, or that the window could not read in
// full, has nothing to compare with; nor has a portal that cannot be read
// now or no longer shows the order to this member: the save then meets that
// portal and reports as it always does.
bool OrderWindow::unchangedOnPortal() {
    if (openId_ == 0 || !portalCopy_.known) return true;
    BusyScope wait;
    const std::optional<PortalCopy> now = readPortalCopy();
    wait.end();
    if (!now || now->header.isEmpty() || *now == portalCopy_) return true;
    MsgBox::show(ChangedOnPortal, QMessageBox::Ok, {}, QMessageBox::NoIcon, this);
    return false;
}

void OrderWindow::rememberPortalCopy() {
    BusyScope wait;
    portalCopy_ = readPortalCopy().value_or(PortalCopy{});
}

bool OrderWindow::takeTypedEntries() {
    if (!finishOpenEditor()) return false;
    updateTotals();
    return true;
}

bool OrderWindow::finishOpenEditor() {
    for (QLineEdit *editor : {TxtInputSL, TxtInputJG, TxtInputZK})
        if (editor->isVisible()) return TxtInput_Finished(editor);
    return true;
}

bool OrderWindow::textsSendable(const OrderRecords::HeaderValues &header) {
    const QList<LineValues> lines = lineValues();
    const Gateway::Status texts = OrderGateway::checkTexts(config_.side, header, lines);
    if (texts.failure() != Gateway::Failure::Unsendable) return true;
    const QString field = texts.field().toUpper();
    // A header value names its box, which takes the focus for the correction
    // where the member may change it.
    const struct {
        const char16_t *field;
        const char16_t *where;
        HeaderControl box;
    } boxes[] = {{u"GOHU_NO", u"订货单号", NumberBox}, {u"DIHU_NO", u"订货单号", NumberBox},
                 {u"GOSH", u"供商", SupplierBox},      {u"KEHU", u"客户", CustomerBox},
                 {u"FHFS", u"发货方式", ShipMethod},   {u"FEYO", u"其它费用", OtherCostsBox}};
    const QString characters = PortalText::apart(texts.detail());
    for (const auto &b : boxes) {
        if (field != QStringView(b.field)) continue;
        const QString message = PortalText::message(QString::fromUtf16(b.where), characters);
        if (config_.editable.contains(b.box))
            refuseEntry(headerControl(b.box), message);
        else
            MsgBox::show(message);
        return false;
    }
    // A line's value: the caption of the column that shows its field.
    QString where;
    for (const LineColumnDef &c : LineColumns)
        if (QLatin1String(OrderRecords::lineFieldInfo(c.field).name) == field &&
            ListView1->headerItem())
            where = ListView1->headerItem()->text(c.column);
    MsgBox::show(PortalText::message(where, characters));
    return false;
}

// The header, then every line, then the local copy. The save counts as done
// only when all of them were stored; a refusal keeps the order's previous id,
// and an order the portal never stored gets no local copy. A local copy
// written while the portal refused or could not be reached is reported as
// such and leaves the order unsaved.
bool OrderWindow::SaveOrder() {
    savedLocallyOnly_ = false;
    if (!takeTypedEntries()) return false;
    OrderRecords::HeaderValues header = headerValues();
    if (!saveAllowed(header)) return false;
    bool stored = false;
    const auto answer = saveHeader(header);
    takeHeaderAnswer(answer, header);
    if (answer) {
        stored = true;
        const QString id = header.orderId;
        for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
            CurrentLine = ListView1->topLevelItem(i);
            BusyScope wait;
            const auto line = OrderGateway::saveLine(id, lineOf(CurrentLine));
            if (!line) {
                stored = false;
                break;
            }
            if (line.value() != 0)
                KeyedList::setKey(CurrentLine, OrderRecords::lineKey(line.value()));
        }
    }
    if (answer) rememberPortalCopy();
    if (orderId() == 0) return false;
    const auto local = OrderGateway::writeLocalCopy(orderId(), header, lineValues());
    if (!local) throw Orders::dbErrorOf(local.status());
    LocalOrderId = local.value();
    savedLocallyOnly_ = !stored;
    return stored;
}

Gateway::Result<qint64> OrderWindow::saveHeader(const OrderRecords::HeaderValues &header) const {
    BusyScope wait;
    return OrderGateway::saveHeader(config_.side, header);
}

// --- closing ---------------------------------------------------------------------------------

bool OrderWindow::Form_QueryUnload() {
    if (!Dirty) return true;
    const auto answer = MsgBox::show(QStringLiteral("数据尚未保存，是否保存"),
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::No) return true;
    try {
        const bool stored = SaveOrder();
        reportSave(stored);
        if (stored) return true;
    } catch (const LocalDb::DbError &e) {
        LocalDb::showDbError(e);
        showStatus(SaveFailed);
    }
    // A failed save keeps the window open with its changes.
    return false;
}

void OrderWindow::Form_Unload() {
    if (XimuUsed) Forms::unload(Picker);
}
