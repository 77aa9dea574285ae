#pragma once
#ifdef HAVE_PORTAL_CORE
#include "portalemulator.h"
#include "requestlog.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>
#include <optional>

// A portal emulator running in-process on a free loopback port, on a thread
// of its own (the client's GETs block the test's thread), with a temporary
// data folder and, unless told otherwise, the seed data.
//
// Write pages need a member's session: login() signs a member in for the
// fixture's own get() and post(), logInClient() for the client's transfer
// control (whose cookie jar keeps the session).
class EmulatorFixture {
public:
    explicit EmulatorFixture(bool seed = true);
    // Options as given; the data folder is the fixture's temporary one.
    explicit EmulatorFixture(PortalEmulator::Options options);
    ~EmulatorFixture();
    EmulatorFixture(const EmulatorFixture &) = delete;
    EmulatorFixture &operator=(const EmulatorFixture &) = delete;

    bool isRunning() const { return port_ != 0; }
    QString error() const { return error_; }
    quint16 port() const { return port_; }
    QString webServer() const; // "127.0.0.1:PORT", as the settings hold it
    QString webRoot() const;   // "HTTP://127.0.0.1:PORT/", as the client builds it
    QString dataDir() const { return dir_.path(); }

    // The request log: decoded parameters in order, passwords redacted.
    QList<RequestLogEntry> requests() const;
    // The requests for one page (path without the leading '/', any case).
    QList<RequestLogEntry> requestsTo(const QString &page) const;
    void clearRequests();

    // Checks on the store, through a connection of the calling thread.
    QVariant scalar(const QString &sql, const QVariantList &binds = {}) const;
    QList<QVariantList> rows(const QString &sql, const QVariantList &binds = {}) const;
    bool exec(const QString &sql, const QVariantList &binds = {}) const;
    qint64 countRows(const QString &table, const QString &where = QString(),
                     const QVariantList &binds = {}) const;
    // Adds a member who can log in; returns its portal id.
    qint64 addMember(const QString &number, const QString &password, const QString &firm,
                     int tradeId = 3, int level = 0, int fetchMode = 2) const;

    // HTTP helpers for tests that talk to the emulator directly. Like a
    // client with a cookie jar, they send the fixture's session and take
    // over a session cookie that an answer sets or clears.
    struct Reply {
        int status = 0;
        QByteArray contentType;
        QByteArray body;
        QByteArray setCookie; // the session cookie the answer set or cleared, as sent
        QString text() const; // body read as GBK
    };

    // Signs a member in through the login page; its session is then sent
    // with every get() and post(). Returns the member id the login answered
    // (0 when refused, and the fixture's session is then dropped).
    qint64 login(const QString &number, const QString &password);
    void logout();
    // The session cookie ("PortalSession=..."); empty for none. Tests that
    // act as two firms keep one each.
    QByteArray session() const { return session_; }
    void setSession(const QByteArray &cookie) { session_ = cookie; }
    // Signs a member in through the client's transfer control, so that the
    // client's own writes carry its session. True when the portal accepted.
    bool logInClient(const QString &number, const QString &password) const;
    // The emulator's request log object (for direct checks).
    PortalEmulator *emulator() const { return emulator_; }
    // GET of WebRoot + pathAndQuery (already encoded), waiting for the answer.
    Reply get(const QString &pathAndQuery) const;
    Reply post(const QString &path, const QByteArray &body) const;
    // A request value as the client encodes it: every GBK byte as %XX.
    static QString encode(const QString &value);
    // "NAME=value&..." with every value encoded, names as given.
    static QString query(const QList<QPair<QString, QString>> &params);
    // The rows and cells of a data answer; no value without "start_pos".
    static std::optional<QList<QStringList>> table(const QString &answer);

    // The seeded demo member.
    static constexpr const char *DemoNumber = "10001";
    static constexpr const char *DemoPassword = "demo123";
    static constexpr int DemoId = 1;

private:
    Reply keepSession(Reply reply) const;

    QTemporaryDir dir_;
    QThread thread_;
    QObject *anchor_ = nullptr; // lives in thread_
    PortalEmulator *emulator_ = nullptr;
    RequestLog *log_ = nullptr;
    quint16 port_ = 0;
    QString error_;
    QString connection_;
    mutable QByteArray session_;
};
#endif
