#pragma once
#include <QList>
#include <QMessageBox>
#include <QString>

// Message boxes with the application title. In scripted mode (tests) no box is
// shown: each is logged and answered from a queue, or with its default button.
// A box lies over its parent (by default the active window); should that
// window go away while the box is up, the box goes with it and the answer is
// its escape button (Cancel, else No, else OK).
namespace MsgBox {
struct Record {
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
};

QMessageBox::StandardButton show(const QString &text,
                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                 const QString &title = QString(),
                                 QMessageBox::Icon icon = QMessageBox::NoIcon,
                                 QWidget *parent = nullptr);

void setScripted(bool on);
bool scripted();
void queueAnswer(QMessageBox::StandardButton answer);
const QList<Record> &log();
void clearLog();
} // namespace MsgBox
