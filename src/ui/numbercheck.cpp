#include "ui/numbercheck.h"

#include "platform/msgbox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {
bool up = false;
} // namespace

namespace NumberCheck {

bool leavesForControl(const QWidget *form, const QFocusEvent *event) {
    if (up || !form) return false;
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return false;
    // The focus widget is already the one the focus moves to.
    const QWidget *to = QApplication::focusWidget();
    return to && form->isAncestorOf(to);
}

bool refuse(QWidget *form, QWidget *box, const QString &message) {
    if (up) return false;
    up = true;
    MsgBox::show(message, QMessageBox::Ok);
    up = false;
    if (!box) return true;
    // Now, and again once the window has taken the focus back from the
    // message: the window gives it to the control that had it before.
    box->setFocus(Qt::OtherFocusReason);
    const QPointer<QWidget> owner(form);
    QTimer::singleShot(0, box, [box, owner] {
        const QWidget *now = QApplication::focusWidget();
        if (now && now != box && owner && owner->isAncestorOf(now)) return;
        box->setFocus(Qt::OtherFocusReason);
    });
    return true;
}

} // namespace NumberCheck
