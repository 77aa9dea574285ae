#pragma once
#include <QString>

#include <functional>

// Connection check and dial-up entry.
//
// There is no dial-up service here: the "connections" are the machine's
// network interfaces. Settings of section "config" used by this module:
//   "DialupInterfaces"  blank-separated interface names that stand for the
//                       dial-up connections: with all of them down there is
//                       no connection; empty: none stands for one
//   "DefaultDialup"     the default dial-up entry
//   "DialCommand"       program and arguments that dial an entry; the entry
//                       name is appended as the last argument
//
// A connection works when the portal's host takes a connection (see
// net/hostreach.h); before a server is configured, when an interface other
// than loopback is up.

// What the user is shown of a check, installed by the program at start-up (the
// tray icon and the message windows); empty functions show nothing.
struct ConnectionView {
    enum State { Online, Offline };
    // The result of every check of access types 0 to 2.
    std::function<void(State)> state;
    // The system listed no network interfaces (the check then answers online).
    std::function<void()> listFailed;
    // Offline with "AutoDial" 1: shown before the dial command starts, and
    // waited for.
    std::function<void()> dialling;
};
void setConnectionView(ConnectionView view);

// True when the portal is taken to be reachable; shows the state and, with
// "AutoDial" 1, the failure through the installed view and starts dialling.
bool CheckConnection();
// Drops what the checks found, so that the next one looks again at once (after
// a request that failed, say).
void ForgetConnectionCheck();
// The default dial-up entry; empty when none is configured.
QString GetDefaultDialup();
// Starts the configured dial command for a dial-up entry (detached).
void StartDialup(const QString &entry);
