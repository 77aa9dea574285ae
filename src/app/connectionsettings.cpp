/*
 * Passes the network settings to the one transfer control that TransferControl::instance()
 * returns, and cancels its transfers at shutdown.
 */
#include "app/connectionsettings.h"

#include "base/transfercontrol.h"

namespace ConnectionSettings {
TransferControl &transfer() {
    return TransferControl::instance();
}

void apply(int accessType, const QString &proxy) {
    TransferControl &control = transfer();
    control.setAccessType(accessType);
    control.setProxy(proxy);
}

void cancelTransfers() {
    transfer().cancel();
}
} // namespace ConnectionSettings
