#include "loginthrottle.h"

#include <algorithm>

namespace {
constexpr qsizetype MaxKnownPerMember = 8;
}

bool LoginThrottle::inBackoff(const Failures &f, Clock::time_point now) {
    if (f.count < FreeFailures || now - f.last > Forget) return false;
    const int doublings = std::min(f.count - FreeFailures, 6);
    const auto wait = std::min<Clock::duration>(std::chrono::seconds(1 << doublings), MaxBackoff);
    return now - f.last < wait;
}

bool LoginThrottle::known(const QString &number, const QString &address) const {
    const auto it = knownAddresses_.constFind(number);
    return it != knownAddresses_.cend() && it->contains(address);
}

LoginThrottle::Verdict LoginThrottle::admit(const QString &number, const QString &address,
                                            Clock::time_point now) {
    const auto backedOff = [&](const QHash<QString, Failures> &table, const QString &key) {
        const auto it = table.constFind(key);
        return it != table.cend() && inBackoff(*it, now);
    };
    const bool trusted = known(number, address);
    if (backedOff(byPair_, pairKey(number, address))) return Verdict::MemberBackoff;
    if (!trusted && backedOff(byAddress_, address)) return Verdict::AddressBackoff;
    if (!trusted && backedOff(byNumber_, number)) return Verdict::MemberBackoff;
    if (!trusted && waitingByAddress_.value(address) >= MaxWaitingPerAddress) return Verdict::Busy;
    if (waiting_ >= (trusted ? 2 * MaxWaiting : MaxWaiting)) return Verdict::Busy;
    ++waiting_;
    ++waitingByAddress_[address];
    return Verdict::Check;
}

void LoginThrottle::prune(QHash<QString, Failures> &table, Clock::time_point now) {
    if (table.size() < MaxTracked) return;
    table.removeIf([&](const auto &it) { return now - it.value().last > Forget; });
    // Still full: the half failed longest ago goes.
    while (table.size() >= MaxTracked) {
        QList<Clock::time_point> times;
        times.reserve(table.size());
        for (const Failures &f : std::as_const(table))
            times << f.last;
        const auto middle = times.begin() + times.size() / 2;
        std::nth_element(times.begin(), middle, times.end());
        const Clock::time_point cut = *middle;
        table.removeIf([&](const auto &it) { return it.value().last <= cut; });
    }
}

int LoginThrottle::fail(QHash<QString, Failures> &table, const QString &key,
                        Clock::time_point now) {
    auto it = table.find(key);
    if (it == table.end()) {
        prune(table, now);
        it = table.insert(key, Failures{});
    }
    if (now - it->last > Forget) it->count = 0;
    ++it->count;
    it->last = now;
    return it->count;
}

void LoginThrottle::finished(const QString &number, const QString &address, bool accepted,
                             Clock::time_point now) {
    waiting_ = std::max(0, waiting_ - 1);
    if (const auto w = waitingByAddress_.find(address); w != waitingByAddress_.end() && --*w <= 0)
        waitingByAddress_.erase(w);
    if (!accepted) {
        const bool newAddress = fail(byPair_, pairKey(number, address), now) == 1;
        fail(byAddress_, address, now);
        // A member number counts the addresses failing for it: one address
        // guessing is slowed as an address.
        if (newAddress)
            fail(byNumber_, number, now);
        else if (const auto n = byNumber_.find(number); n != byNumber_.end())
            n->last = now;
        return;
    }
    byPair_.remove(pairKey(number, address));
    byAddress_.remove(address);
    auto it = knownAddresses_.find(number);
    if (it == knownAddresses_.end()) {
        if (knownAddresses_.size() >= MaxTracked) knownAddresses_.clear();
        it = knownAddresses_.insert(number, {});
    }
    if (it->size() >= MaxKnownPerMember) it->clear();
    it->insert(address);
}
