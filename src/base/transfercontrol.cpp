/*
 * Runs every GET and POST on one worker thread, started on first use, while the singleton control
 * on the calling side hands jobs over by queued calls. A GET blocks its caller on the job's wait
 * condition until the worker's finished() stores the result. A POST returns a shared PostOutcome
 * at once, whose atomic state the worker sets later. A count of running POSTs in TransferShared,
 * guarded by its mutex, makes a GET wait and a POST yield until earlier POSTs end. shutdown()
 * tears down the worker's connections on its own thread before stopping it.
 */
#include "base/transfercontrol.h"

#include "base/httpconnectionpool.h"
#include "base/httproute.h"
#include "base/httpsockettransport.h"
#include "base/transferrequest.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>

#include <memory>
#include <utility>

// State shared by the user interface thread and the worker thread.
struct TransferShared {
    QMutex mutex;
    QWaitCondition idle; // signalled when the last running POST has ended
    // Raised by post() before its job is queued and lowered by the worker's finished(); shutdown()
    // sets it to 0.
    int postsRunning = 0;
};

// One request handed to the worker thread.
struct TransferJob {
    TransferAsk ask;

    QMutex mutex;
    QWaitCondition done;
    // Set under mutex together with result; get() loops on it so a spurious wake-up is ignored.
    bool finished = false;
    TransferResult result;
    // Shared with the PostHandle that post() returns, so the caller can read it whatever becomes
    // of the job.
    std::shared_ptr<PostOutcome> outcome; // POSTs only
};

namespace {
// First entry of "HTTP=host:port HTTP=host:port"; the "HTTP=" prefix is optional.
QNetworkProxy httpProxyFromSetting(const QString &setting) {
    // Only the first blank-separated entry counts: "HTTP=p:8080 HTTP=q:3128" gives host "p", port
    // 8080. An entry without a colon, or with a port outside 1..65535, gets port 80. An empty
    // setting or empty host means no proxy.
    const QStringList entries = setting.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (entries.isEmpty()) return QNetworkProxy(QNetworkProxy::NoProxy);
    QString entry = entries.first();
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    if (eq >= 0) entry = entry.mid(eq + 1);
    const qsizetype colon = entry.lastIndexOf(QLatin1Char(':'));
    QString host = colon >= 0 ? entry.left(colon) : entry;
    bool ok = false;
    int port = colon >= 0 ? entry.mid(colon + 1).toInt(&ok) : 80;
    if (colon >= 0 && (!ok || port <= 0 || port > 65535)) port = 80;
    if (host.isEmpty()) return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port));
}

// The first proxy of the system's configuration (environment, desktop) that
// a connection can go through; none when it names none.
QNetworkProxy systemProxyFor(const QUrl &url) {
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    // Taken by value so a caching proxy can be turned into a plain HTTP proxy; other types are
    // skipped for a later entry.
    for (QNetworkProxy proxy : proxies) {
        switch (proxy.type()) {
        // A direct entry ahead of any usable proxy means no proxy, even when a proxy follows it.
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::DefaultProxy:
            return QNetworkProxy(QNetworkProxy::NoProxy);
        case QNetworkProxy::HttpCachingProxy:
            proxy.setType(QNetworkProxy::HttpProxy);
            return proxy;
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::Socks5Proxy:
            return proxy;
        default:
            break;
        }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

bool onUiThread() {
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Registered with qAddPostRoutine, so it runs while the application object is being destroyed.
void shutdownAtExit() {
    TransferControl::instance().shutdown();
}
} // namespace

bool PostOutcome::wait() const {
    while (!finished()) {
        // On the user interface thread events keep running, so queued signals and handlers
        // proceed; on other threads it polls every 5 ms.
        if (onUiThread())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        else
            QThread::msleep(5);
    }
    return succeeded();
}

// Lives on the worker thread: runs the requests on HTTP/1.1 connections of
// its own (kept idle per server for the next request), holds the cookies the
// portal sets (the member's session), and hands each result to whoever waits
// for it.
class TransferWorker : public QObject {
public:
    TransferWorker(std::shared_ptr<TransferShared> shared, TransferControl *control)
        : shared_(std::move(shared)), control_(control) {}

    void setProxy(int accessType, const QString &setting) {
        accessType_ = accessType;
        setting_ = setting;
    }

    void run(const std::shared_ptr<TransferJob> &job) {
        // Created on the first job, inside the worker thread, so the pool and jar belong to that
        // thread.
        if (!pool_) {
            cookies_ = new QNetworkCookieJar(this);
            pool_ = new HttpConnectionPool([] { return std::make_unique<HttpSocketTransport>(); },
                                           this);
        }
        TransferContext context;
        context.pool = pool_;
        context.cookies = cookies_;
        // The route is worked out per request from the proxy values current on this thread.
        context.routeFor = [this](const QUrl &url) { return routeFor(url); };
        auto *request = new TransferRequest(
            context, job->ask,
            [this, job](TransferRequest *done, TransferResult result) {
                // Removed before the result is handed on; the request deletes itself later.
                requests_.removeOne(done);
                finished(job, std::move(result));
            },
            this);
        requests_.append(request);
        request->start();
    }

    void abortAll() {
        // Iterates over a copy, because each cancel finishes its request and the callback removes
        // it from requests_.
        const QList<TransferRequest *> running = requests_;
        for (TransferRequest *request : running)
            request->cancel(QStringLiteral("transfer cancelled"));
    }

    void teardown() {
        abortAll();
        // Closed here, on the thread their sockets belong to.
        delete pool_;
        pool_ = nullptr;
        delete cookies_;
        cookies_ = nullptr;
    }

private:
    HttpRoute routeFor(const QUrl &url) const {
        HttpRoute route;
        route.secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        route.host = url.host();
        // An explicit port wins; otherwise 443 for https and 80 for any other scheme.
        route.port = quint16(url.port(route.secure ? 443 : 80));
        switch (accessType_) {
        // 1 sets no proxy on the route, 2 uses the Proxy setting, and any other value uses the
        // system configuration.
        case 1:
            break;
        case 2:
            route.proxy = httpProxyFromSetting(setting_);
            break;
        default:
            route.proxy = systemProxyFor(url);
            break;
        }
        return route;
    }

    void finished(const std::shared_ptr<TransferJob> &job, TransferResult result);

    std::shared_ptr<TransferShared> shared_;
    TransferControl *control_;
    QNetworkCookieJar *cookies_ = nullptr;
    HttpConnectionPool *pool_ = nullptr;
    QList<TransferRequest *> requests_;
    int accessType_ = 0;
    QString setting_;
};

void TransferWorker::finished(const std::shared_ptr<TransferJob> &job, TransferResult result) {
    const bool expired = result.loginExpired;
    if (job->outcome)
        job->outcome->state_.store(result.ok ? PostOutcome::Succeeded : PostOutcome::Failed);
    {
        QMutexLocker lock(&job->mutex);
        job->result = std::move(result);
        job->finished = true;
        job->done.wakeAll();
    }
    // Only POSTs were counted in postsRunning, so only they lower it.
    if (job->ask.post) {
        {
            QMutexLocker lock(&shared_->mutex);
            --shared_->postsRunning;
            shared_->idle.wakeAll();
        }
        // Wakes a user interface thread that yields until the POST ends.
        QPointer<TransferControl> control = control_;
        // Queued to the control's thread; the QPointer turns the call into nothing if the control
        // is gone. A GET's loginExpired is emitted by get() itself.
        QMetaObject::invokeMethod(
            control_,
            [control, expired] {
                if (!control) return;
                if (expired) emit control->loginExpired();
                emit control->postFinished();
            },
            Qt::QueuedConnection);
    }
}

TransferControl::TransferControl() : shared_(std::make_shared<TransferShared>()) {}

TransferControl::~TransferControl() {
    shutdown();
}

TransferControl &TransferControl::instance() {
    static TransferControl t;
    return t;
}

void TransferControl::setAccessType(int accessType) {
    accessType_ = accessType;
    applyProxy();
}

void TransferControl::setProxy(const QString &proxy) {
    proxy_ = proxy;
    applyProxy();
}

void TransferControl::setTimeout(int ms) {
    // Zero or negative falls back to 30000 ms.
    timeoutMs_.store(ms > 0 ? ms : 30000);
}

void TransferControl::applyProxy() {
    // Before the worker exists nothing needs updating: ensureWorker() passes the current values on
    // creation.
    if (!worker_) return;
    TransferWorker *worker = worker_;
    const int type = accessType_;
    const QString setting = proxy_;
    // Copies are sent, so the worker thread never reads the control's members.
    QMetaObject::invokeMethod(
        worker, [worker, type, setting] { worker->setProxy(type, setting); }, Qt::QueuedConnection);
}

void TransferControl::ensureWorker() {
    if (worker_) return;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("inetQuotes"));
    worker_ = new TransferWorker(shared_, this);
    // Set directly while the worker still lives on this thread, before moveToThread and start.
    worker_->setProxy(accessType_, proxy_);
    worker_->moveToThread(thread_);
    thread_->start();
    // Registered once per process, and only when an application object exists to run it.
    static bool routineAdded = false;
    if (!routineAdded && QCoreApplication::instance()) {
        qAddPostRoutine(shutdownAtExit);
        routineAdded = true;
    }
}

void TransferControl::shutdown() {
    if (!worker_) return;
    TransferWorker *worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->teardown(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete worker_;
    delete thread_;
    worker_ = nullptr;
    thread_ = nullptr;
    // Zeroed and broadcast so no thread waiting in waitUntilNoPost stays blocked once the worker
    // is gone.
    QMutexLocker lock(&shared_->mutex);
    shared_->postsRunning = 0;
    shared_->idle.wakeAll();
}

bool TransferControl::stillExecuting() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->postsRunning > 0;
}

void TransferControl::cancel() {
    if (!worker_) return;
    TransferWorker *worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->abortAll(); }, Qt::BlockingQueuedConnection);
}

void TransferControl::startJob(const std::shared_ptr<TransferJob> &job) {
    ensureWorker();
    TransferWorker *worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker, job] { worker->run(job); }, Qt::QueuedConnection);
}

void TransferControl::waitUntilNoPost() {
    QMutexLocker lock(&shared_->mutex);
    // Waits without processing events, unlike post(); the loop guards against spurious wake-ups.
    while (shared_->postsRunning > 0)
        shared_->idle.wait(&shared_->mutex);
}

TransferResult TransferControl::get(const QString &url) {
    return get(url, nullptr);
}

TransferResult TransferControl::get(const QString &url, TransferReceiver *receiver) {
    waitUntilNoPost();
    auto job = std::make_shared<TransferJob>();
    job->ask.url = QUrl(url, QUrl::TolerantMode);
    job->ask.timeoutMs = timeout();
    job->ask.receiver = receiver;
    startJob(job);
    TransferResult result;
    {
        QMutexLocker lock(&job->mutex);
        // finished() sets the flag under this same mutex, so the wake-up cannot be missed.
        while (!job->finished)
            job->done.wait(&job->mutex);
        result = std::move(job->result);
    }
    // Emitted on the calling thread once the result is in hand.
    if (result.loginExpired) emit loginExpired();
    return result;
}

PostHandle TransferControl::post(const QString &url, const QByteArray &body) {
    // Other handlers, timers and sockets run while an earlier POST ends.
    while (stillExecuting()) {
        if (onUiThread())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        else
            QThread::msleep(5);
    }
    auto job = std::make_shared<TransferJob>();
    job->ask.url = QUrl(url, QUrl::TolerantMode);
    job->ask.post = true;
    job->ask.body = body;
    job->ask.timeoutMs = timeout();
    job->outcome = std::make_shared<PostOutcome>();
    {
        // Counted before the job is queued, so a GET or POST issued right after sees it running.
        QMutexLocker lock(&shared_->mutex);
        ++shared_->postsRunning;
    }
    startJob(job);
    return job->outcome;
}
