/*
 * Turns a gateway failure detail "number: description" into a DbError; for example, "12: locked"
 * gives 12 and "locked".
 */
#include "orders/dbfailure.h"

namespace Orders {
LocalDb::DbError dbErrorOf(const Gateway::Status &status) {
    const QString &detail = status.detail();
    const qsizetype colon = detail.indexOf(QStringLiteral(": "));
    bool ok = false;
    const int number = colon > 0 ? detail.left(colon).toInt(&ok) : 0;
    // Without a leading number, the code is 1 and the detail is kept whole.
    if (!ok) return LocalDb::DbError(1, detail);
    return LocalDb::DbError(number, detail.mid(colon + 2));
}
} // namespace Orders
