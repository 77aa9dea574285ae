#include "pickerwindow.h"

#include "dialogkeys.h"
#include "reportlist.h"
#include "twips.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTreeWidget>

PickerWindow::PickerWindow() {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Twips::toPx(5535), Twips::toPx(6915));
}

void PickerWindow::createButtons(int topTwips, const QString &cancelCaption) {
    commandC = new QPushButton(QStringLiteral("确认[&Q]"), this);
    commandC->setObjectName(QStringLiteral("commandC"));
    commandC->setGeometry(Twips::rect(3090, topTwips, 1170, 375));
    commandT = new QPushButton(cancelCaption, this);
    commandT->setObjectName(QStringLiteral("commandT"));
    commandT->setGeometry(Twips::rect(4245, topTwips, 1170, 375));
    DialogKeys::bind(this, commandC, commandT);
}

QLineEdit *PickerWindow::resultBox(const QString &name, const QString &text) {
    auto *box = new QLineEdit(text, this);
    box->setObjectName(name);
    box->hide();
    return box;
}

QTreeWidget *PickerWindow::reportList(const QString &name, int left, int top, int width,
                                      int height) {
    QTreeWidget *list = ReportList::create(this, name);
    list->setGeometry(Twips::rect(left, top, width, height));
    return list;
}

void PickerWindow::placeAboveCentre() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect s = screen->geometry();
    move(s.x() + s.width() / 2 - width() / 2,
         s.y() + s.height() / 2 - height() / 2 - Twips::toPx(855));
}

void PickerWindow::showEvent(QShowEvent *event) {
    FormBase::showEvent(event);
    if (!event->spontaneous()) Form_Activate();
}
