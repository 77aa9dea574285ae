/*
 * Remembers, per read shape, when a read of it last ran past the server thread's bounds, with
 * entries that expire and a capped count.
 */
#include "overrunshapes.h"

#include "readpages.h"

#include <iterator>

namespace {
// The parameters that make a read's shape.
constexpr QStringView ShapeParams[] = {u"STABLE", u"STRDATA", u"STOTHER", u"STORDER"};
} // namespace

OverrunShapes::OverrunShapes(Now now, std::chrono::milliseconds expiry, qsizetype capacity)
    : now_(std::move(now)), expiry_(expiry), capacity_(qMax<qsizetype>(1, capacity)) {}

QString OverrunShapes::shapeOf(const QString &page, const ParamList &params) {
    return PageParams::key(page, params, ShapeParams);
}

bool OverrunShapes::recent(const QString &shape) const {
    const auto it = seen_.constFind(shape);
    // A shape seen exactly expiry ago is no longer recent, matching the removeIf test below, which
    // drops entries at or past expiry.
    return it != seen_.constEnd() && now() - *it < expiry_;
}

void OverrunShapes::ranPast(const QString &shape) {
    const Clock::time_point at = now();
    // Only a new shape into a full table evicts: expired entries first, then, if still full, the
    // oldest. With capacity 2 and shapes seen at 1s and 3s, a new one at 5s (expiry 10s) evicts
    // the 1s entry.
    if (!seen_.contains(shape) && seen_.size() >= capacity_) {
        seen_.removeIf([&](const auto &entry) { return at - entry.value() >= expiry_; });
        if (seen_.size() >= capacity_) {
            auto oldest = seen_.begin();
            for (auto it = seen_.begin(); it != seen_.end(); ++it) {
                if (it.value() < oldest.value()) oldest = it;
            }
            seen_.erase(oldest);
        }
    }
    seen_.insert(shape, at);
}
