#include "frmgohu_jh.h"

#include "globals.h"
#include "tag.h"
#include "twips.h"

#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

namespace {
// Header rows: label, then control, as the order header lays them out.
struct Place {
    const char *label;
    int left;
    int top;
    int width;
};
} // namespace

FrmGOHU_JH::FrmGOHU_JH() {
    setWindowTitle(QStringLiteral("进货订货单"));
    resize(Twips::toPx(10500), Twips::toPx(6900));
    txtFields.append(nullptr); // the header boxes are counted from 1
    const Place boxes[] = {{"订货单号", 120, 120, 2400},
                           {"供    商", 120, 480, 2400},
                           {"客    户", 120, 840, 2400},
                           {"其它费用", 7800, 840, 1200}};
    for (int k = 0; k < 4; ++k) {
        const Place &p = boxes[k];
        auto *label = new QLabel(QString::fromUtf8(p.label), this);
        label->setObjectName(QStringLiteral("Label_") + QString::number(k + 1));
        label->setGeometry(Twips::rect(p.left, p.top + 30, 900, 270));
        auto *box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("txtFields_") + QString::number(k + 1));
        box->setGeometry(Twips::rect(p.left + 960, p.top, p.width, 315));
        connect(box, &QLineEdit::textChanged, this, [this] { Dirty = true; });
        txtFields.append(box);
    }
    txtFields.at(2)->setEnabled(false);
    txtFields.at(3)->setEnabled(false);
    txtFields.at(4)->setEnabled(false);
    txtFields.at(4)->setText(QStringLiteral("0"));
    const Place dates[] = {{"订货日期", 3600, 120, 1500}, {"发货日期", 6600, 120, 1500}};
    for (int k = 0; k < 2; ++k) {
        const Place &p = dates[k];
        auto *label = new QLabel(QString::fromUtf8(p.label), this);
        label->setObjectName(QStringLiteral("LabelDate_") + QString::number(k + 1));
        label->setGeometry(Twips::rect(p.left, p.top + 30, 900, 270));
        auto *picker = new QDateEdit(this);
        picker->setObjectName(QStringLiteral("DTPicker") + QString::number(k + 1));
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("yyyy-M-d"));
        picker->setGeometry(Twips::rect(p.left + 960, p.top, p.width, 315));
        (k == 0 ? DTPicker1 : DTPicker2) = picker;
    }
    DTPicker2->setEnabled(false);
    connect(DTPicker1, &QDateEdit::dateChanged, this, [this] { Dirty = true; });
}

void FrmGOHU_JH::Form_Load() {
    if (Handover::CurrentOrderId == 0) StartNewOrder();
    showModeless();
    Dirty = false;
}

void FrmGOHU_JH::StartNewOrder() {
    const QDate today = QDate::currentDate();
    Tag::set(txtFields.at(1), QStringLiteral("0"));
    txtFields.at(1)->setText(QStringLiteral("G") + QString::number(today.year()) +
                             QString::number(today.month()) + QString::number(today.day()) +
                             QStringLiteral("-"));
    Tag::set(txtFields.at(2), QString::number(Handover::SelectedFirmId));
    txtFields.at(2)->setText(Handover::SelectedFirmName);
    Tag::set(txtFields.at(3), QString::number(Member::OwnFirmId));
    txtFields.at(3)->setText(Member::OwnFirmName);
    DTPicker1->setDate(today);
    DTPicker2->setDate(today);
}
