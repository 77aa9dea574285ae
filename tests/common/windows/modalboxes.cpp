/*
 * Answers modal boxes while the object lives. The constructor turns MsgBox scripting off and
 * starts a 10 ms timer, look answers whatever modal box is up, and the destructor restores the
 * earlier scripting state.
 */
#include "modalboxes.h"

#include "platform/msgbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>

ModalBoxes::ModalBoxes(QList<QMessageBox::StandardButton> answers)
    : answers_(std::move(answers)), timer_(new QTimer(this)), wasScripted_(MsgBox::scripted()) {
    MsgBox::setScripted(false);
    timer_->setInterval(10);
    connect(timer_, &QTimer::timeout, this, &ModalBoxes::look);
    timer_->start();
}

ModalBoxes::~ModalBoxes() {
    MsgBox::setScripted(wasScripted_);
}

void ModalBoxes::look() {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        seen_ << box->text();
        const QMessageBox::StandardButton answer =
            answers_.isEmpty() ? QMessageBox::Cancel : answers_.takeFirst();
        if (QAbstractButton *button = box->button(answer))
            button->click();
        else
            box->reject();
        return;
    }
    // frmMsgBox is known by its name and is recorded only when it has a cmdOK button; without
    // Label1 it is recorded as empty text.
    if (modal->objectName() == u"frmMsgBox") {
        auto *line = modal->findChild<QLabel *>(QStringLiteral("Label1"));
        auto *ok = modal->findChild<QAbstractButton *>(QStringLiteral("cmdOK"));
        if (!ok) return;
        seen_ << (line ? line->text() : QString());
        ok->click();
    }
}
