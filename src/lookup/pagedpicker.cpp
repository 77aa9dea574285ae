/*
 * Builds the brand and manufacturer pickers, whose list is filled page by page through PagedList.
 * Form_Load restarts the pages, reads the page count and loads the current page; later pages come
 * through the LoadListPage callback and are added to the rows already listed. A press, the search
 * or the keyboard only moves pickedItem_. The boxes are filled from it when accept is clicked, and
 * cancel empties them.
 */
#include "lookup/pagedpicker.h"
#include "base/session.h"
#include "lookup/columnfit.h"
#include "lookup/listsearch.h"
#include "platform/twips.h"
#include "ui/imagelist.h"
#include "ui/keyedlist.h"
#include "ui/pagedlist.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

const PagedPicker::Design PagedPicker::Brands = {"选择品牌", GoodsSearchGateway::PickerList::Brands,
                                                 "Mumu"};
const PagedPicker::Design PagedPicker::Manufacturers = {
    "选择生产商", GoodsSearchGateway::PickerList::Manufacturers, "Cyxx"};

PagedPicker::PagedPicker(const Design &design) : design_(design) {
    setWindowTitle(QString::fromUtf8(design.caption));
    ListView1 = reportList(QStringLiteral("ListView1"), 30, 60, 5400, 5760);
    ListView1->viewport()->installEventFilter(this);
    // PagedList calls LoadListPage with the page to fetch, both at load and from its Command2
    // button.
    pages = new PagedList(ListView1, QStringLiteral("Command2"),
                          [this](qint64 page) { LoadListPage(page); });
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(Twips::rect(120, 5925, 4125, 345));
    Command1 = new QPushButton(QStringLiteral("搜索"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(Twips::rect(4245, 5925, 1170, 375));
    pickBoxes(QString::fromLatin1(design.word), idBox, nameBox);
    createButtons(6480, QStringLiteral("取消[&E]"));
    connect(Command1, &QPushButton::clicked, this, &PagedPicker::Command1_Click);
    // Return in Text1 presses Command1 and goes no further, so it searches instead of accepting
    // the picker.
    ListSearch::searchOnReturn(Text1, Command1);
    connect(commandC, &QPushButton::clicked, this, &PagedPicker::commandC_Click);
    connect(commandT, &QPushButton::clicked, this, &PagedPicker::commandT_Click);
    // The pick only remembers the row; commandC_Click then writes it into the boxes.
    acceptFromList(ListView1, [this](QTreeWidgetItem *row) { pickedItem_ = row; });
}

void PagedPicker::Form_Load() {
    // Restarting first lets a second load of the window begin again from the first page.
    pages->restart();
    ListView1->setHeaderLabels({QStringLiteral("名称")});
    // The column fills the list, whether or not a scroll bar takes its room.
    ColumnFit::keepFitting(ListView1, {5400 - 60});
    LoadPageCount();
    pages->loadCurrentPage();
}

void PagedPicker::LoadPageCount() {
    const Gateway::PartialNumber count =
        GoodsSearchGateway::pickerPageCount(design_.list, pages->pageSize(), session().OwnTradeId);
    // A count that cannot be read leaves the one before.
    pages->setPageCount(count.value.value_or(pages->pageCount()));
}

void PagedPicker::LoadListPage(qint64 page) {
    const QIcon icon = ImageList2::icon(QStringLiteral("Shxi"));
    // The page is narrowed to int for the gateway.
    for (const LookupRow &entry :
         GoodsSearchGateway::pickerPage(design_.list, int(page), pages->pageSize(),
                                        session().OwnTradeId)
             .value) {
        // A row already listed (pages that overlap) is not added twice.
        if (QTreeWidgetItem *row =
                KeyedList::addRow(ListView1, entry.id + QStringLiteral(" ID"), entry.name))
            row->setIcon(0, icon);
    }
}

void PagedPicker::Command1_Click() {
    // A found row becomes pickedItem_, so a following accept takes it; a miss keeps the earlier
    // pick.
    ListSearch::findNext(ListView1, Text1->text(), pickedItem_);
}

void PagedPicker::ListView1_MouseDown(Qt::MouseButton, const QPoint &pos) {
    // A press on empty space sets pickedItem_ to null, and accept then empties the boxes.
    pickedItem_ = ListView1->itemAt(pos);
}

void PagedPicker::commandC_Click() {
    // With no row picked, accept empties the boxes, so picked() gives none, just as after cancel.
    if (pickedItem_) {
        idBox->setText(KeyedList::key(pickedItem_));
        nameBox->setText(pickedItem_->text(0));
    } else {
        idBox->clear();
        nameBox->clear();
    }
    hideForm();
}

void PagedPicker::commandT_Click() {
    idBox->clear();
    nameBox->clear();
    hideForm();
}

bool PagedPicker::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        ListView1_MouseDown(mouse->button(), mouse->position().toPoint());
    }
    // The press is passed on, so the list still makes the pressed row current.
    return PickerWindow::eventFilter(watched, event);
}
