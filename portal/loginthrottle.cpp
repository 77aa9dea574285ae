/*
 * Implements both throttles: each answers whether a password may be hashed now, keeping only
 * counts and timestamps keyed by member number, address, network or a number-and-address pair. For
 * logins, admit() asks backoff() for a slow-down, then roomToCheck() for room, and otherwise
 * queues the attempt under a ticket. finished() and expire() release counts, record failures or a
 * known address, and call promote() to hand out queued turns. Each Check, whether from admit() or
 * a Turn, counts as waiting until finished() is called once with the same number and address. For
 * registrations, admit() applies per-address back-off, a sliding one-minute window and waiting
 * bounds, and finished() gives the waiting place back.
 */
#include "loginthrottle.h"

#include <QHostAddress>

#include <algorithm>

namespace {
// A member's known addresses are cleared when a ninth arrives, so at most this many are kept and
// the newest starts a fresh set.
constexpr qsizetype MaxKnownPerMember = 8;

// One less under that key; the key goes at none.
void decrement(QHash<QString, int> &counts, const QString &key) {
    // A missing key is left alone. Erasing at zero keeps the hashes from growing with dead keys,
    // so value(key) reads 0 for none.
    if (const auto it = counts.find(key); it != counts.end() && --*it <= 0) counts.erase(it);
}
} // namespace

// Worked numbers with FreeFailures 5: 5 failures wait 1 s, 7 wait 4 s, and 11 or more are capped
// at 2^6 = 64 s, then clipped to MaxBackoff (60 s). Once Forget has passed since the last failure,
// there is no wait at all.
bool LoginThrottle::inBackoff(const Failures &f, Clock::time_point now) {
    if (f.count < FreeFailures || now - f.last > Forget) return false;
    const int doublings = std::min(f.count - FreeFailures, 6);
    const auto wait = std::min<Clock::duration>(std::chrono::seconds(1 << doublings), MaxBackoff);
    return now - f.last < wait;
}

// Unlike inBackoff(), a single recent failure is enough here; the FreeFailures threshold does not
// apply.
bool LoginThrottle::failed(const QHash<QString, Failures> &table, const QString &key,
                           Clock::time_point now) {
    const auto it = table.constFind(key);
    return it != table.cend() && it->count > 0 && now - it->last <= Forget;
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
    // The pair's slow-down is asked first, so it binds even a known address; a trusted caller
    // skips the address and number slow-downs below.
    if (backedOff(byPair_, pairKey(number, address))) return Verdict::MemberBackoff;
    if (trusted) return Verdict::Check;
    if (backedOff(byAddress_, address)) return Verdict::AddressBackoff;
    const auto n = byNumber_.constFind(number);
    if (n == byNumber_.cend() || !inBackoff(*n, now)) return Verdict::Check;
    // The number is being guessed from several addresses. One that failed
    // is refused; one that never failed waits for a quiet moment and for
    // the number's other checks to end.
    if (failed(byAddress_, address, now) || failed(byPair_, pairKey(number, address), now))
        return Verdict::MemberBackoff;
    // Queued while the number failed less than QuietBeforeFreshCheck ago or any check of it still
    // runs, so fresh addresses are tried one at a time.
    if (now - n->last < QuietBeforeFreshCheck || waitingByNumber_.value(number) > 0)
        return Verdict::Queued;
    return Verdict::Check;
}

// Each room is counted separately: waiting_ minus waitingTrusted_ is the number of checks from
// unknown addresses, and each side may hold MaxWaiting.
bool LoginThrottle::roomToCheck(const QString &number, const QString &address, bool trusted) const {
    if (waitingByAddress_.value(address) >= MaxWaitingPerAddress ||
        waitingByNumber_.value(number) >= MaxWaitingPerMember)
        return false;
    return (trusted ? waitingTrusted_ : waiting_ - waitingTrusted_) < MaxWaiting;
}

void LoginThrottle::startCheck(const QString &number, const QString &address, bool trusted) {
    ++waiting_;
    ++waitingByAddress_[address];
    ++waitingByNumber_[number];
    if (trusted) {
        ++waitingTrusted_;
        // Records which pair took the known-address room, so finished() gives back the right room
        // even if known() has changed since the check started.
        ++trustedByPair_[pairKey(number, address)];
    }
}

LoginThrottle::Verdict LoginThrottle::admit(const QString &number, const QString &address,
                                            Clock::time_point now, Ticket *ticket,
                                            QList<Turn> *refused) {
    const bool trusted = known(number, address);
    const Verdict v = backoff(number, address, trusted, now);
    // Only Check and Queued can still lead to a check; any slow-down is returned as it is.
    if (v != Verdict::Check && v != Verdict::Queued) return v;
    // Attempts already queued from this address go first.
    const int queuedHere = queuedByAddress_.value(address);
    // An address with attempts already queued never starts a check directly, so a later attempt
    // cannot overtake its own queue.
    if (v == Verdict::Check && queuedHere == 0 && roomToCheck(number, address, trusted)) {
        startCheck(number, address, trusted);
        return Verdict::Check;
    }
    // An attempt that cannot queue is refused: as MemberBackoff when it had to wait for the
    // number's guessing to calm, as Busy when there was only no room.
    const Verdict refusal = v == Verdict::Queued ? Verdict::MemberBackoff : Verdict::Busy;
    // Without a ticket the caller cannot wait, so nothing is queued.
    if (!ticket || queuedHere >= MaxQueuedPerAddress) return refusal;
    if (queue_.size() >= MaxQueued && !pushOut(number, address, refused)) return refusal;
    *ticket = nextTicket_++;
    queue_.append(Queued{*ticket, number, address,
                         pairKey(number, RegistrationThrottle::network(address)), now});
    ++queuedByAddress_[address];
    ++queuedByNumber_[number];
    return Verdict::Queued;
}

QList<LoginThrottle::Queued>::iterator LoginThrottle::dequeue(QList<Queued>::iterator it) {
    decrement(queuedByAddress_, it->address);
    decrement(queuedByNumber_, it->number);
    return queue_.erase(it);
}

bool LoginThrottle::pushOut(const QString &number, const QString &address, QList<Turn> *refused) {
    // The address or number holding the most of the queue.
    auto most = [](const QHash<QString, int> &counts) {
        auto top = counts.cend();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (top == counts.cend() || *it > *top) top = it;
        return top;
    };
    const auto topAddress = most(queuedByAddress_);
    const auto topNumber = most(queuedByNumber_);
    // An eviction happens only when the top holder has at least two more entries than this caller.
    // For example, a top of 10 against this address's 8 evicts, but against 9 it does not, which
    // also means the caller never evicts itself.
    const bool byAddress =
        topAddress != queuedByAddress_.cend() && *topAddress > queuedByAddress_.value(address) + 1;
    const bool byNumber =
        topNumber != queuedByNumber_.cend() && *topNumber > queuedByNumber_.value(number) + 1;
    if (!byAddress && !byNumber) return false;
    // On a tie between the top address and the top number, the address's attempt goes.
    const bool addressFirst = byAddress && (!byNumber || *topAddress >= *topNumber);
    const QString key = addressFirst ? topAddress.key() : topNumber.key();
    // Scans from the back so that the holder's latest attempt is refused and its earliest keeps
    // its place.
    for (auto it = queue_.end(); it != queue_.begin();) {
        --it;
        if ((addressFirst ? it->address : it->number) != key) continue;
        if (refused) refused->append(Turn{it->ticket, Verdict::Busy});
        dequeue(it);
        return true;
    }
    return false;
}

QList<LoginThrottle::Turn> LoginThrottle::promote(Clock::time_point now) {
    QList<Turn> turns;
    // Refusals first: a queued attempt that is now slowed down goes at once.
    for (auto it = queue_.begin(); it != queue_.end();) {
        // Known status is asked again at this point, because a login that succeeded meanwhile may
        // have made the address trusted.
        const Verdict v = backoff(it->number, it->address, known(it->number, it->address), now);
        if (v == Verdict::Check || v == Verdict::Queued) {
            ++it;
            continue;
        }
        turns.append(Turn{it->ticket, v});
        it = dequeue(it);
    }
    // Then, one at a time while there is room, the attempt whose address
    // has the fewest checks waiting, those from a network where the number
    // failed after all others; the earliest of those.
    for (;;) {
        auto best = queue_.end();
        int fewest = 0;
        bool bestTrusted = false;
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            // The penalty MaxWaitingPerAddress + 1 (5) is more than roomToCheck() lets any address
            // hold (4). For example, an address with 3 checks waiting scores 3, while a fresh
            // address in a network where the number failed scores 5 and goes after it.
            const int here =
                waitingByAddress_.value(it->address) +
                (failed(byNumberInNetwork_, it->numberInNetwork, now) ? MaxWaitingPerAddress + 1
                                                                      : 0);
            // A strictly lower score is needed to replace the best, so the earliest attempt wins
            // among equals, and the costlier checks are skipped for those that cannot win.
            if (best != queue_.end() && here >= fewest) continue;
            const bool trusted = known(it->number, it->address);
            if (backoff(it->number, it->address, trusted, now) != Verdict::Check ||
                !roomToCheck(it->number, it->address, trusted))
                continue;
            best = it;
            fewest = here;
            bestTrusted = trusted;
        }
        // Each round starts one check and changes the waiting counts, so the next round ranks
        // against the new counts; the loop ends when no queued attempt may start.
        if (best == queue_.end()) break;
        startCheck(best->number, best->address, bestTrusted);
        turns.append(Turn{best->ticket, Verdict::Check});
        dequeue(best);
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
        it = dequeue(it);
    }
    // Stale attempts are refused before promote() runs, so a timed-out attempt never gets a turn.
    return turns + promote(now);
}

void LoginThrottle::prune(QHash<QString, Failures> &table, Clock::time_point now) {
    // Pruning starts only once the table is full; below that bound nothing is dropped.
    if (table.size() < MaxTracked) return;
    table.removeIf([&](const auto &it) { return now - it.value().last > Forget; });
    // Still full: the half failed longest ago goes.
    while (table.size() >= MaxTracked) {
        QList<Clock::time_point> times;
        times.reserve(table.size());
        for (const Failures &f : std::as_const(table))
            times << f.last;
        // The median time of the last failure is the cut. Everything at or before it goes, which
        // is at least half of the table, so the loop always ends.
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
        // Pruning happens before the insert, so a new key cannot push the table past MaxTracked.
        prune(table, now);
        it = table.insert(key, Failures{});
    }
    // A failure after a quiet Forget period starts counting again from 1.
    if (now - it->last > Forget) it->count = 0;
    ++it->count;
    it->last = now;
    return it->count;
}

QList<LoginThrottle::Turn> LoginThrottle::finished(const QString &number, const QString &address,
                                                   bool accepted, Clock::time_point now) {
    // The count is clamped at zero so that an unmatched call cannot drive it negative.
    waiting_ = std::max(0, waiting_ - 1);
    decrement(waitingByAddress_, address);
    decrement(waitingByNumber_, number);
    // Checks of one number and address are alike: any that ran in the known
    // addresses' room gives its room back first.
    if (const QString pair = pairKey(number, address); trustedByPair_.contains(pair)) {
        decrement(trustedByPair_, pair);
        waitingTrusted_ = std::max(0, waitingTrusted_ - 1);
    }
    if (!accepted) {
        // A count of 1 means this pair's first failure in the window, so the number's count rises
        // once per failing address. Repeated failures from the same address only refresh its time,
        // which lengthens an existing wait without deepening it.
        const bool newAddress = fail(byPair_, pairKey(number, address), now) == 1;
        fail(byAddress_, address, now);
        fail(byNumberInNetwork_, pairKey(number, RegistrationThrottle::network(address)), now);
        // A member number counts the addresses failing for it: one address
        // guessing is slowed as an address.
        if (newAddress)
            fail(byNumber_, number, now);
        else if (const auto n = byNumber_.find(number); n != byNumber_.end())
            n->last = now;
        return promote(now);
    }
    // A success clears the pair's and the address's failures; the number's count stays, since
    // other addresses may still be guessing.
    byPair_.remove(pairKey(number, address));
    byAddress_.remove(address);
    auto it = knownAddresses_.find(number);
    if (it == knownAddresses_.end()) {
        // When full, every member's known addresses are dropped at once, and the next logins must
        // earn trust again.
        if (knownAddresses_.size() >= MaxTracked) knownAddresses_.clear();
        it = knownAddresses_.insert(number, {});
    }
    if (it->size() >= MaxKnownPerMember) it->clear();
    it->insert(address);
    return promote(now);
}

bool RegistrationThrottle::inBackoff(const Count &c, Clock::time_point now) const {
    // With FreeRegistrations 10, the 10th registration waits 1 s, the 12th waits 4 s, and the 16th
    // or later waits MaxBackoff (60 s).
    if (c.count < FreeRegistrations || now - c.last > Forget) return false;
    const int doublings = std::min(c.count - FreeRegistrations, 6);
    const auto wait = std::min<Clock::duration>(std::chrono::seconds(1 << doublings), MaxBackoff);
    return now - c.last < wait;
}

QString RegistrationThrottle::network(const QString &address) {
    const QHostAddress a(address);
    bool v4 = false;
    const quint32 ip = a.toIPv4Address(&v4); // also a mapped IPv4 address
    // A.b.c.d becomes "a.b.c.0/24"; a mapped IPv4 address gets the same network as its plain form.
    if (v4) return QHostAddress(ip & 0xffffff00u).toString() + QStringLiteral("/24");
    if (a.protocol() != QAbstractSocket::IPv6Protocol) return address;
    Q_IPV6ADDR ip6 = a.toIPv6Address();
    // Zeroes the last eight bytes and keeps the /64 prefix.
    std::fill(std::begin(ip6.c) + 8, std::end(ip6.c), quint8(0));
    return QHostAddress(ip6).toString() + QStringLiteral("/64");
}

RegistrationThrottle::Verdict RegistrationThrottle::admit(const QString &address, bool newMember,
                                                          Clock::time_point now) {
    const QString net = network(address);
    // Password changes skip the per-address back-off and the per-minute window; only the waiting
    // bounds apply to them.
    if (newMember) {
        if (const auto it = byAddress_.constFind(address);
            it != byAddress_.cend() && inBackoff(*it, now))
            return Verdict::AddressBackoff;
        // Drops window entries that are a minute old or older, so the window holds only the last
        // minute.
        while (!lastMinute_.isEmpty() &&
               now - lastMinute_.first().when >= std::chrono::minutes(1)) {
            decrement(lastMinuteByNetwork_, lastMinute_.first().network);
            lastMinute_.removeFirst();
        }
        const int fromHere = lastMinuteByNetwork_.value(net);
        // With MaxPerMinute 120 and KeptForNewNetworks 30, once 90 have been taken in the minute,
        // a network that already registered one is refused, while a network with none may still go
        // up to 120.
        if (lastMinute_.size() >= MaxPerMinute || fromHere >= MaxPerMinutePerNetwork ||
            (fromHere > 0 && lastMinute_.size() >= MaxPerMinute - KeptForNewNetworks))
            return Verdict::Busy;
    }
    if (waitingByAddress_.value(address) >= MaxWaitingPerAddress || waiting_ >= MaxWaiting)
        return Verdict::Busy;
    // The last KeptForOtherNetworks of the MaxWaiting places stay free for new members from
    // networks with nothing waiting.
    if (newMember && waitingByNetwork_.value(net) > 0 &&
        waiting_ >= MaxWaiting - KeptForOtherNetworks)
        return Verdict::Busy;
    ++waiting_;
    ++waitingByAddress_[address];
    ++waitingByNetwork_[net];
    if (newMember) {
        lastMinute_.append(Taken{now, net});
        ++lastMinuteByNetwork_[net];
        // A registration is counted only when it is taken, so refused attempts do not lengthen the
        // address's back-off.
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
            // The oldest entry is found by a linear scan, done only when the table is still full
            // after dropping forgotten entries.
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
    decrement(waitingByAddress_, address);
    // The network is recomputed from the address, so the caller must pass the same address it gave
    // to admit().
    decrement(waitingByNetwork_, network(address));
}
