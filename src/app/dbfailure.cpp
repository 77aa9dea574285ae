/*
 * Shows two Ok boxes in turn: the first text or its default, then failed.detail().
 */
#include "app/dbfailure.h"

#include "platform/msgbox.h"

void showDbFailure(const Gateway::Status &failed, const QString &firstText) {
    MsgBox::show(firstText.isEmpty() ? QStringLiteral("网络锁定失败，操作无效") : firstText,
                 QMessageBox::Ok);
    MsgBox::show(failed.detail(), QMessageBox::Ok);
}
