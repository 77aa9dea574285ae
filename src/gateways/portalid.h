#pragma once
#include <QString>

// Ids as the portal's answers carry them, in cells and in the row keys built
// from them ("12 ID").
namespace PortalId {
// The leading number of text (blanks skipped, an optional sign, digits); 0
// when there is none.
qint64 leading(const QString &text);
// The same kept within the range of a 32-bit id, as windows hand ids on.
qint32 leading32(const QString &text);
} // namespace PortalId
