#include "lookup/pagedpicker.h"
#include "base/session.h"
#include "ui/imagelist.h"
#include "ui/keyedlist.h"
#include "platform/msgbox.h"
#include "ui/pagedlist.h"
#include "net/portalread.h"
#include "platform/twips.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

const PagedPicker::Design PagedPicker::Brands = {"选择品牌", false,  "MUMU",
                                                 "id,ximu,", "Mumu", false};
const PagedPicker::Design PagedPicker::Manufacturers = {"选择生产商", true,   "CYXX",
                                                        "id,qiye,",   "Cyxx", true};

PagedPicker::PagedPicker(const Design &design) : design_(design) {
    setWindowTitle(QString::fromUtf8(design.caption));
    ListView1 = reportList(QStringLiteral("ListView1"), 30, 60, 5400, 5760);
    ListView1->viewport()->installEventFilter(this);
    pages = new PagedList(ListView1, QStringLiteral("Command2"),
                          [this](qint64 page) { LoadListPage(page); });
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(Twips::rect(120, 5925, 4125, 345));
    Command1 = new QPushButton(QStringLiteral("搜索"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(Twips::rect(4245, 5925, 1170, 375));
    const QString word = QString::fromLatin1(design.word);
    idBox = resultBox(QStringLiteral("Text") + word + QStringLiteral("_id"));
    nameBox = resultBox(QStringLiteral("Text") + word);
    createButtons(6480, QStringLiteral("取消[&E]"));
    connect(Command1, &QPushButton::clicked, this, &PagedPicker::Command1_Click);
    connect(commandC, &QPushButton::clicked, this, &PagedPicker::commandC_Click);
    connect(commandT, &QPushButton::clicked, this, &PagedPicker::commandT_Click);
    acceptFromList(ListView1, [this](QTreeWidgetItem *row) { pickedItem_ = row; });
}

void PagedPicker::Form_Load() {
    pages->restart();
    ListView1->setHeaderLabels({QStringLiteral("名称")});
    ListView1->setColumnWidth(0, Twips::toPx(5400 - 60));
    LoadPageCount();
    pages->loadCurrentPage();
}

QString PagedPicker::condition() const {
    if (design_.byOwnTrade) return QStringLiteral("HAYE_ID=") + QString::number(session().OwnTradeId);
    return QStringLiteral("NOTH=TRUE");
}

void PagedPicker::LoadPageCount() {
    const auto folder =
        design_.loginFolder ? PortalRequest::Folder::Login : PortalRequest::Folder::Product;
    qint64 count = pages->pageCount();
    PortalRead::firstCellNumber(
        PortalRequest::pickerPageCountQuery(folder, QString::fromLatin1(design_.table),
                                            pages->pageSize(), condition()),
        count);
    pages->setPageCount(count);
}

void PagedPicker::LoadListPage(qint64 page) {
    const auto folder =
        design_.loginFolder ? PortalRequest::Folder::Login : PortalRequest::Folder::Product;
    const QString address = PortalRequest::pickerPageQuery(
        folder, QString::fromLatin1(design_.table), QString::fromLatin1(design_.fields), int(page),
        pages->pageSize(), condition());
    const QIcon icon = ImageList2::icon(QStringLiteral("Shxi"));
    PortalRead::rows(address, 2, [this, &icon](const QStringList &cells) {
        // A row already listed (pages that overlap) is not added twice.
        if (QTreeWidgetItem *row =
                KeyedList::addRow(ListView1, cells.at(0) + QStringLiteral(" ID"), cells.at(1)))
            row->setIcon(0, icon);
    });
}

void PagedPicker::selectRow(QTreeWidgetItem *row) {
    ListView1->scrollToItem(row);
    ListView1->setCurrentItem(row);
    ListView1->setFocus();
}

void PagedPicker::Command1_Click() {
    if (Text1->text().isEmpty()) return;
    const QString text = Text1->text().trimmed();
    const int n = ListView1->topLevelItemCount();
    QTreeWidgetItem *found = nullptr;
    if (n > 0) {
        // Positions from 1; the first row counts as selected until another is.
        QTreeWidgetItem *current = ListView1->currentItem();
        const int s = current ? ListView1->indexOfTopLevelItem(current) + 1 : 1;
        auto matches = [&](int position) {
            QTreeWidgetItem *row = ListView1->topLevelItem(position - 1);
            return row->text(0).contains(text, Qt::CaseSensitive) ? row : nullptr;
        };
        for (int k = s + 1; k <= n && !found; ++k)
            found = matches(k);
        for (int k = 1; k <= s && !found; ++k)
            found = matches(k);
    }
    if (found) {
        pickedItem_ = found;
        selectRow(found);
        return;
    }
    MsgBox::show(QStringLiteral("没有匹配的条目"));
    if (pickedItem_) selectRow(pickedItem_);
}

void PagedPicker::ListView1_MouseDown(Qt::MouseButton, const QPoint &pos) {
    pickedItem_ = ListView1->itemAt(pos);
}

void PagedPicker::commandC_Click() {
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
    return PickerWindow::eventFilter(watched, event);
}
