#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <chrono>
#include <optional>

// Member sessions: a login (or a new member's registration) opens one and
// answers its token as a cookie; every write page needs one. A visitor
// session (firm 0) only carries the relay addresses that a caller registers
// with the close relay page. Sessions end at logout or after an idle time.
//
// Members and visitors are bounded apart: a newcomer makes room only among
// its own kind (the one unused longest gives way), so that no number of
// visitors ever ends a member's session. Registered addresses are bounded in
// length, per session and in total; visitors give way to make room for them.
// Used from the server's thread only.
class SessionStore {
public:
    using Clock = std::chrono::steady_clock;
    struct Session {
        qint64 firm = 0; // 0: a visitor without a member login
        Clock::time_point lastUsed;
        QHash<QString, QString> registered; // relay addresses by "url_no"
        qsizetype registeredChars = 0;      // keys and addresses together
    };
    enum class Registered { Kept, TooLong, NoRoom };

    explicit SessionStore(std::chrono::seconds idle) : idle_(idle) {}

    // A new session; its token.
    QByteArray open(qint64 firm);
    // The live session a request's Cookie header names (its idle time starts
    // again), or nullptr. The pointer is good until the store next changes.
    Session *find(const QByteArray &cookieHeader);
    QByteArray tokenOf(const QByteArray &cookieHeader) const;
    void end(const QByteArray &token);
    // Keeps a relay address under a key in the session of that token.
    Registered registerAddress(const QByteArray &token, const QString &key, const QString &address);
    std::optional<QString> registered(const QByteArray &token, const QString &key) const;

    qsizetype size() const { return sessions_.size(); }
    qsizetype memberCount() const { return sessions_.size() - visitors_; }
    qsizetype visitorCount() const { return visitors_; }
    // Characters of every registered key and address together.
    qsizetype registeredChars() const { return registeredChars_; }

    // The header lines that hand a session to the client and take it back.
    static QByteArray setCookie(const QByteArray &token);
    static QByteArray clearCookie();

    static constexpr const char *CookieName = "PortalSession";
    static constexpr qsizetype MaxSessions = 10000;          // member sessions
    static constexpr qsizetype MaxVisitors = 2000;           // visitor sessions
    static constexpr qsizetype MaxRegistered = 64;           // relay addresses per session
    static constexpr qsizetype MaxAddressChars = 264 * 1024; // a request line at most
    static constexpr qsizetype MaxSessionChars = 1024 * 1024;
    static constexpr qsizetype MaxTotalChars = 16 * 1024 * 1024;

private:
    using Map = QHash<QByteArray, Session>;
    // Removes the session an iterator points at; the next one.
    Map::iterator erase(Map::iterator it);
    void dropIdle();
    // Ends the session of that kind unused longest, keeping `keep`; false
    // when there is none.
    bool dropOldest(bool visitor, const QByteArray &keep = QByteArray());

    std::chrono::seconds idle_;
    Map sessions_;
    qsizetype visitors_ = 0;
    qsizetype registeredChars_ = 0;
};
