/*
 * Lists the attribute names for one trade and attribute set with a value column. Values are filled
 * from the window's tag at each activation and edited in a hidden line box laid over the cell. A
 * press on the list first writes any open edit back, then records the pressed row; the release
 * over the value column opens the editor there. Accept joins every row's value in list order back
 * into the tag, and cancel sets the tag to an empty string.
 */
#include "lookup/frmgetshxi.h"
#include "base/session.h"
#include "gateways/categorygateway.h"
#include "platform/twips.h"
#include "ui/imagelist.h"
#include "ui/keyedlist.h"
#include "ui/tag.h"
#include "ui/valuestring.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

frmGetSHXI::frmGetSHXI() {
    setWindowTitle(QStringLiteral("其它属性"));
    ListView1 = reportList(QStringLiteral("ListView1"), 30, 60, 5460, 6315);
    ListView1->viewport()->installEventFilter(this);
    txtSelect = new QLineEdit(this);
    txtSelect->setObjectName(QStringLiteral("txtSelect"));
    txtSelect->hide();
    txtSelect->installEventFilter(this);
    createButtons(6480, QStringLiteral("取消[&E]"));
    connect(commandC, &QPushButton::clicked, this, &frmGetSHXI::commandC_Click);
    connect(commandT, &QPushButton::clicked, this, &frmGetSHXI::commandT_Click);
}

void frmGetSHXI::Form_Load() {
    placeAboveCentre();
    ListView1->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("内容")});
    ListView1->setColumnWidth(0, Twips::toPx(1200));
    // The value column is 5460 - 1540 = 3920 twips wide.
    ListView1->setColumnWidth(1, Twips::toPx(5460 - 1540));
}

void frmGetSHXI::listAttributeSet(int kind) {
    // The names belong to one trade and attribute set: the caller's set (or a
    // new trade) fetches them anew, so that accepting keeps every value.
    const std::pair<int, int> wanted{session().OwnTradeId, kind};
    if (loaded_ == wanted) return;
    txtSelect->hide();
    // clear() deletes the rows, so the pointers into them are reset first.
    hitItem_ = editItem_ = nullptr;
    ListView1->clear();
    LoadAttributeNames(kind);
}

void frmGetSHXI::LoadAttributeNames(int kind) {
    // The trade and set are recorded before the fetch, whatever the fetch brings back.
    loaded_ = std::pair<int, int>{session().OwnTradeId, kind};
    const QIcon icon = ImageList2::icon(QStringLiteral("Shxi"));
    for (const LookupRow &name : CategoryGateway::attributeNames(loaded_->first, kind).value) {
        // A name listed twice would shift every later value: it is skipped.
        QTreeWidgetItem *row =
            KeyedList::addRow(ListView1, name.id + QStringLiteral(" ID"), name.name.trimmed());
        if (row) row->setIcon(0, icon);
    }
}

void frmGetSHXI::Form_Activate() {
    // Taking the tag on each activation shows the caller's latest value string.
    valueList_ = Tag::of(this);
    FillValues(valueList_);
}

void frmGetSHXI::FillValues(const QString &valueString) {
    const int n = ListView1->topLevelItemCount();
    const QStringList values = ValueString::split(valueString, n);
    for (int k = 0; k < n; ++k)
        ListView1->topLevelItem(k)->setText(1, values.at(k));
}

void frmGetSHXI::ListView1_MouseDown(Qt::MouseButton, const QPoint &pos) {
    txtSelect->hide();
    hitItem_ = ListView1->itemAt(pos);
}

void frmGetSHXI::ListView1_MouseUp(Qt::MouseButton button, const QPoint &pos) {
    if (!hitItem_) return;
    // editItem_ changes on any button, but only a left release right of the value column's left
    // edge opens the editor.
    editItem_ = hitItem_;
    const int valueLeft = ListView1->header()->sectionViewportPosition(1);
    if (button != Qt::LeftButton || pos.x() <= valueLeft) return;
    // Over the value cell of the row just pressed.
    const QRect cell = ListView1->visualItemRect(hitItem_);
    // txtSelect is a child of the window, not of the viewport, so the cell's corner is mapped into
    // window coordinates.
    const QPoint at = ListView1->viewport()->mapTo(this, QPoint(valueLeft, cell.top()));
    txtSelect->setGeometry(at.x(), at.y(), ListView1->columnWidth(1) - Twips::toPx(96),
                           cell.height());
    txtSelect->setText(hitItem_->text(1));
    txtSelect->show();
    txtSelect->raise();
    txtSelect->setFocus();
    txtSelect_GotFocus();
}

void frmGetSHXI::txtSelect_GotFocus() {
    txtSelect->raise();
    txtSelect->selectAll();
}

void frmGetSHXI::txtSelect_LostFocus() {
    // Both a press and a focus loss reach here, so the visibility check keeps the text from being
    // written twice.
    if (!txtSelect->isVisible()) return;
    txtSelect->hide();
    if (editItem_) editItem_->setText(1, txtSelect->text());
}

void frmGetSHXI::commandC_Click() {
    // A value still in the editor box counts, however the button was pressed.
    txtSelect_LostFocus();
    QStringList values;
    for (int k = 0; k < ListView1->topLevelItemCount(); ++k)
        values.append(ListView1->topLevelItem(k)->text(1));
    // Values are joined in row order, the same order in which FillValues split them out.
    valueList_ = ValueString::join(values);
    Tag::set(this, valueList_);
    hideForm();
}

void frmGetSHXI::commandT_Click() {
    txtSelect->hide();
    // An empty tag tells the caller that the edit was cancelled.
    Tag::set(this, QString());
    hideForm();
}

bool frmGetSHXI::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ListView1->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Leaving the editor writes its text back before the press is handled.
            txtSelect_LostFocus();
            auto *mouse = static_cast<QMouseEvent *>(event);
            ListView1_MouseDown(mouse->button(), mouse->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            ListView1_MouseUp(mouse->button(), mouse->position().toPoint());
        }
    } else if (watched == txtSelect && event->type() == QEvent::FocusOut) {
        txtSelect_LostFocus();
    }
    return PickerWindow::eventFilter(watched, event);
}
