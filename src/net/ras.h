#pragma once
#include <QString>

// Connection check and dial-up entry.
//
// There is no dial-up service here: the "connections" are the machine's
// network interfaces. Settings of section "config" used by this module:
//   "DialupInterfaces"  blank-separated interface names that stand for the
//                       dial-up connections; empty: the system's network
//                       information, or else every interface but loopback
//   "DefaultDialup"     the default dial-up entry
//   "DialCommand"       program and arguments that dial an entry; the entry
//                       name is appended as the last argument

// True when the portal is taken to be reachable; sets the tray icon online or
// offline and, with "AutoDial" 1, reports the failure and starts dialling.
bool CheckConnection();
// The default dial-up entry; empty when none is configured.
QString GetDefaultDialup();
// Starts the configured dial command for a dial-up entry (detached).
void StartDialup(const QString &entry);
