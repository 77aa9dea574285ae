/*
 * Builds the three one-list pickers from a Design. The constructor lays out the list, the hidden
 * id and name boxes and the two buttons, and Form_Load fills the list unless the design waits for
 * a province. A mouse press, Return or a double click on a row copies its key and first-column
 * text into the boxes through pickRow, so the boxes hold the last row taken. listAreasOf fetches
 * again only when the province changes. Accept only hides the window; cancel empties the boxes
 * first, so picked() then gives none.
 */
#include "lookup/listpicker.h"
#include "lookup/columnfit.h"
#include "platform/twips.h"
#include "ui/imagelist.h"
#include "ui/keyedlist.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

using PlaceList = CategoryGateway::PlaceList;
const ListPicker::Design ListPicker::Provinces = {"选择省份", PlaceList::Provinces, "Shen",
                                                  QRect(30, 60, 5400, 6225), false};
const ListPicker::Design ListPicker::Areas = {"选择地区", PlaceList::Areas, "Area",
                                              QRect(30, 45, 5445, 6330), true};
const ListPicker::Design ListPicker::Trades = {"选择行业", PlaceList::Trades, "Haye",
                                               QRect(30, 60, 5475, 6330), false};

// design_ is kept as a reference, so the Design passed in must outlive the picker; the registered
// factories pass the static Provinces, Areas and Trades.
ListPicker::ListPicker(const Design &design) : design_(design) {
    setWindowTitle(QString::fromUtf8(design.caption));
    const QRect r = design.listTwips;
    ListView1 = reportList(QStringLiteral("ListView1"), r.x(), r.y(), r.width(), r.height());
    // The filter sits on the viewport, where mouse presses arrive, so eventFilter sees each press
    // on a row.
    ListView1->viewport()->installEventFilter(this);
    pickBoxes(QString::fromLatin1(design.word), idBox, nameBox);
    createButtons(6480, QStringLiteral("取消[&E]"));
    connect(commandC, &QPushButton::clicked, this, &ListPicker::commandC_Click);
    connect(commandT, &QPushButton::clicked, this, &ListPicker::commandT_Click);
    // Return on a marked row and a double click both fill the boxes through pickRow and then click
    // commandC.
    acceptFromList(ListView1, [this](QTreeWidgetItem *row) { pickRow(row); });
}

void ListPicker::Form_Load() {
    placeAboveCentre();
    ListView1->setHeaderLabels({QStringLiteral("名称")});
    // The column fills the list, whether or not a scroll bar takes its room.
    ColumnFit::keepFitting(ListView1, {design_.listTwips.width() - 60});
    // The areas picker lists nothing here and waits for listAreasOf; the others fetch once with
    // province 0.
    if (!design_.byProvince) LoadList(0);
}

void ListPicker::LoadList(qint64 provinceId) {
    const QIcon icon = ImageList2::icon(QStringLiteral("Shxi"));
    for (const LookupRow &place : CategoryGateway::places(design_.list, provinceId).value) {
        // A key the list already holds is skipped; the other rows still come.
        if (QTreeWidgetItem *row =
                KeyedList::addRow(ListView1, place.id + QStringLiteral(" ID"), place.name))
            row->setIcon(0, icon);
    }
}

void ListPicker::listAreasOf(qint64 provinceId) {
    // loadedProvince_ starts empty, so the first call fetches for any id, 0 included;
    // listAreasOf(5) twice fetches once and keeps the pick made in between.
    if (!design_.byProvince || loadedProvince_ == provinceId) return;
    // The areas belong to the province they were fetched for: another province
    // fetches them anew, and the pick of the old one is dropped.
    ListView1->clear();
    idBox->clear();
    nameBox->clear();
    loadedProvince_ = provinceId;
    LoadList(provinceId);
}

void ListPicker::ListView1_MouseDown(Qt::MouseButton, const QPoint &pos) {
    pickRow(ListView1->itemAt(pos));
}

void ListPicker::pickRow(QTreeWidgetItem *row) {
    // itemAt gives null for a press below the last row, and the boxes then keep the previous pick.
    if (!row) return;
    idBox->setText(KeyedList::key(row));
    nameBox->setText(row->text(0));
}

void ListPicker::commandC_Click() {
    hideForm();
}

void ListPicker::commandT_Click() {
    idBox->clear();
    nameBox->clear();
    hideForm();
}

bool ListPicker::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        ListView1_MouseDown(mouse->button(), mouse->position().toPoint());
    }
    // The press is passed on, so the list still makes the pressed row current and marks it.
    return PickerWindow::eventFilter(watched, event);
}
