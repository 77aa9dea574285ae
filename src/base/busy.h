#pragma once
#include <functional>

// A stretch of work the user waits for (a portal read, an upload). The data
// code marks it with a BusyScope; what the user sees meanwhile (the wait
// cursor) is up to the functions the program installs at start-up. Without
// them a scope does nothing, so the data layers run without any window system.
namespace Busy {
// `begin` runs when a scope opens, `end` when it closes; empty functions
// remove the hooks. Scopes may nest: each one calls both once.
void setHooks(std::function<void()> begin, std::function<void()> end);
} // namespace Busy

class BusyScope {
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
    // Ends the scope early; the destructor then does nothing.
    void end();

private:
    bool active_ = true;
    // The end hook in force when the scope opened: a scope closes what it opened
    // even if the hooks change meanwhile.
    std::function<void()> end_;
};
