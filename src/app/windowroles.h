#pragma once
// Calls the main window makes on windows that live in libraries built on top
// of it: the window implements the role, the main window asks for the role.

// A window with a password box the main window sends the user to.
class PasswordEntry {
public:
    virtual ~PasswordEntry() = default;
    virtual void focusPassword() = 0;
};

// A window that fetches relayed messages on a timer the main window starts.
class RelayTimerOwner {
public:
    virtual ~RelayTimerOwner() = default;
    virtual void startRelayTimer() = 0;
};
