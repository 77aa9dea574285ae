#pragma once
// How the program's transfers reach the portal: the access type and proxy of
// the network settings, applied to the one transfer control.
#include <QString>

class TransferControl;

namespace ConnectionSettings {
// The program's transfer control (the main window's inetQuotes).
TransferControl &transfer();
// Access type (0 default, 1 dial-up, 2 proxy) and proxy list ("HTTP=host:port ...").
void apply(int accessType, const QString &proxy);
// Stops whatever transfer is under way (shutdown).
void cancelTransfers();
} // namespace ConnectionSettings
