/*
 * Runs the goods search window: a category tree and three search tabs sit in the left pane of a
 * split pane, and a paged goods list fills the right pane. A press on a category node, the goods
 * search and a release on a found firm or brand all go through startGoodsListing. It clears the
 * goods list, restarts the pager while keeping the last page count, reads the first page and the
 * page count, and reports the outcome on the status bar; the load-more button then reads later
 * pages with the stored condition_. Presses and releases reach the handlers through eventFilter on
 * the viewports. A press records hitItem_ and hitList_, which the release and menu handlers check
 * before use. A right-button release on a goods row fills handedOver_ and pops up the menu.
 */
#include "lookup/frmselect.h"

#include "base/session.h"
#include "gateways/categorygateway.h"
#include "gateways/goodssearchgateway.h"
#include "gateways/portalid.h"
#include "lookup/columnfit.h"
#include "lookup/columnsort.h"
#include "lookup/detailwindow.h"
#include "lookup/goodslist.h"
#include "lookup/listsearch.h"
#include "net/ras.h"
#include "platform/forms.h"
#include "platform/tray.h"
#include "platform/twips.h"
#include "ui/exittoolbar.h"
#include "ui/imagelist.h"
#include "ui/keyedlist.h"
#include "ui/onlinecheck.h"
#include "ui/pagedlist.h"
#include "ui/reportlist.h"
#include "ui/splitpane.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <limits>

namespace {
// A tree node's tag tells the trade root from first-level and second-level categories;
// TreeView1_MouseDown acts only on the two category tags, so a press on the root lists nothing.
constexpr int TagRole = Qt::UserRole + 2; // a tree node's tag: "haye", "lebi1", "lebi2"
const QString TradeTag = QStringLiteral("haye");
const QString FirstLevelTag = QStringLiteral("lebi1");
const QString SecondLevelTag = QStringLiteral("lebi2");
// Texts that tellOutcome puts on the status bar: nothing found for goods, firms or brands, and a
// read that failed.
const QString NoGoodsText = QStringLiteral("没有找到符合条件的商品");
const QString NoFirmsText = QStringLiteral("没有找到符合条件的企业");
const QString NoBrandsText = QStringLiteral("没有找到符合条件的品牌");
const QString ReadFailedText = QStringLiteral("读取失败，请稍后重试");

// Inside a search tab (twips from the page's top left): the button, then each
// label above its box, then the list of the firm and brand tabs.
constexpr int Margin = 50;
// Label k sits at FirstLabelTop + k * LabelStep and its box LabelToBox below it. In the firm and
// brand tabs the second box ends at 480 + 630 + 210 + 300 = 1620, so the list at ListTop 1755
// starts below it.
constexpr int ButtonTop = 60;
constexpr int FirstLabelTop = 480;
constexpr int LabelStep = 630;
constexpr int LabelToBox = 210;
constexpr int ListTop = 1755;

// The filter goes to the parent's window, so the parent must already be inside the form; searchTab
// adds its page to SSTab1 before returning, so eventFilter also gets the presses of ListView2 and
// ListView3.
QTreeWidget *makeList(QWidget *parent, const QString &name) {
    QTreeWidget *list = ReportList::create(parent, name);
    list->viewport()->installEventFilter(parent->window());
    return list;
}
} // namespace

FrmSelect::FrmSelect() {
    setWindowTitle(QStringLiteral("商品检索"));

    Toolbar1 = ExitToolbar::create(this);
    connect(Toolbar1, &QToolBar::actionTriggered, this, &FrmSelect::Toolbar1_ButtonClick);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    // Four tabs side by side in the designed width of the tab control.
    SSTab1->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 7px; }"));
    auto *categoryPage = new QWidget;
    categoryPage->setObjectName(QStringLiteral("SSTab1_0"));
    SSTab1->addTab(categoryPage, QStringLiteral("类别"));
    TreeView1 = new QTreeWidget(categoryPage);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    // Presses on the tree reach eventFilter, which calls TreeView1_MouseDown; the filter on the
    // page lets placeTabPage resize the tree with its page.
    TreeView1->viewport()->installEventFilter(this);
    categoryPage->installEventFilter(this);
    // The search tabs follow the category tab, so they take indices 1 to 3 and the object names
    // SSTab1_1 to SSTab1_3.
    buildSearchTabs();

    ListView1 = makeList(this, QStringLiteral("ListView1"));
    ListView1->header()->setSectionsClickable(true);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            &FrmSelect::ListView1_ColumnClick);
    goods_ = new GoodsList(ListView1);
    sort_ = new ColumnSort(ListView1);
    // The load-more callback ignores the page number it gets. LoadGoodsPage takes the page from
    // pages->pageNo() and reads with condition_, so condition_ must hold the listing the pager is
    // paging.
    pages = new PagedList(ListView1, QStringLiteral("Command5"),
                          [this](qint64) { LoadGoodsPage(condition_); });
    // Load-more first checks the connection, and the check's text goes to the status bar.
    pages->setGate([this] { return online(); });

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    mnuGetx = new QMenu(this);
    mnuGetx->setObjectName(QStringLiteral("mnuGetx"));
    connect(menuItem(QStringLiteral("mnuXimux"), QStringLiteral("商品详细内容")),
            &QAction::triggered, this, &FrmSelect::mnuXimux_Click);
    connect(menuItem(QStringLiteral("mnuChyex"), QStringLiteral("品牌详细内容")),
            &QAction::triggered, this, &FrmSelect::mnuChyex_Click);
    connect(menuItem(QStringLiteral("mnuQiyex"), QStringLiteral("企业详细内容")),
            &QAction::triggered, this, &FrmSelect::mnuQiyex_Click);
    mnuGetx->addSeparator()->setObjectName(QStringLiteral("mnuTemp1"));
    connect(menuItem(QStringLiteral("mnuXimuy"), QStringLiteral("同名商品目录")),
            &QAction::triggered, this, &FrmSelect::mnuXimuy_Click);
    connect(menuItem(QStringLiteral("mnuChyey"), QStringLiteral("同品牌商品")), &QAction::triggered,
            this, &FrmSelect::mnuChyey_Click);
    connect(menuItem(QStringLiteral("mnuQiyey"), QStringLiteral("同企业商品")), &QAction::triggered,
            this, &FrmSelect::mnuQiyey_Click);
    mnuGetx->addSeparator()->setObjectName(QStringLiteral("mnuTemp2"));
    connect(menuItem(QStringLiteral("mnuGOHU_JH"), QStringLiteral("添加新订单")),
            &QAction::triggered, this, &FrmSelect::mnuGOHU_JH_Click);

    split_ = new SplitPane(this, {Toolbar1, StatusBar1, SSTab1, ListView1, nullptr}, 2730);
    split_->setLowerBoundInclusive(true);
    // The split pane places the tab control through placeLeftPane.
    split_->setLeftPlacer([this](int l, int t, int w, int h) { placeLeftPane(l, t, w, h); });
    resize(sizeHint());
}

// goods_ and sort_ are deleted here; the widgets go with their Qt parents.
FrmSelect::~FrmSelect() {
    delete goods_;
    delete sort_;
}

QSize FrmSelect::sizeHint() const {
    return {Twips::toPx(9570), Twips::toPx(6885)};
}

QAction *FrmSelect::menuItem(const QString &name, const QString &caption) {
    QAction *action = mnuGetx->addAction(caption);
    action->setObjectName(name);
    return action;
}

// Builds one search tab with a button and a label and box for each label text. Labels are placed
// now. Boxes, button and list are placed by placeTabPage each time the page is resized.
QWidget *FrmSelect::searchTab(const QString &caption, const QStringList &labels,
                              const QString &boxName, QList<QLineEdit *> &boxes,
                              const QString &buttonName, QPushButton *&button) {
    auto *page = new QWidget;
    // The count before addTab is the new page's index: goods 1, firms 2, brands 3.
    page->setObjectName(QStringLiteral("SSTab1_") + QString::number(SSTab1->count()));
    SSTab1->addTab(page, caption);
    button = new QPushButton(QStringLiteral("查找"), page);
    button->setObjectName(buttonName);
    for (int k = 0; k < labels.size(); ++k) {
        auto *label = new QLabel(labels.at(k), page);
        label->setObjectName(boxName + QStringLiteral("Label_") + QString::number(k));
        label->setGeometry(Twips::rect(Margin, FirstLabelTop + k * LabelStep, 810, 270));
        auto *box = new QLineEdit(page);
        box->setObjectName(boxName + QStringLiteral("_") + QString::number(k));
        boxes.append(box);
    }
    // Resize events of the page reach eventFilter, which lays out the page's children.
    page->installEventFilter(this);
    return page;
}

void FrmSelect::buildSearchTabs() {
    const QString name = QStringLiteral("名    称");
    searchTab(QStringLiteral("商品"),
              {name, QStringLiteral("类    别"), QStringLiteral("属    性")},
              QStringLiteral("TxtField1"), TxtField1, QStringLiteral("Command1"), Command1);
    QWidget *firms =
        searchTab(QStringLiteral("企业"), {name, QStringLiteral("地    址")},
                  QStringLiteral("TxtField2"), TxtField2, QStringLiteral("Command2"), Command2);
    // The list is made after the tab's boxes and button and is the page's only QTreeWidget, which
    // placeTabPage finds with findChild.
    ListView2 = makeList(firms, QStringLiteral("ListView2"));
    QWidget *brands =
        searchTab(QStringLiteral("品牌"), {name, QStringLiteral("介    绍")},
                  QStringLiteral("TxtField3"), TxtField3, QStringLiteral("Command3"), Command3);
    ListView3 = makeList(brands, QStringLiteral("ListView3"));
    connect(Command1, &QPushButton::clicked, this, &FrmSelect::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &FrmSelect::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &FrmSelect::Command3_Click);
    // Return in a box of a search tab searches, as its button "查找" does.
    for (QLineEdit *box : TxtField1)
        ListSearch::searchOnReturn(box, Command1);
    for (QLineEdit *box : TxtField2)
        ListSearch::searchOnReturn(box, Command2);
    for (QLineEdit *box : TxtField3)
        ListSearch::searchOnReturn(box, Command3);
}

// The tab control keeps its width through every layout but a bar drag.
void FrmSelect::placeLeftPane(int left, int top, int width, int height) {
    // A negative width or height from the split pane is ignored, and the tab control stays where
    // it was.
    if (width < 0 || height < 0) return;
    SSTab1->setGeometry(Twips::rect(left, top, width, height));
}

// What is inside a tab follows the size of its page: the tree fills its page;
// the boxes and lists take the page's width less the margins, the lists the
// height below their top; the button stands at the right.
void FrmSelect::placeTabPage(QWidget *page) {
    // The category page holds only the tree, which takes the whole page.
    if (page == TreeView1->parentWidget()) {
        TreeView1->setGeometry(page->rect());
        return;
    }
    const int w = Twips::fromPx(page->width());
    const int h = Twips::fromPx(page->height());
    // A page 3000 twips wide gives boxes 2900 wide; a page narrower than 100 twips gives 0 rather
    // than a negative width.
    const int inner = std::max(0, w - 2 * Margin);
    const auto boxes = page->findChildren<QLineEdit *>();
    for (int k = 0; k < boxes.size(); ++k)
        boxes.at(k)->setGeometry(
            Twips::rect(Margin, FirstLabelTop + k * LabelStep + LabelToBox, inner, 300));
    if (auto *button = page->findChild<QPushButton *>())
        button->setGeometry(Twips::rect(std::max(Margin, w - Margin - 915), ButtonTop, 915, 300));
    if (auto *list = page->findChild<QTreeWidget *>()) {
        // For a page 4000 twips high the list gets 4000 - 1755 - 50 = 2195.
        list->setGeometry(Twips::rect(Margin, ListTop, inner, std::max(0, h - ListTop - Margin)));
    }
}

void FrmSelect::SetupColumns() {
    goods_->setupColumns();
    // One column that fills its list, whether or not a scroll bar takes its room.
    for (QTreeWidget *list : {ListView2, ListView3}) {
        list->setHeaderLabels({QStringLiteral("名称")});
        ColumnFit::keepFitting(list, {1});
    }
}

void FrmSelect::Form_Load() {
    // The root node carries the session's own trade name and gets the first-level categories
    // (parent id 0) at once; second-level categories are read only when a first-level node is
    // pressed.
    detailFlags_.clear();
    pages->restart();
    SetupColumns();
    TreeView1->setSortingEnabled(true);
    TreeView1->sortByColumn(0, Qt::AscendingOrder);
    TreeView1->setRootIsDecorated(true);
    auto *root = new QTreeWidgetItem(TreeView1, QStringList{session().OwnTradeName});
    root->setIcon(0, ImageList2::icon(1));
    root->setData(0, TagRole, TradeTag);
    LoadCategoryLevel(root, 0, FirstLevelTag);
    root->setExpanded(true);
    // There is no listing yet, so load-more stays hidden until startGoodsListing shows it by page
    // count.
    pages->button()->hide();
    showModeless();
}

void FrmSelect::Form_Unload() {
    detailFlags_.unloadFlagged();
}

bool FrmSelect::LoadCategoryLevel(QTreeWidgetItem *parent, qint64 parentId, const QString &tag) {
    // Rows read before a failure are still added; the result says whether the whole read
    // succeeded.
    const auto categories = CategoryGateway::categories(parentId, session().OwnTradeId);
    const QIcon icon = ImageList2::icon(QStringLiteral("Lebi"));
    for (const LookupRow &row : categories.value) {
        // The key is the id followed by " XID", which TreeView1_MouseDown turns back into the id;
        // icon and tag are set only when addChild gives a node.
        if (QTreeWidgetItem *node =
                KeyedList::addChild(parent, row.id + QStringLiteral(" XID"), row.name)) {
            node->setIcon(0, icon);
            node->setData(0, TagRole, tag);
        }
    }
    return categories.ok();
}

bool FrmSelect::LoadGoodsPage(const QString &condition) {
    // Right after restart this is the first page; load-more then asks for later pages. The page is
    // narrowed to int for the gateway.
    const qint64 page = pages->pageNo();
    auto goods = GoodsSearchGateway::goodsPage(condition, int(page), pages->pageSize());
    const bool read = goods.ok();
    // Rows read before a failure stay listed.
    goods_->appendHits(std::move(goods.value), page);
    // Appended rows are re-sorted so they follow the column sort the user chose.
    sort_->resort();
    return read;
}

bool FrmSelect::LoadGoodsPageCount(const QString &condition) {
    const auto count = GoodsSearchGateway::goodsPageCount(condition, pages->pageSize());
    // A count that cannot be read keeps the pager's current count.
    pages->setPageCount(count.value.value_or(pages->pageCount()));
    return count.ok();
}

// The rows of a firm or brand search into its list; false when the read failed.
bool FrmSelect::listNamed(QTreeWidget *list, const Gateway::PartialRows<LookupRow> &found,
                          const QString &iconName) {
    const QIcon icon = ImageList2::icon(iconName);
    for (const LookupRow &entry : found.value)
        if (QTreeWidgetItem *row =
                KeyedList::addRow(list, entry.id + QStringLiteral(" ID"), entry.name))
            row->setIcon(0, icon);
    return found.ok();
}

// A list that is cleared takes the row pointer of the last press with it.
void FrmSelect::clearList(QTreeWidget *list) {
    // Clearing deletes the rows, so the remembered press is dropped; otherwise a later release or
    // menu choice would use a deleted row.
    if (hitList_ == list) {
        hitItem_ = nullptr;
        hitList_ = nullptr;
    }
    if (list == ListView1) {
        // The load-more button belongs to the listing that is gone: left
        // visible it would append a later page of that listing to an empty
        // list. A new listing shows it again by its page count.
        goods_->clear();
        pages->button()->hide();
    } else {
        list->clear();
    }
}

void FrmSelect::startGoodsListing(const QString &condition) {
    clearList(ListView1);
    // A count that cannot be read leaves the one of the listing before.
    const qint64 count = pages->pageCount();
    pages->restart();
    pages->setPageCount(count);
    // condition_ is set before the first read, so load-more pages the new listing.
    condition_ = condition;
    const bool read = LoadGoodsPage(condition_);
    LoadGoodsPageCount(condition_);
    pages->showButtonByCount();
    // The status bar reflects the page read only; a failed count read is not reported.
    tellOutcome(read, ListView1, NoGoodsText);
}

// The status bar says when a search found nothing or could not be read, so
// that an empty list is never left without a word; a list with rows clears
// what an earlier search said.
void FrmSelect::tellOutcome(bool read, const QTreeWidget *list, const QString &noneText) {
    if (!read)
        StatusBar1->showMessage(ReadFailedText);
    else if (list->topLevelItemCount() == 0)
        StatusBar1->showMessage(noneText);
    else
        StatusBar1->clearMessage();
}

bool FrmSelect::online() {
    // Each click handler returns early when this is false; the check's text goes to the status
    // bar.
    return CheckConnectionForClick([this](const QString &text) { StatusBar1->showMessage(text); });
}

void FrmSelect::TreeView1_MouseDown(const QPoint &pos) {
    if (!online()) return;
    QTreeWidgetItem *node = TreeView1->itemAt(pos);
    if (!node) return;
    const QString tag = node->data(0, TagRole).toString();
    const qint64 id = KeyedList::idOf(KeyedList::key(node));
    const GoodsSearchGateway::Listing condition = GoodsSearchGateway::inCategory(id);
    // A first-level node reads its second-level children only while it has none, so a category
    // without children is read again on every press. The goods of the category are listed for both
    // levels.
    if (tag == FirstLevelTag) {
        clearList(ListView1);
        if (node->childCount() == 0) {
            LoadCategoryLevel(node, id, SecondLevelTag);
            node->setExpanded(true);
        }
        startGoodsListing(condition);
    } else if (tag == SecondLevelTag) {
        startGoodsListing(condition);
    }
}

void FrmSelect::Command1_Click() {
    if (!online()) return;
    clearList(ListView1);
    const GoodsSearchGateway::Listing listing = GoodsSearchGateway::matching(
        TxtField1.at(0)->text(), TxtField1.at(1)->text(), TxtField1.at(2)->text());
    // When the three boxes give an empty condition, nothing is read: the list stays empty and the
    // status bar is cleared.
    if (listing.isEmpty()) {
        StatusBar1->clearMessage();
        return;
    }
    startGoodsListing(listing);
}

void FrmSelect::Command2_Click() {
    if (!online()) return;
    clearList(ListView2);
    const auto found = GoodsSearchGateway::firms(TxtField2.at(0)->text(), TxtField2.at(1)->text());
    // Nothing was searched, so the list stays cleared and so does the status bar.
    if (!found.searched)
        StatusBar1->clearMessage();
    else
        tellOutcome(listNamed(ListView2, found.rows, QStringLiteral("Qyxx")), ListView2,
                    NoFirmsText);
}

void FrmSelect::Command3_Click() {
    if (!online()) return;
    clearList(ListView3);
    const auto found = GoodsSearchGateway::brands(TxtField3.at(0)->text(), TxtField3.at(1)->text());
    if (!found.searched)
        StatusBar1->clearMessage();
    else
        tellOutcome(listNamed(ListView3, found.rows, QStringLiteral("Ximu")), ListView3,
                    NoBrandsText);
}

void FrmSelect::ListView_MouseDown(QTreeWidget *list, const QPoint &pos) {
    // Every press records the row under the cursor, or none. hitList_ keeps a release in one list
    // from acting on a row pressed in another.
    hitItem_ = list->itemAt(pos);
    hitList_ = hitItem_ ? list : nullptr;
}

void FrmSelect::ListView1_MouseUp(Qt::MouseButton button, const QPoint &globalPos) {
    if (!hitItem_ || hitList_ != ListView1) return;
    if (!online()) return;
    if (button != Qt::RightButton) return;
    // The firm is taken from the id at the start of column 6 and the text of column 4, the brand
    // from column 7, and the goods from the row's key.
    handedOver_.firm = {PortalId::leading32(hitItem_->text(6)), hitItem_->text(4)};
    handedOver_.brandId = PortalId::leading32(hitItem_->text(7));
    handedOver_.goodsId = PortalId::leading32(KeyedList::key(hitItem_));
    mnuGetx->popup(globalPos);
}

void FrmSelect::ListView2_MouseUp() {
    if (!hitItem_ || hitList_ != ListView2) return;
    // A release of any button on a firm row lists that firm's goods; ListView3_MouseUp does the
    // same for brands.
    startGoodsListing(GoodsSearchGateway::ofFirm(KeyedList::idOf(KeyedList::key(hitItem_))));
}

void FrmSelect::ListView3_MouseUp() {
    if (!hitItem_ || hitList_ != ListView3) return;
    startGoodsListing(GoodsSearchGateway::ofBrand(KeyedList::idOf(KeyedList::key(hitItem_))));
}

void FrmSelect::ListView1_ColumnClick(int column) {
    sort_->columnClick(column);
}

void FrmSelect::showDetails(const QString &window, qint32 recordId) {
    // The flag is set only when showFor reports success; Form_Unload hands the flags to
    // unloadFlagged.
    if (DetailWindow::showFor(window, recordId)) detailFlags_.set(window);
}

void FrmSelect::mnuXimux_Click() {
    showDetails(QStringLiteral("frmGetXIMUX"), handedOver_.goodsId);
}

void FrmSelect::mnuChyex_Click() {
    showDetails(QStringLiteral("frmGetCYXXX"), handedOver_.brandId);
}

void FrmSelect::mnuQiyex_Click() {
    showDetails(QStringLiteral("frmGetQYXXX"), handedOver_.firm.id);
}

// The listings read what they need of the row first: starting a listing
// clears the list the row belongs to.
void FrmSelect::mnuXimuy_Click() {
    // A press in another list moves hitList_ away from ListView1, and the menu then does nothing.
    if (!hitItem_ || hitList_ != ListView1) return;
    const QString name = hitItem_->text(1).trimmed();
    startGoodsListing(GoodsSearchGateway::named(name));
}

void FrmSelect::mnuChyey_Click() {
    if (!hitItem_ || hitList_ != ListView1) return;
    // The brand id is read with PortalId::leading from column 7; the firm listing below does the
    // same with column 6.
    startGoodsListing(GoodsSearchGateway::ofBrand(PortalId::leading(hitItem_->text(7))));
}

void FrmSelect::mnuQiyey_Click() {
    if (!hitItem_ || hitList_ != ListView1) return;
    startGoodsListing(GoodsSearchGateway::ofFirm(PortalId::leading(hitItem_->text(6))));
}

void FrmSelect::mnuGOHU_JH_Click() {
    // Uses the firm taken at the last right-click, even if its row has since been cleared.
    PartnerWindows::showNewPurchaseOrder(handedOver_.firm);
}

void FrmSelect::Toolbar1_ButtonClick(QAction *button) {
    if (!online()) return;
    // Exit works only after the connection check; other toolbar actions do nothing here.
    if (button->objectName() == u"Exit") unloadMe();
}

bool FrmSelect::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // The goods columns are refitted to the viewport's width whenever it changes.
    if (type == QEvent::Resize && watched == ListView1->viewport())
        goods_->fitColumns(ListView1->viewport()->width());
    if (type == QEvent::Resize) {
        auto *page = qobject_cast<QWidget *>(watched);
        // Only pages of SSTab1 are laid out; the viewports that also send resizes here are not
        // pages.
        if (page && SSTab1->indexOf(page) >= 0) placeTabPage(page);
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint pos = mouse->position().toPoint();
        // The tree acts on presses only. In the lists a press records the row, and a release is
        // handled by the list it happened in.
        if (watched == TreeView1->viewport()) {
            if (type == QEvent::MouseButtonPress) TreeView1_MouseDown(pos);
        } else {
            for (QTreeWidget *list : {ListView1, ListView2, ListView3}) {
                if (watched != list->viewport()) continue;
                if (type == QEvent::MouseButtonPress) {
                    ListView_MouseDown(list, pos);
                } else if (list == ListView1) {
                    ListView1_MouseUp(mouse->button(), mouse->globalPosition().toPoint());
                } else if (list == ListView2) {
                    ListView2_MouseUp();
                } else {
                    ListView3_MouseUp();
                }
            }
        }
    }
    // The event is never consumed here, so the tree and lists still handle their own clicks after
    // these handlers have run.
    return FormBase::eventFilter(watched, event);
}
