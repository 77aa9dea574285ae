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

LoginThrottle::Verdict LoginThrottle::backoff(const QString &number, const QString &address,
                                              bool trusted, Clock::time_point now) const {
    const auto backedOff = [&](const QHash<QString, Failures> &table, const QString &key) {
        const auto it = table.constFind(key);
        return it != table.cend() && inBackoff(*it, now);
    };
    if (backedOff(byPair_, pairKey(number, address))) return Verdict::MemberBackoff;
    if (!trusted && backedOff(byAddress_, address)) return Verdict::AddressBackoff;
    if (!trusted && backedOff(byNumber_, number)) return Verdict::MemberBackoff;
    return Verdict::Check;
}

bool LoginThrottle::roomToCheck(const QString &address, bool trusted) const {
    if (!trusted && waitingByAddress_.value(address) >= MaxWaitingPerAddress) return false;
    return waiting_ < (trusted ? 2 * MaxWaiting : MaxWaiting);
}

void LoginThrottle::startCheck(const QString &address) {
    ++waiting_;
    ++waitingByAddress_[address];
}

LoginThrottle::Verdict LoginThrottle::admit(const QString &number, const QString &address,
                                            Clock::time_point now, Ticket *ticket) {
    const bool trusted = known(number, address);
    if (const Verdict v = backoff(number, address, trusted, now); v != Verdict::Check) return v;
    // Attempts already queued from this address go first.
    const int queuedHere = queuedByAddress_.value(address);
    if (queuedHere == 0 && roomToCheck(address, trusted)) {
        startCheck(address);
        return Verdict::Check;
    }
    if (!ticket || queuedHere >= MaxQueuedPerAddress || queue_.size() >= MaxQueued)
        return Verdict::Busy;
    *ticket = nextTicket_++;
    queue_.append(Queued{*ticket, number, address, now});
    ++queuedByAddress_[address];
    return Verdict::Queued;
}

void LoginThrottle::dequeued(const Queued &q) {
    if (const auto it = queuedByAddress_.find(q.address);
        it != queuedByAddress_.end() && --*it <= 0)
        queuedByAddress_.erase(it);
}

QList<LoginThrottle::Turn> LoginThrottle::promote(Clock::time_point now) {
    QList<Turn> turns;
    // An address whose first queued attempt must still wait keeps the rest
    // of its attempts behind it.
    QSet<QString> held;
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (held.contains(it->address)) {
            ++it;
            continue;
        }
        const bool trusted = known(it->number, it->address);
        Verdict v = backoff(it->number, it->address, trusted, now);
        if (v == Verdict::Check) {
            if (!roomToCheck(it->address, trusted)) {
                held.insert(it->address);
                ++it;
                continue;
            }
            startCheck(it->address);
        }
        turns.append(Turn{it->ticket, v});
        dequeued(*it);
        it = queue_.erase(it);
    }
    return turns;
}

QList<LoginThrottle::Turn> LoginThrottle::expire(Clock::time_point now) {
    QList<Turn> turns;
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (now - it->since <= MaxQueueWait) {
            ++it;
            continue;
        }
        turns.append(Turn{it->ticket, Verdict::Busy});
        dequeued(*it);
        it = queue_.erase(it);
    }
    return turns;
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

QList<LoginThrottle::Turn> LoginThrottle::finished(const QString &number, const QString &address,
                                                   bool accepted, Clock::time_point now) {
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
        return promote(now);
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
    return promote(now);
}

bool RegistrationThrottle::inBackoff(const Count &c, Clock::time_point now) const {
    if (c.count < FreeRegistrations || now - c.last > Forget) return false;
    const int doublings = std::min(c.count - FreeRegistrations, 6);
    const auto wait = std::min<Clock::duration>(std::chrono::seconds(1 << doublings), MaxBackoff);
    return now - c.last < wait;
}

RegistrationThrottle::Verdict RegistrationThrottle::admit(const QString &address, bool newMember,
                                                          Clock::time_point now) {
    if (newMember) {
        if (const auto it = byAddress_.constFind(address);
            it != byAddress_.cend() && inBackoff(*it, now))
            return Verdict::AddressBackoff;
        while (!lastMinute_.isEmpty() && now - lastMinute_.first() >= std::chrono::minutes(1))
            lastMinute_.removeFirst();
        if (lastMinute_.size() >= MaxPerMinute) return Verdict::Busy;
    }
    if (waitingByAddress_.value(address) >= MaxWaitingPerAddress || waiting_ >= MaxWaiting)
        return Verdict::Busy;
    ++waiting_;
    ++waitingByAddress_[address];
    if (newMember) {
        lastMinute_.append(now);
        count(address, now);
    }
    return Verdict::Take;
}

void RegistrationThrottle::count(const QString &address, Clock::time_point now) {
    auto it = byAddress_.find(address);
    if (it == byAddress_.end()) {
        if (byAddress_.size() >= MaxTracked)
            byAddress_.removeIf([&](const auto &e) { return now - e.value().last > Forget; });
        // Still full: the address registered longest ago goes.
        if (byAddress_.size() >= MaxTracked) {
            auto oldest = byAddress_.begin();
            for (auto e = byAddress_.begin(); e != byAddress_.end(); ++e)
                if (e->last < oldest->last) oldest = e;
            byAddress_.erase(oldest);
        }
        it = byAddress_.insert(address, Count{});
    }
    if (now - it->last > Forget) it->count = 0;
    ++it->count;
    it->last = now;
}

void RegistrationThrottle::finished(const QString &address) {
    waiting_ = std::max(0, waiting_ - 1);
    if (const auto w = waitingByAddress_.find(address); w != waitingByAddress_.end() && --*w <= 0)
        waitingByAddress_.erase(w);
}
