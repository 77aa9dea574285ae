#include "gateways/portalid.h"

#include "net/portalrequests.h"

namespace PortalId {
qint64 leading(const QString &text) {
    return PortalValue::leadingNumber(text);
}
} // namespace PortalId
