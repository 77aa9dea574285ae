#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <chrono>

// Member sessions: a login (or a new member's registration) opens one and
// answers its token as a cookie; every write page needs one. A visitor
// session (firm 0) only carries the relay addresses that a caller registers
// with the close relay page. Sessions end at logout or after an idle time.
// Used from the server's thread only.
class SessionStore {
public:
    using Clock = std::chrono::steady_clock;
    struct Session {
        qint64 firm = 0; // 0: a visitor without a member login
        Clock::time_point lastUsed;
        QHash<QString, QString> registered; // relay addresses by "url_no"
    };

    explicit SessionStore(std::chrono::seconds idle) : idle_(idle) {}

    // A new session; its token.
    QByteArray open(qint64 firm);
    // The live session a request's Cookie header names (its idle time starts
    // again), or nullptr.
    Session *find(const QByteArray &cookieHeader);
    QByteArray tokenOf(const QByteArray &cookieHeader) const;
    void end(const QByteArray &token);
    qsizetype size() const { return sessions_.size(); }

    // The header lines that hand a session to the client and take it back.
    static QByteArray setCookie(const QByteArray &token);
    static QByteArray clearCookie();

    static constexpr const char *CookieName = "PortalSession";
    static constexpr qsizetype MaxSessions = 10000;
    static constexpr qsizetype MaxRegistered = 64; // relay addresses per session

private:
    void makeRoom();

    std::chrono::seconds idle_;
    QHash<QByteArray, Session> sessions_;
};
