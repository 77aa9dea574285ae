/*
 * Shows a database failure as two OK boxes: the caller's text or a default, then the error text.
 */
#include "platform/dberrorbox.h"

#include "platform/msgbox.h"

namespace LocalDb {
void showDbError(const DbError &error, const QString &firstText) {
    MsgBox::show(firstText.isEmpty() ? QStringLiteral("网络锁定失败，操作无效") : firstText,
                 QMessageBox::Ok);
    MsgBox::show(error.text(), QMessageBox::Ok);
}
} // namespace LocalDb
