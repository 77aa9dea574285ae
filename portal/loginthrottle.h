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
//    slows the member's logins from elsewhere);
//  - an address has at most a few checks waiting at once, and all addresses
//    together a bounded number. An attempt beyond those bounds queues for its
//    turn (in order of arrival, a bounded number per address and overall, for
//    a bounded time), so that the members of one office behind one address
//    all log in within moments; when its turn comes the slow-downs above are
//    asked again, so a queue of guesses is refused as soon as the first of
//    them have failed. Beyond the queue's bounds, or past its time, the
//    attempt is refused as busy.
// An address the member has logged in from before is spared the limits of
// the address and of the member number (only its own pair's slow-down and
// twice the overall bound apply), so that guessing from elsewhere never
// locks the rightful member out. Failures are forgotten a quarter of an hour
// after the last one. Used from the server's thread only.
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
    // turn comes out of finished() or expire().
    Verdict admit(const QString &number, const QString &address, Clock::time_point now,
                  Ticket *ticket = nullptr);
    // The end of a check that admit() or a turn let through; the turns of
    // queued attempts that this decides.
    QList<Turn> finished(const QString &number, const QString &address, bool accepted,
                         Clock::time_point now);
    // Queued attempts that waited longer than MaxQueueWait: refused as busy.
    QList<Turn> expire(Clock::time_point now);
    int waiting() const { return waiting_; }
    int queued() const { return int(queue_.size()); }

    static constexpr int FreeFailures = 5;
    static constexpr int MaxWaiting = 16;
    static constexpr int MaxWaitingPerAddress = 4;
    static constexpr int MaxQueued = 96; // each holds its connection while it waits
    static constexpr int MaxQueuedPerAddress = 64;
    static constexpr std::chrono::seconds MaxQueueWait{20}; // the client waits 30 s
    static constexpr std::chrono::seconds MaxBackoff{60};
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
        Clock::time_point since;
    };
    static bool inBackoff(const Failures &f, Clock::time_point now);
    bool known(const QString &number, const QString &address) const;
    // The slow-down that refuses this attempt, or Check.
    Verdict backoff(const QString &number, const QString &address, bool trusted,
                    Clock::time_point now) const;
    bool roomToCheck(const QString &address, bool trusted) const;
    void startCheck(const QString &address);
    void dequeued(const Queued &q);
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
    QHash<QString, QSet<QString>> knownAddresses_; // by member number
    QHash<QString, int> waitingByAddress_;
    QHash<QString, int> queuedByAddress_;
    QList<Queued> queue_; // in order of arrival
    Ticket nextTicket_ = 1;
    int waiting_ = 0;
};

// Decides whether a member save that hashes a password (a registration, or
// a member changing its password) is taken now. Hashing costs tens of
// milliseconds, and every registration adds a member and its session, so
// they are bounded like the logins, and refused at once, without hashing,
// beyond the bounds:
//  - an address has at most a few saves waiting at once, and all addresses
//    together a bounded number;
//  - an address may register a few new members freely; after that, each
//    further registration waits a time that doubles with every one (up to a
//    minute) after the last; forgotten a quarter of an hour after the last;
//  - all addresses together register at most a bounded number of new members
//    a minute.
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

    static constexpr int MaxWaiting = 8;
    static constexpr int MaxWaitingPerAddress = 2;
    static constexpr int FreeRegistrations = 10;
    static constexpr int MaxPerMinute = 120; // new members, all addresses together
    static constexpr std::chrono::seconds MaxBackoff{60};
    static constexpr std::chrono::seconds Forget{15 * 60};
    static constexpr qsizetype MaxTracked = 20000; // addresses

private:
    struct Count {
        int count = 0;
        Clock::time_point last;
    };
    bool inBackoff(const Count &c, Clock::time_point now) const;
    void count(const QString &address, Clock::time_point now);

    QHash<QString, Count> byAddress_;
    QHash<QString, int> waitingByAddress_;
    QList<Clock::time_point> lastMinute_; // new members taken, oldest first
    int waiting_ = 0;
};
