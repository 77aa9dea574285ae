#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <chrono>

// Decides whether a login's password is checked at all. Checking costs tens
// of milliseconds of hashing, so what waits for it is bounded, and repeated
// failures slow down. An attempt that may not be checked now is refused at
// once, without hashing:
//  - after a few failures, each further attempt waits a time that doubles
//    with every failure (up to a minute) after the last one: per member
//    number and address together, per address, and per member number (there
//    counting the addresses that failed, so that one address guessing never
//    slows the member's logins from elsewhere);
//  - an address has at most a few checks waiting at once, and all addresses
//    together a bounded number.
// An address the member has logged in from before is spared the limits of
// the address and of the member number (only its own pair's slow-down and
// twice the overall bound apply), so that guessing from elsewhere never
// locks the rightful member out. Failures are forgotten a quarter of an hour
// after the last one. Used from the server's thread only.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { Check, AddressBackoff, MemberBackoff, Busy };

    // Whether to check this attempt now; Check counts it as waiting.
    Verdict admit(const QString &number, const QString &address, Clock::time_point now);
    // The end of a check that admit() let through.
    void finished(const QString &number, const QString &address, bool accepted,
                  Clock::time_point now);
    int waiting() const { return waiting_; }

    static constexpr int FreeFailures = 5;
    static constexpr int MaxWaiting = 16;
    static constexpr int MaxWaitingPerAddress = 4;
    static constexpr std::chrono::seconds MaxBackoff{60};
    static constexpr std::chrono::seconds Forget{15 * 60};
    static constexpr qsizetype MaxTracked = 20000; // addresses, numbers, known addresses each

private:
    struct Failures {
        int count = 0;
        Clock::time_point last;
    };
    static bool inBackoff(const Failures &f, Clock::time_point now);
    bool known(const QString &number, const QString &address) const;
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
    int waiting_ = 0;
};
