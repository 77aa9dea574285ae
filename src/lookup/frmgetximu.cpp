#include "lookup/frmgetximu.h"

#include "gateways/goodssearchgateway.h"
#include "gateways/orderarithmetic.h"
#include "lookup/columnfit.h"
#include "lookup/columnsort.h"
#include "lookup/listsearch.h"
#include "platform/dialogkeys.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "ui/exittoolbar.h"
#include "ui/imagelist.h"
#include "ui/keyedlist.h"
#include "ui/onlinecheck.h"
#include "ui/pagedlist.h"
#include "ui/reportlist.h"
#include "ui/tag.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <utility>

namespace {
constexpr int PanelHeight = 450;

QLineEdit *makeEditor(QWidget *parent, const QString &name) {
    auto *editor = new QLineEdit(parent);
    editor->setObjectName(name);
    editor->hide();
    return editor;
}
} // namespace

frmGetXIMU::frmGetXIMU(const Opening &opening) : supplier_(opening.supplierId) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("选择商品"));

    Toolbar1 = ExitToolbar::create(this);
    connect(Toolbar1, &QToolBar::actionTriggered, this, &frmGetXIMU::Toolbar1_ButtonClick);

    ListView1 = ReportList::create(this, QStringLiteral("ListView1"));
    ListView1->viewport()->installEventFilter(this);
    ListView1->header()->setSectionsClickable(true);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            &frmGetXIMU::ListView1_ColumnClick);
    sort_ = new ColumnSort(ListView1);
    pages = new PagedList(ListView1, QStringLiteral("Command2"),
                          [this](qint64 page) { LoadListPage(page); });
    pages->setGate([] { return CheckConnectionForClick(); });

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Text1 = new QLineEdit(Picture1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(Twips::rect(0, 75, 2700, 345));
    Command1 = new QPushButton(QStringLiteral("搜索"), Picture1);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(Twips::rect(2700, 60, 1170, 375));
    CheckOK = new QCheckBox(Picture1);
    CheckOK->setObjectName(QStringLiteral("CheckOK"));
    CheckOK->setGeometry(Twips::rect(5940, 60, 375, 375));
    commandC = new QPushButton(QStringLiteral("确认[&Q]"), Picture1);
    commandC->setObjectName(QStringLiteral("commandC"));
    commandC->setGeometry(Twips::rect(7170, 60, 1170, 375));
    commandT = new QPushButton(QStringLiteral("取消[&E]"), Picture1);
    commandT->setObjectName(QStringLiteral("commandT"));
    commandT->setGeometry(Twips::rect(8355, 60, 1170, 375));
    connect(Command1, &QPushButton::clicked, this, &frmGetXIMU::Command1_Click);
    ListSearch::searchOnReturn(Text1, Command1);
    connect(commandC, &QPushButton::clicked, this, &frmGetXIMU::commandC_Click);
    connect(commandT, &QPushButton::clicked, this, &frmGetXIMU::commandT_Click);
    DialogKeys::bind(this, commandC, commandT);

    // The editors lie over the list's cells.
    TxtInputSL = makeEditor(ListView1->viewport(), QStringLiteral("TxtInputSL"));
    TxtInputJG = makeEditor(ListView1->viewport(), QStringLiteral("TxtInputJG"));
    TxtInputZK = makeEditor(ListView1->viewport(), QStringLiteral("TxtInputZK"));
    for (QLineEdit *editor : {TxtInputSL, TxtInputJG, TxtInputZK})
        editor->installEventFilter(this);
    // A double click on a cell that has no editor accepts, as OK does.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *, int column) {
                if (column != Quantity && column != Price && column != Discount) commandC->click();
            });

    resize(sizeHint());
}

frmGetXIMU *frmGetXIMU::open(qint32 supplierId) {
    return Forms::load<frmGetXIMU>(Opening{supplierId});
}

void frmGetXIMU::reopen(const Opening &opening) {
    supplier_ = opening.supplierId;
}

frmGetXIMU::~frmGetXIMU() {
    delete sort_;
}

QSize frmGetXIMU::sizeHint() const {
    return {Twips::toPx(9600), Twips::toPx(6915)};
}

void frmGetXIMU::Form_Load() {
    pages->restart();
    ListView1->setColumnCount(9);
    ListView1->setHeaderLabels(
        {QStringLiteral("书名"), QStringLiteral("类别"), QStringLiteral("数量"),
         QStringLiteral("价格"), QStringLiteral("折扣"), QStringLiteral("折扣说明"),
         QStringLiteral("个数"), QStringLiteral("编号"), QStringLiteral("书号")});
    // The designed widths (twips) as proportions: all nine are more than the
    // window is wide, so they share out its width; pieces per pack stays hidden.
    ColumnFit::keepFitting(ListView1, {3600, 1400, 1000, 1000, 1000, 2000, 0, 1500, 1500});
    LoadPageCount();
    pages->showButtonByCount();
    pages->loadCurrentPage();
}

bool frmGetXIMU::LoadPageCount() {
    const Gateway::PartialNumber count =
        GoodsSearchGateway::supplierGoodsPageCount(supplier_, pages->pageSize());
    pages->setPageCount(count.value.value_or(pages->pageCount()));
    return count.ok();
}

bool frmGetXIMU::LoadListPage(qint64 page) {
    const Gateway::PartialRows<SupplierGoods> goods =
        GoodsSearchGateway::supplierGoodsPage(supplier_, int(page), pages->pageSize());
    const QIcon icon = ImageList2::icon(QStringLiteral("Ximu"));
    for (const SupplierGoods &g : goods.value) {
        const QString key = g.id + QStringLiteral(" ID");
        if (KeyedList::find(ListView1, key)) continue;
        auto *row = new QTreeWidgetItem(QStringList{g.name, g.category, QStringLiteral("0"),
                                                    g.price, QStringLiteral("1"), g.discountNote,
                                                    g.pieces, g.code, g.number});
        KeyedList::setKey(row, key);
        row->setIcon(0, icon);
        row->setData(0, Qt::UserRole + 2, page);
        row->setCheckState(0, Qt::Unchecked);
        ListView1->addTopLevelItem(row);
        lastItem_ = row;
    }
    sort_->resort();
    return goods.ok();
}

void frmGetXIMU::showEvent(QShowEvent *event) {
    FormBase::showEvent(event);
    if (event->spontaneous()) return;
    Form_Activate();
    ListView1->setFocus(Qt::OtherFocusReason);
}

// The goods the caller's order holds get their mark; marks are never taken
// away here.
void frmGetXIMU::Form_Activate() {
    const QString held = Tag::of(this);
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = ListView1->topLevelItem(i);
        const QString id = QString::number(KeyedList::idOf(KeyedList::key(row)));
        if (held.contains(u',' + id + u',', Qt::CaseSensitive)) row->setCheckState(0, Qt::Checked);
    }
}

void frmGetXIMU::resizeEvent(QResizeEvent *event) {
    FormBase::resizeEvent(event);
    const int toolbar = Toolbar1->sizeHint().height();
    const int panel = Twips::toPx(PanelHeight);
    Toolbar1->setGeometry(0, 0, width(), toolbar);
    Picture1->setGeometry(0, height() - panel, width(), panel);
    ListView1->setGeometry(0, toolbar, width(), std::max(0, height() - panel - toolbar));
}

void frmGetXIMU::Command1_Click() {
    ListSearch::findNext(ListView1, Text1->text(), lastItem_, Name);
}

void frmGetXIMU::ListView1_ColumnClick(int column) {
    sort_->columnClick(column);
}

void frmGetXIMU::ListView1_MouseDown(const QPoint &pos) {
    hitItem_ = ListView1->itemAt(pos);
}

void frmGetXIMU::ListView1_MouseUp(Qt::MouseButton button, const QPoint &pos) {
    if (!hitItem_) return;
    editItem_ = hitItem_;
    if (button != Qt::LeftButton) return;
    const int column = ListView1->header()->logicalIndexAt(pos.x());
    if (column == Quantity)
        openEditorAt(TxtInputSL, column);
    else if (column == Price)
        openEditorAt(TxtInputJG, column);
    else if (column == Discount)
        openEditorAt(TxtInputZK, column);
}

void frmGetXIMU::openEditorAt(QLineEdit *editor, int column) {
    const QRect cell = ListView1->visualItemRect(editItem_);
    const int left = ListView1->header()->sectionViewportPosition(column);
    editor->setGeometry(left + 1, cell.top(), ListView1->columnWidth(column) - 1,
                        std::max(cell.height(), editor->sizeHint().height()));
    editor->setText(editItem_->text(column));
    editor->show();
    editor->raise();
    editor->setFocus();
    editor->selectAll();
}

int frmGetXIMU::editorColumn(const QLineEdit *editor) const {
    if (editor == TxtInputSL) return Quantity;
    if (editor == TxtInputJG) return Price;
    return Discount;
}

QLineEdit *frmGetXIMU::openEditor() const {
    for (QLineEdit *editor : {TxtInputSL, TxtInputJG, TxtInputZK})
        if (!editor->isHidden()) return editor;
    return nullptr;
}

bool frmGetXIMU::isNumber(const QString &text) {
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    return number.match(text.trimmed()).hasMatch();
}

double frmGetXIMU::numberValue(const QString &text) {
    return isNumber(text) ? text.trimmed().toDouble() : 0.0;
}

// The message refusing an editor's entry; empty when the entry passes. A
// discount is a factor from 0 to 1. The row as the entry leaves it must lie
// within the range the order window totals exactly, with the order window's
// range message: a pick outside it would never reach the order.
QString frmGetXIMU::refusal(const QLineEdit *editor, const QString &text) const {
    using namespace OrderArithmetic;
    if (!isNumber(text)) return editor == TxtInputZK ? DiscountMessage : NumberMessage;
    if (editor == TxtInputZK) {
        const double factor = numberValue(text);
        if (factor < 0 || factor > 1) return DiscountMessage;
    }
    if (!editItem_) return {};
    LineCells row{editItem_->text(Quantity),
                  editItem_->text(Price),
                  QString(),
                  editItem_->text(Discount),
                  QString(),
                  QString(),
                  QString(),
                  editItem_->text(Pieces)};
    (editor == TxtInputSL ? row.quantity : editor == TxtInputJG ? row.price : row.discount) = text;
    applyQuantityEdit(row);
    return checkRange(row, Totals());
}

bool frmGetXIMU::acceptable(const QLineEdit *editor, const QString &text) const {
    return refusal(editor, text).isEmpty();
}

// The check of an editor; a refused value shows its message.
bool frmGetXIMU::Validate(QLineEdit *editor) {
    const QString message = refusal(editor, editor->text());
    if (message.isEmpty()) return true;
    MsgBox::show(message);
    return false;
}

// Ends the open editor, if any: a valid value goes into its cell, a refused
// one shows its message and keeps the editor open with the focus. The list
// calls it on every press, so a cell is written back whether or not the
// window had the focus to lose.
bool frmGetXIMU::commitEditor() {
    QLineEdit *editor = openEditor();
    if (!editor) return true;
    validating_ = true;
    const bool ok = Validate(editor);
    validating_ = false;
    if (!ok) {
        editor->setFocus();
        return false;
    }
    LostFocus(editor);
    return true;
}

// Writes a valid editor's text back into its cell; the quantity sets the
// row's mark when it is not 0 and clears it when it is.
void frmGetXIMU::LostFocus(QLineEdit *editor) {
    editor->hide();
    if (!hitItem_ || !editItem_) return;
    const int column = editorColumn(editor);
    editItem_->setText(column, editor->text());
    if (column == Quantity)
        editItem_->setCheckState(0, numberValue(editor->text()) != 0 ? Qt::Checked : Qt::Unchecked);
}

// Focus losses that do not end the editor: the window losing the focus (to
// another program, a menu or a message box) leaves the user in the editor;
// a press on the list or on OK or cancel ends the editor in its own handler,
// which runs whether or not the window has the focus to lose.
bool frmGetXIMU::leavesEditorOpen(const QFocusEvent *event) const {
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return true;
    if (event->reason() != Qt::MouseFocusReason) return false;
    const QWidget *target = QApplication::focusWidget();
    return target == ListView1 || target == ListView1->viewport() || target == commandC ||
           target == commandT;
}

std::optional<QList<frmGetXIMU::PickedGoods>> frmGetXIMU::acceptedGoods() const {
    if (!CheckOK->isChecked()) return std::nullopt;
    QList<PickedGoods> goods;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = ListView1->topLevelItem(i);
        goods.append({KeyedList::key(row), row->text(Name), row->text(Category),
                      row->text(Quantity), row->text(Price), row->text(Discount),
                      row->text(DiscountNote), row->text(Pieces), row->text(Code),
                      row->text(Number)});
    }
    return goods;
}

QList<QTreeWidgetItem *> frmGetXIMU::pickedRows() const {
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = ListView1->topLevelItem(i);
        if (numberValue(row->text(Quantity)) != 0) rows.append(row);
    }
    return rows;
}

void frmGetXIMU::commandC_Click() {
    // An editor still open with a value it refuses keeps the window open.
    if (!commitEditor()) return;
    CheckOK->setChecked(true);
    hideForm();
}

void frmGetXIMU::commandT_Click() {
    if (QLineEdit *editor = openEditor()) {
        if (acceptable(editor, editor->text()))
            LostFocus(editor);
        else
            editor->hide();
    }
    CheckOK->setChecked(false);
    hideForm();
}

void frmGetXIMU::Toolbar1_ButtonClick(QAction *button) {
    if (!CheckConnectionForClick()) return;
    if (button->objectName() != u"Exit") return;
    CheckOK->setChecked(false);
    unloadMe();
}

bool frmGetXIMU::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ListView1->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The open editor ends first; one that refuses its value keeps
            // the focus and the press goes no further.
            pressRefused_ = !commitEditor();
            if (pressRefused_) return true;
            ListView1_MouseDown(static_cast<QMouseEvent *>(event)->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            if (std::exchange(pressRefused_, false)) return true;
            auto *mouse = static_cast<QMouseEvent *>(event);
            ListView1_MouseUp(mouse->button(), mouse->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonDblClick && openEditor()) {
            return true;
        }
    } else if (auto *editor = qobject_cast<QLineEdit *>(watched)) {
        if (event->type() == QEvent::FocusIn) {
            QTimer::singleShot(0, editor, &QLineEdit::selectAll);
        } else if (event->type() == QEvent::KeyPress && !editor->isHidden()) {
            // Return ends the editor into its cell and goes back to the list;
            // Escape drops what was typed. Neither reaches OK or cancel.
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (commitEditor()) ListView1->setFocus(Qt::OtherFocusReason);
                return true;
            }
            if (key == Qt::Key_Escape) {
                editor->hide();
                ListView1->setFocus(Qt::OtherFocusReason);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && !editor->isHidden() && !validating_ &&
                   !leavesEditorOpen(static_cast<QFocusEvent *>(event))) {
            // A refused value keeps the focus in the editor.
            validating_ = true;
            const bool ok = Validate(editor);
            validating_ = false;
            if (ok)
                LostFocus(editor);
            else
                QTimer::singleShot(0, editor, [editor] { editor->setFocus(); });
        }
    }
    return FormBase::eventFilter(watched, event);
}
