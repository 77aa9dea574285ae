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
// Three kinds are bounded apart: members who logged in, new members whose
// registration opened the session, and visitors. A newcomer makes room only
// among its own kind (the one unused longest gives way), so that no number
// of visitors or of registrations ever ends the session of a member who
// logged in. Each member has a bounded number of sessions, however opened:
// beyond it, the member's own session unused longest gives way, so that one
// member logging in again and again never ends another member's session. A member's password change
// ends the member's other sessions. Registered addresses are bounded in length, per session and in
// total; visitors give way to make room for them. Used from the server's thread only.
class SessionStore {
public:
    using Clock = std::chrono::steady_clock;
    // How a session was opened.
    enum class Kind { Visitor, Login, Registration };
    struct Session {
        qint64 firm = 0; // 0: a visitor without a member login
        Kind kind = Kind::Visitor;
        Clock::time_point lastUsed;
        QHash<QString, QString> registered; // relay addresses by "url_no"
        qsizetype registeredChars = 0;      // keys and addresses together
    };
    enum class Registered { Kept, TooLong, NoRoom };

    explicit SessionStore(std::chrono::seconds idle) : idle_(idle) {}

    // A new session; its token. Firm 0 opens a visitor's session whatever
    // the kind; a member's session is a login's unless told otherwise.
    QByteArray open(qint64 firm, Kind kind = Kind::Login);
    // The live session a request's Cookie header names (its idle time starts
    // again), or nullptr. The pointer is good until the store next changes.
    Session *find(const QByteArray &cookieHeader);
    QByteArray tokenOf(const QByteArray &cookieHeader) const;
    void end(const QByteArray &token);
    // Ends every session of the firm but the one of `keep`; how many ended.
    qsizetype endOthers(qint64 firm, const QByteArray &keep);
    // Keeps a relay address under a key in the session of that token.
    Registered registerAddress(const QByteArray &token, const QString &key, const QString &address);
    std::optional<QString> registered(const QByteArray &token, const QString &key) const;

    qsizetype size() const { return sessions_.size(); }
    qsizetype count(Kind kind) const { return counts_[int(kind)]; }
    // Sessions of members, however opened.
    qsizetype memberCount() const { return sessions_.size() - count(Kind::Visitor); }
    qsizetype visitorCount() const { return count(Kind::Visitor); }
    // Characters of every registered key and address together.
    qsizetype registeredChars() const { return registeredChars_; }

    // The header lines that hand a session to the client and take it back.
    static QByteArray setCookie(const QByteArray &token);
    static QByteArray clearCookie();

    static constexpr const char *CookieName = "PortalSession";
    static constexpr qsizetype MaxSessions = 10000;          // sessions opened by a login
    static constexpr qsizetype MaxRegistrations = 2000;      // opened by a registration
    static constexpr qsizetype MaxVisitors = 2000;           // visitor sessions
    static constexpr qsizetype MaxPerMember = 32;            // sessions of one member
    static constexpr qsizetype MaxRegistered = 64;           // relay addresses per session
    static constexpr qsizetype MaxAddressChars = 264 * 1024; // a request line at most
    static constexpr qsizetype MaxSessionChars = 1024 * 1024;
    static constexpr qsizetype MaxTotalChars = 16 * 1024 * 1024;

private:
    using Map = QHash<QByteArray, Session>;
    // Removes the session an iterator points at; the next one.
    Map::iterator erase(Map::iterator it);
    void dropIdle();
    // Ends the session unused longest among those `pick` takes, keeping
    // `keep`; false when there is none.
    template <typename Pick> bool dropOldest(Pick &&pick, const QByteArray &keep = QByteArray());
    bool dropOldest(Kind kind, const QByteArray &keep = QByteArray());
    static qsizetype bound(Kind kind);

    std::chrono::seconds idle_;
    Map sessions_;
    qsizetype counts_[3] = {0, 0, 0}; // by kind
    QHash<qint64, qsizetype> byFirm_; // members' sessions by firm
    qsizetype registeredChars_ = 0;
};
