#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;
class TransferWorker;
struct TransferJob;
struct TransferShared;

// Result of one GET.
struct TransferResult {
    bool ok = false;    // answered with HTTP 2xx
    int httpStatus = 0; // 0 when no HTTP answer came
    QByteArray body;    // the answer's bytes (only when ok)
    QString error;      // why it failed
    // The portal refused the request because the member's session has ended
    // (its answer carried "X-Portal-Login: expired").
    bool loginExpired = false;
    // The portal refused a login or member save because it is busy, not for
    // what was sent (its answer carried "X-Portal-Login: busy").
    bool portalBusy = false;
};

// The outcome of one POST. The POST returns at once; the outcome arrives
// later and can be queried or awaited by whoever must report it.
class PostOutcome {
public:
    enum State { Running, Succeeded, Failed };
    State state() const { return State(state_.load()); }
    bool finished() const { return state() != Running; }
    bool succeeded() const { return state() == Succeeded; }
    // Yields to the event loop until the POST has ended; true when it was
    // answered with HTTP 2xx.
    bool wait() const;

private:
    friend class TransferWorker;
    std::atomic<int> state_{Running};
};
using PostHandle = std::shared_ptr<const PostOutcome>;

// Takes a GET's answer while it arrives. Every call comes on the transfer's
// worker thread, in order, the last one (ended) before the GET returns.
class TransferReceiver {
public:
    virtual ~TransferReceiver() = default;
    // The answer's bytes so far; each call's bytes begin with the last
    // call's. They stay where they lie until moving() is called.
    virtual void arrived(const QByteArray &soFar) = 0;
    // The bytes are about to be moved to a larger buffer: whatever reads
    // them must stop first.
    virtual void moving() = 0;
    // The transfer is over: ok when answered with HTTP 2xx, whole then
    // being the whole answer (the buffer the GET's result body will hold; a
    // receiver may keep a reference to it).
    virtual void ended(bool ok, const QByteArray &whole) = 0;
};

// The internet transfer control through which every portal request travels.
// One per process; the main window holds it as inetQuotes.
//
// The network work runs on a worker thread, which speaks HTTP/1.1 itself
// (base/httpclientconnection.h, base/httpanswerreader.h): it reads each answer's
// framing, so an answer cut short fails rather than being taken as whole, and
// keeps idle connections per server for the next request (one request on a
// connection at a time). A GET blocks the calling (user interface) thread
// until its answer is in, without running the event loop; a GET issued while
// a POST runs first waits for that POST. A POST yields to the event loop while
// an earlier POST is still running, then starts and returns at once.
class TransferControl : public QObject {
    Q_OBJECT
public:
    static TransferControl &instance();

    // An answer larger than this fails like a broken transfer, so a hostile or
    // faulty server cannot make the client hold an answer of any size. Real
    // answers stay far below it (the largest lists are a few megabytes).
    static constexpr qint64 kMaxAnswerBytes = 64 * 1024 * 1024;
    ~TransferControl() override;

    // 0 the system's proxy configuration, 1 no proxy, 2 the HTTP proxies of
    // the "Proxy" setting ("HTTP=host:port HTTP=host:port", first one used).
    void setAccessType(int accessType);
    int accessType() const { return accessType_; }
    void setProxy(const QString &proxy);
    QString proxy() const { return proxy_; }

    // Milliseconds after its start by which a transfer must have ended,
    // redirects and a second try included; one still running then fails,
    // whatever arrived meanwhile (30 s).
    void setTimeout(int ms);
    int timeout() const { return timeoutMs_.load(); }

    // True while a POST is running.
    bool stillExecuting() const;
    // Cancels any running transfer.
    void cancel();

    TransferResult get(const QString &url);
    // The same, the answer also handed to receiver as it arrives.
    TransferResult get(const QString &url, TransferReceiver *receiver);
    PostHandle post(const QString &url, const QByteArray &body);

    // Stops the worker thread; called when the application object goes away.
    void shutdown();

signals:
    // Emitted on the user interface thread when a POST has ended.
    void postFinished();
    // Emitted on the user interface thread for every answer the portal
    // refused because the member's session has ended.
    void loginExpired();

private:
    TransferControl();
    void ensureWorker();
    void applyProxy();
    void startJob(const std::shared_ptr<TransferJob> &job);
    void waitUntilNoPost();

    int accessType_ = 0;
    QString proxy_;
    std::atomic<int> timeoutMs_{30000};
    QThread *thread_ = nullptr;
    TransferWorker *worker_ = nullptr;
    std::shared_ptr<TransferShared> shared_;
};
