/*
 * Keeps one process-wide pair of begin and end hooks. Each BusyScope runs begin when it is
 * constructed and its saved end once, through end() or its destructor.
 */
#include "base/busy.h"

namespace {
struct Hooks {
    std::function<void()> begin;
    std::function<void()> end;
};
Hooks &hooks() {
    static Hooks h;
    return h;
}
} // namespace

namespace Busy {
void setHooks(std::function<void()> begin, std::function<void()> end) {
    hooks() = Hooks{std::move(begin), std::move(end)};
}
} // namespace Busy

BusyScope::BusyScope() {
    const Hooks &h = hooks();
    if (h.begin) h.begin();
    end_ = h.end;
}

BusyScope::~BusyScope() {
    end();
}

void BusyScope::end() {
    if (!active_) return;
    active_ = false;
    if (end_) end_();
}
