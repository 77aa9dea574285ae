/*
 * Turns PortalRead::rows into a keyed read whose outcome is a Gateway status.
 */
#include "gateways/portalrows.h"

#include "net/portalread.h"

namespace PortalRows {

Gateway::Status read(const QString &address, int cellsPerRow, const Take &take) {
    bool stopped = false;
    const bool read = PortalRead::rows(address, cellsPerRow, [&](const QStringList &cells) {
        // The callback cannot stop PortalRead, so rows after a refusal still arrive and are
        // skipped here.
        if (!stopped && !take(cells)) stopped = true;
    });
    // A transfer failure outranks a stopped read.
    if (!read) return Gateway::Status::failed(Gateway::Failure::Transfer);
    if (stopped) return Gateway::Status::failed(Gateway::Failure::Invalid);
    return {};
}

bool wholeNumber(const QString &text, qint64 *value) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (ok && value) *value = v;
    return ok;
}

} // namespace PortalRows
