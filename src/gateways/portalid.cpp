/*
 * Reads portal ids from text through PortalValue::leadingNumber; leading32 pins values beyond the
 * 32-bit range to its ends instead of wrapping them.
 */
#include "gateways/portalid.h"

#include "net/portalrequests.h"

#include <algorithm>
#include <limits>

namespace PortalId {
qint64 leading(const QString &text) {
    return PortalValue::leadingNumber(text);
}

qint32 leading32(const QString &text) {
    return qint32(std::clamp<qint64>(leading(text), std::numeric_limits<qint32>::min(),
                                     std::numeric_limits<qint32>::max()));
}
} // namespace PortalId
