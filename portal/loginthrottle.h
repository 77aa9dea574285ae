#pragma once
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>

// Decides whether a login's password is checked at all. Checking costs tens
// of milliseconds of hashing, so what waits for it is bounded, and repeated
// failures slow down. An attempt that may not be checked is refused without
// hashing:
//  - after a few failures, each further attempt waits a time that doubles
//    with every failure (up to a minute) after the last one: per member
//    number and address together, per address, and per member number (there
//    counting the addresses that failed, so that one address guessing never
//    slows the member's logins from elsewhere). While a member number is
//    slowed, an address that has failed for no one is not refused: its
//    attempt waits until no failure for that number came for a moment and
//    none of its checks runs, so that guessing from elsewhere delays the
//    rightful member by seconds, and fresh addresses guess one at a time,
//    those of a network (a /24 of IPv4, a /64 of IPv6) where the number
//    failed after the others;
//  - every address and every member number has at most a few checks waiting
//    at once, so that no caller, not even a member logging in with its right
//    password, takes the others' room. Logins from an address the member
//    logged in from before and logins from other addresses each have their
//    own bounded room, so that neither kind starves the other. An attempt
//    beyond those bounds queues for its turn (a bounded number per address
//    and overall, for a bounded time), so that the members of one office
//    behind one address all log in within moments. When room comes, the
//    queued attempt whose address has the fewest checks waiting goes first,
//    and among those the one that came first; the slow-downs above are asked
//    again, so a queue of guesses is refused as soon as the first of them
//    have failed. A full queue makes room for an address or member with
//    fewer queued attempts by refusing the latest attempt of the address or
//    member with the most. Beyond those bounds, or past its time, the
//    attempt is refused as busy.
// An address the member has logged in from before is spared the slow-downs
// of the address and of the member number (only its own pair's applies), so
// that guessing from elsewhere never locks the rightful member out. Failures
// are forgotten a quarter of an hour after the last one. Used from the
// server's thread only.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    using Ticket = quint64;
    enum class Verdict { Check, Queued, AddressBackoff, MemberBackoff, Busy };
    // The turn of a queued attempt: Check, or why it is refused.
    struct Turn {
        Ticket ticket = 0;
        Verdict verdict = Verdict::Busy;
    };

    // Whether to check this attempt now; Check counts it as waiting. With a
    // ticket, an attempt that must wait may queue (Queued, *ticket set): its
    // turn comes out of finished() or expire(). Queued attempts this one
    // pushed out of a full queue are appended to *refused as busy.
    Verdict admit(const QString &number, const QString &address, Clock::time_point now,
                  Ticket *ticket = nullptr, QList<Turn> *refused = nullptr);
    // The end of a check that admit() or a turn let through; the turns of
    // queued attempts that this decides.
    QList<Turn> finished(const QString &number, const QString &address, bool accepted,
                         Clock::time_point now);
    // Queued attempts that waited longer than MaxQueueWait, refused as busy,
    // and the turns of those that may go now (call it every few hundredths
    // of a second while attempts are queued).
    QList<Turn> expire(Clock::time_point now);
    int waiting() const { return waiting_; }
    int queued() const { return int(queue_.size()); }

    static constexpr int FreeFailures = 5;
    static constexpr int MaxWaiting = 16; // of each kind: known addresses, others
    static constexpr int MaxWaitingPerAddress = 4;
    static constexpr int MaxWaitingPerMember = 4;
    static constexpr int MaxQueued = 96; // each holds its connection while it waits
    static constexpr int MaxQueuedPerAddress = 64;
    static constexpr std::chrono::seconds MaxQueueWait{20}; // the client waits 30 s
    static constexpr std::chrono::seconds MaxBackoff{60};
    // While a member number is slowed: how long after its last failure an
    // address that has not failed gets its check.
    static constexpr std::chrono::milliseconds QuietBeforeFreshCheck{50};
    static constexpr std::chrono::seconds Forget{15 * 60};
    static constexpr qsizetype MaxTracked = 20000; // addresses, numbers, known addresses each

private:
    struct Failures {
        int count = 0;
        Clock::time_point last;
    };
    struct Queued {
        Ticket ticket;
        QString number;
        QString address;
        QString numberInNetwork; // pairKey(number, network of the address)
        Clock::time_point since;
    };
    static bool inBackoff(const Failures &f, Clock::time_point now);
    static bool failed(const QHash<QString, Failures> &table, const QString &key,
                       Clock::time_point now);
    bool known(const QString &number, const QString &address) const;
    // The slow-down that refuses this attempt, Queued when it must wait for
    // its turn, or Check.
    Verdict backoff(const QString &number, const QString &address, bool trusted,
                    Clock::time_point now) const;
    bool roomToCheck(const QString &number, const QString &address, bool trusted) const;
    void startCheck(const QString &number, const QString &address, bool trusted);
    // Takes a queued attempt out of the queue; the next one.
    QList<Queued>::iterator dequeue(QList<Queued>::iterator it);
    // Makes room in a full queue for an attempt of that number and address:
    // the latest attempt of the address or number queued most, when it holds
    // more than this one's would; false when there is none.
    bool pushOut(const QString &number, const QString &address, QList<Turn> *refused);
    // Gives queued attempts their turn where the bounds now allow it.
    QList<Turn> promote(Clock::time_point now);
    // Counts a failure; the failures now counted under that key.
    int fail(QHash<QString, Failures> &table, const QString &key, Clock::time_point now);
    static void prune(QHash<QString, Failures> &table, Clock::time_point now);

    static QString pairKey(const QString &number, const QString &address) {
        return number + u'\n' + address;
    }

    QHash<QString, Failures> byPair_;
    QHash<QString, Failures> byAddress_;
    QHash<QString, Failures> byNumber_;
    QHash<QString, Failures> byNumberInNetwork_;
    QHash<QString, QSet<QString>> knownAddresses_; // by member number
    QHash<QString, int> waitingByAddress_;
    QHash<QString, int> waitingByNumber_;
    QHash<QString, int> trustedByPair_; // checks waiting in the known addresses' room
    QHash<QString, int> queuedByAddress_;
    QHash<QString, int> queuedByNumber_;
    QList<Queued> queue_; // in order of arrival
    Ticket nextTicket_ = 1;
    int waiting_ = 0;
    int waitingTrusted_ = 0;
};

// Decides whether a member save that hashes a password (a registration, or
// a member changing its password) is taken now. Hashing costs tens of
// milliseconds, and every registration adds a member and its session, so
// they are bounded like the logins, and refused at once, without hashing,
// beyond the bounds:
//  - an address has at most a few saves waiting at once, and all addresses
//    together a bounded number; the last few of those are kept for
//    registrations from a network (a /24 of IPv4, a /64 of IPv6) that has
//    none waiting;
//  - an address may register a few new members freely; after that, each
//    further registration waits a time that doubles with every one (up to a
//    minute) after the last; forgotten a quarter of an hour after the last;
//  - all addresses together register at most a bounded number of new members
//    a minute, one network at most a share of it, and the last quarter of it
//    goes only to networks that registered none in that minute, so that
//    callers retrying without pause from a few networks never take every
//    newcomer's turn.
// Used from the server's thread only.
class RegistrationThrottle {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { Take, AddressBackoff, Busy };

    // Whether to take this save now; Take counts it as waiting, and a new
    // member's registration as registered from that address.
    Verdict admit(const QString &address, bool newMember, Clock::time_point now);
    // The end of a save that admit() took.
    void finished(const QString &address);
    int waiting() const { return waiting_; }
    // The network an address belongs to: its /24 (IPv4, also when mapped
    // into IPv6) or /64 (IPv6); the address itself when it is neither.
    static QString network(const QString &address);

    static constexpr int MaxWaiting = 8;
    static constexpr int MaxWaitingPerAddress = 2;
    static constexpr int KeptForOtherNetworks = 2; // of MaxWaiting
    static constexpr int FreeRegistrations = 10;
    static constexpr int MaxPerMinute = 120; // new members, all addresses together
    static constexpr int MaxPerMinutePerNetwork = 20;
    static constexpr int KeptForNewNetworks = MaxPerMinute / 4;
    static constexpr std::chrono::seconds MaxBackoff{60};
    static constexpr std::chrono::seconds Forget{15 * 60};
    static constexpr qsizetype MaxTracked = 20000; // addresses

private:
    struct Count {
        int count = 0;
        Clock::time_point last;
    };
    struct Taken {
        Clock::time_point when;
        QString network;
    };
    bool inBackoff(const Count &c, Clock::time_point now) const;
    void count(const QString &address, Clock::time_point now);

    QHash<QString, Count> byAddress_;
    QHash<QString, int> waitingByAddress_;
    QHash<QString, int> waitingByNetwork_;
    QList<Taken> lastMinute_; // new members taken, oldest first
    QHash<QString, int> lastMinuteByNetwork_;
    int waiting_ = 0;
};
