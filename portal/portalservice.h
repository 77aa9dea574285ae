#pragma once
#include "accountpages.h"
#include "answer.h"
#include "answercache.h"
#include "httprequest.h"
#include "loginthrottle.h"
#include "offload.h"
#include "overrunshapes.h"
#include "portalstore.h"
#include "readpages.h"
#include "sessionstore.h"
#include "shownpages.h"
#include "writepages.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>

class RequestLog;

// Decodes a request (GBK values), logs it and hands it to its page. Reads
// of records answer from the cache at once or are read on the store's
// readers; large requests are decoded, writes run on the store's writer and
// password hashing on small pools (one for logins, one for member saves, so
// that registrations never hold up a login), and answer when done. Lives on
// the server's thread.
class PortalService : public QObject {
public:
    struct Settings {
        PortalStore::Settings store;
        std::chrono::seconds sessionIdle{30 * 60};
        // Login checks at once: each holds 64 MB of hashing memory while it
        // runs; members queued behind one address wait for these.
        int hashThreads = 4;
        int saveHashThreads = 1; // passwords of registrations and member saves
        int readThreads = 3;     // reads of records, each with a connection of its own
        // Bytes the answers built on the reader threads may hold together,
        // from their read until their client has taken the last byte; a
        // read beyond it is answered as busy. Never below the largest
        // answer, so that a read alone is always answered.
        qsizetype answerBudget = 128 * 1024 * 1024;
        // A read that misses the cache is first read here, within a small
        // answer and a short time, and goes to the reader threads only past
        // them. False sends every such read to the reader threads.
        bool readsOnTheSpot = true;
        // How long such a read may run here (this thread's running time,
        // or what the store's settings meter instead).
        std::chrono::microseconds spotReadTime = SpotReadTime;
        // The clock of the shapes of reads that ran past those bounds
        // (empty: the steady clock).
        OverrunShapes::Now shapeClock;
    };
    using Respond = std::function<void(const PortalResponse &)>;

    PortalService(PortalStore &store, RequestLog &log, const Settings &settings);
    ~PortalService() override;
    // The address this emulator listens on; relay pages serve only addresses
    // under this root.
    void setOwnAddress(const QString &host, quint16 port);
    // Answers through respond, at once or once the work is done, then logs
    // the status.
    void dispatch(const RawRequest &raw, Respond respond);
    // Logs a request that the HTTP front refused before it reached a page.
    void logRefusal(const QByteArray &method, const QByteArray &path, int status,
                    const QString &reason);
    SessionStore &sessions() { return sessions_; }
    // Reads handed to the reader threads so far.
    quint64 readsHandedOver() const { return readsHandedOver_.load(std::memory_order_relaxed); }
    // Reads stopped here at the bounds and read again on a reader's thread.
    quint64 readsStoppedHere() const { return readsStoppedHere_.load(std::memory_order_relaxed); }
    // Bytes of the answer budget held now.
    qsizetype answerBytesHeld() const { return answerBudget_.held(); }

    static constexpr qsizetype MaxQueryBytes = RequestSize::MaxQueryBytes;
    static constexpr qsizetype MaxBodyBytes = RequestSize::MaxBodyBytes;
    // Parameters of one request, query and form body together (the widest
    // save sends a few dozen): more are refused before any is decoded.
    static constexpr qsizetype MaxParams = 512;
    // Query and body together up to this size are decoded on the server's
    // thread; larger ones on a thread of their own, so that the others'
    // requests are answered meanwhile.
    static constexpr qsizetype InlineDecodeBytes = 64 * 1024;
    // A read on the server's thread stops past this answer or this time of
    // the thread's running, from its first look at the store (the plan's
    // look-ups in a search index count too), and is read again on a
    // reader's thread. A page of a firm's goods takes a small share of it.
    static constexpr qsizetype SpotAnswerBytes = 256 * 1024;
    static constexpr std::chrono::microseconds SpotReadTime{2000};

private:
    using WriteJob = std::function<PortalResponse(PortalStore &, qint64 firm)>;

    void route(const QByteArray &method, const QString &page, const ParamList &params,
               const RawRequest &raw, const Respond &respond);
    // Every write page goes through here: a member's session is required and
    // its firm handed to the page, which runs on the writer.
    void write(const RawRequest &raw, const PortalResponse &refusal, WriteJob job,
               const Respond &respond);
    // A login waiting for its password check.
    struct PendingLogin {
        QString number;
        QString password;
        QString client;
        AccountPages::Candidates candidates;
        Respond respond;
    };
    void login(const ParamList &params, const RawRequest &raw, const Respond &respond);
    // A login's turn: its check, or its refusal.
    void loginTurn(LoginThrottle::Verdict verdict, PendingLogin login);
    void checkPassword(PendingLogin login);
    // Gives the queued logins whose turn has come their turn.
    void takeTurns(const QList<LoginThrottle::Turn> &turns);
    void logout(const RawRequest &raw, const Respond &respond);
    void saveMember(const ParamList &params, const RawRequest &raw, const Respond &respond);
    void relayTo(const QString &address, const RawRequest &outer, const Respond &respond);
    void close(const QByteArray &method, const ParamList &params, const RawRequest &raw,
               const Respond &respond);
    using ReadPage = PortalResponse (ReadPages::*)(const QString &folder, const ParamList &params,
                                                   qint64 firm);
    // Answers a read page from the cache when the store has not changed
    // since it was read, else reads it here when its answer is small and
    // quick, else on a reader's thread: at once when a read of its shape
    // ran past the bounds a short while ago.
    void cachedRead(const QString &page, const QString &folder, const ParamList &params,
                    qint64 reader, ReadPage read, const Respond &respond);
    bool isOwnAuthority(const QString &authority, const QByteArray &host) const;
    QString pagePath(const QByteArray &rawPath) const;

    PortalStore &store_;
    RequestLog &log_;
    ReadPages reads_;
    AnswerCache answers_;
    AccountPages accounts_;
    ShownPages shown_;
    SessionStore sessions_;
    LoginThrottle throttle_;
    QHash<LoginThrottle::Ticket, PendingLogin> queuedLogins_;
    QTimer queueTimer_; // gives queued logins their turn, or ends them when too late
    RegistrationThrottle saveThrottle_;
    QThreadPool hashing_;
    QThreadPool decoding_;
    QThreadPool saveHashing_;
    StoreWriter writer_;
    AnswerBudget answerBudget_; // before the readers, whose reads take from it
    bool readsOnTheSpot_ = true;
    std::chrono::microseconds spotReadTime_;
    OverrunShapes overruns_;
    std::atomic<quint64> readsHandedOver_{0};
    std::atomic<quint64> readsStoppedHere_{0};
    StoreReaders readers_;
    QString ownHost_;
    quint16 ownPort_ = 0;
};
