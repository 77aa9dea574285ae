#include "base/transfercontrol.h"

#include "base/httpanswerreader.h"
#include "base/httpclientconnection.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWaitCondition>

#include <algorithm>
#include <utility>

// State shared by the user interface thread and the worker thread.
struct TransferShared {
    QMutex mutex;
    QWaitCondition idle; // signalled when the last running POST has ended
    int postsRunning = 0;
};

// One request handed to the worker thread.
struct TransferJob {
    QUrl url;
    bool isPost = false;
    QByteArray body;
    int timeoutMs = 30000;
    QByteArray received;                  // the answer's bytes so far, read as they arrive
    TransferReceiver *receiver = nullptr; // GETs that take the answer while it arrives

    QMutex mutex;
    QWaitCondition done;
    bool finished = false;
    TransferResult result;
    std::shared_ptr<PostOutcome> outcome; // POSTs only
};

namespace {
// First entry of "HTTP=host:port HTTP=host:port"; the "HTTP=" prefix is optional.
QNetworkProxy httpProxyFromSetting(const QString &setting) {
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
    for (QNetworkProxy proxy : proxies) {
        switch (proxy.type()) {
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

// The header and value by which the portal marks a refusal for want of a
// live member session.
constexpr char kLoginHeader[] = "X-Portal-Login";
constexpr char kLoginExpired[] = "expired";
// The value by which it marks a login or member save refused while busy.
constexpr char kPortalBusy[] = "busy";

// Redirects followed for one request at most.
constexpr int kMaxRedirects = 10;
// Idle connections kept per server at most.
constexpr int kMaxIdlePerRoute = 6;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void shutdownAtExit() {
    TransferControl::instance().shutdown();
}
} // namespace

bool PostOutcome::wait() const {
    while (!finished()) {
        if (onUiThread())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        else
            QThread::msleep(5);
    }
    return succeeded();
}

class TransferWorker;

// One request on its way: the address it is at (after redirects), the
// connection carrying it and the answer being read.
class TransferRun : public QObject, public HttpClientConnection::Client {
public:
    TransferRun(TransferWorker *worker, std::shared_ptr<TransferJob> job);

    void connectionData(QByteArrayView bytes) override;
    void connectionEnded(const QString &error) override;

    TransferWorker *worker_;
    std::shared_ptr<TransferJob> job;
    QUrl url;             // where the request goes now
    bool post = false;    // the request is still a POST (a redirect may make it a GET)
    int redirects = 0;    // redirects followed
    bool retried = false; // sent again after an idle connection closed
    HttpClientConnection *connection = nullptr;
    HttpAnswerReader reader;
    QTimer *deadline = nullptr;
    bool over = false;
    bool tooLarge = false;
    bool deadlinePassed = false;
    QString failure; // why it failed, when not for its answer's framing
};

// Lives on the worker thread: runs the requests on HTTP/1.1 connections of
// its own, keeps idle ones per server for the next request, and holds the
// cookies the portal sets (the member's session).
class TransferWorker : public QObject {
public:
    TransferWorker(std::shared_ptr<TransferShared> shared, TransferControl *control)
        : shared_(std::move(shared)), control_(control) {}

    void setProxy(int accessType, const QString &setting) {
        accessType_ = accessType;
        setting_ = setting;
    }

    void run(const std::shared_ptr<TransferJob> &job) {
        if (!cookies_) cookies_ = new QNetworkCookieJar(this);
        auto *run = new TransferRun(this, job);
        run->url = job->url;
        run->post = job->isPost;
        runs_.append(run);
        // The time-out is a deadline for the whole request, redirects and a
        // second try included: a server that trickles bytes never resets it.
        run->deadline = new QTimer(run);
        run->deadline->setSingleShot(true);
        connect(run->deadline, &QTimer::timeout, run, [this, run] {
            run->deadlinePassed = true;
            finish(run);
        });
        run->deadline->start(job->timeoutMs);
        send(run, false);
    }

    void abortAll() {
        const QList<TransferRun *> running = runs_;
        for (TransferRun *run : running) {
            run->failure = QStringLiteral("transfer cancelled");
            finish(run);
        }
    }

    void teardown() {
        abortAll();
        idle_.clear();
        // Closed here, on the thread their sockets belong to.
        const QList<HttpClientConnection *> connections =
            findChildren<HttpClientConnection *>(Qt::FindDirectChildrenOnly);
        for (HttpClientConnection *connection : connections)
            connection->abort();
        qDeleteAll(connections);
        delete cookies_;
        cookies_ = nullptr;
    }

    void data(TransferRun *run, QByteArrayView bytes);
    void ended(TransferRun *run, const QString &error);

private:
    HttpRoute routeFor(const QUrl &url) const {
        HttpRoute route;
        route.secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        route.host = url.host();
        route.port = quint16(url.port(route.secure ? 443 : 80));
        switch (accessType_) {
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

    QByteArray request(const TransferRun *run, const HttpRoute &route) const {
        QUrl url = run->url;
        QUrl::FormattingOptions format =
            QUrl::FullyEncoded | QUrl::RemoveFragment | QUrl::RemoveUserInfo;
        // An HTTP proxy is given the whole address, a server its path.
        if (!route.viaHttpProxy()) format |= QUrl::RemoveScheme | QUrl::RemoveAuthority;
        if (url.path().isEmpty())
            url.setPath(QStringLiteral("/"));
        else
            format |= QUrl::NormalizePathSegments;
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':')) host = '[' + host + ']';
        if (url.port() != -1 && url.port() != (route.secure ? 443 : 80))
            host += ':' + QByteArray::number(url.port());

        QByteArray out = run->post ? "POST " : "GET ";
        out += url.toEncoded(format) + " HTTP/1.1\r\nHost: " + host +
               "\r\nConnection: keep-alive\r\n"
               // The answer is asked for as it is: its framing then counts the
               // very bytes read.
               "Accept-Encoding: identity\r\n"
               "User-Agent: Mozilla/5.0\r\n";
        QByteArray cookie;
        for (const QNetworkCookie &c : cookies_->cookiesForUrl(run->url)) {
            if (!cookie.isEmpty()) cookie += "; ";
            cookie += c.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
        if (!cookie.isEmpty()) out += "Cookie: " + cookie + "\r\n";
        if (route.viaHttpProxy() && !route.proxy.user().isEmpty())
            out += "Proxy-Authorization: Basic " +
                   (route.proxy.user() + QLatin1Char(':') + route.proxy.password())
                       .toUtf8()
                       .toBase64() +
                   "\r\n";
        if (run->post) {
            out += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   QByteArray::number(run->job->body.size()) + "\r\n\r\n";
            out += run->job->body;
        } else {
            out += "\r\n";
        }
        return out;
    }

    // Sends the request on an idle connection to its server, or on a new one.
    void send(TransferRun *run, bool fresh) {
        const QString scheme = run->url.scheme().toLower();
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            run->url.host().isEmpty()) {
            run->failure = QStringLiteral("unsupported address %1").arg(run->url.toString());
            finish(run);
            return;
        }
        const HttpRoute route = routeFor(run->url);
        HttpClientConnection *connection = fresh ? nullptr : takeIdle(route.key());
        if (!connection) {
            connection = new HttpClientConnection(route, this);
            connect(connection, &HttpClientConnection::dropped, this, [this, connection] {
                idle_[connection->route().key()].removeOne(connection);
                connection->deleteLater();
            });
        }
        run->connection = connection;
        run->reader.reset();
        connection->send(request(run, route), run);
    }

    HttpClientConnection *takeIdle(const QString &key) {
        QList<HttpClientConnection *> &idle = idle_[key];
        while (!idle.isEmpty()) {
            HttpClientConnection *connection = idle.takeLast();
            if (connection->usable()) return connection;
            connection->abort();
            connection->deleteLater();
        }
        return nullptr;
    }

    // The run is done with its connection: kept for the next request when
    // its answer came whole with nothing after it, else closed.
    void release(TransferRun *run, bool keep) {
        HttpClientConnection *connection = std::exchange(run->connection, nullptr);
        if (!connection) return;
        if (!keep || !connection->usable()) {
            connection->abort();
            connection->deleteLater();
            return;
        }
        connection->park();
        if (!connection->usable()) {
            connection->deleteLater();
            return;
        }
        QList<HttpClientConnection *> &idle = idle_[connection->route().key()];
        idle.append(connection);
        while (idle.size() > kMaxIdlePerRoute) {
            HttpClientConnection *oldest = idle.takeFirst();
            oldest->abort();
            oldest->deleteLater();
        }
    }

    void takeCookies(const TransferRun *run) {
        for (const auto &header : run->reader.headers())
            if (header.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
                cookies_->setCookiesFromUrl(QNetworkCookie::parseCookies(header.second), run->url);
    }

    // The final answer's head is in: a redirect is followed, a declared size
    // above the bound ends the transfer. False when the run went on or ended.
    bool headRead(TransferRun *run, bool nothingAfter) {
        takeCookies(run);
        const int status = run->reader.status();
        const QByteArray location = run->reader.header("Location");
        if (isRedirect(status) && !location.isEmpty()) {
            const QUrl to = run->url.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
            // Redirects are followed only while they stay on the same host.
            if (to.host().compare(run->url.host(), Qt::CaseInsensitive) != 0) {
                run->failure = QStringLiteral("redirect to another host refused: %1")
                                   .arg(to.toString(QUrl::RemoveQuery));
                finish(run);
                return false;
            }
            if (run->redirects >= kMaxRedirects) {
                run->failure = QStringLiteral("more than %1 redirects").arg(kMaxRedirects);
                finish(run);
                return false;
            }
            ++run->redirects;
            // As browsers do, a redirect other than 307 and 308 is followed
            // by a GET.
            if (status != 307 && status != 308) run->post = false;
            release(run, run->reader.state() == HttpAnswerReader::State::Whole &&
                             run->reader.keepAlive() && nothingAfter);
            run->url = to;
            send(run, false);
            return false;
        }
        const qint64 length = run->reader.contentLength();
        if (length > TransferControl::kMaxAnswerBytes) {
            run->tooLarge = true;
            finish(run);
            return false;
        }
        if (length > 0) reserve(run->job, qsizetype(length));
        return true;
    }

    // Room for size bytes in the answer's buffer; a receiver reading the
    // bytes is told before they move.
    static void reserve(const std::shared_ptr<TransferJob> &job, qsizetype size) {
        if (size <= job->received.capacity()) return;
        if (job->receiver) job->receiver->moving();
        job->received.reserve(size);
    }

    void finish(TransferRun *run);

    std::shared_ptr<TransferShared> shared_;
    TransferControl *control_;
    QNetworkCookieJar *cookies_ = nullptr;
    QList<TransferRun *> runs_;
    QHash<QString, QList<HttpClientConnection *>> idle_;
    int accessType_ = 0;
    QString setting_;
};

TransferRun::TransferRun(TransferWorker *worker, std::shared_ptr<TransferJob> job)
    : QObject(worker), worker_(worker), job(std::move(job)) {}

void TransferRun::connectionData(QByteArrayView bytes) {
    worker_->data(this, bytes);
}

void TransferRun::connectionEnded(const QString &error) {
    worker_->ended(this, error);
}

void TransferWorker::data(TransferRun *run, QByteArrayView bytes) {
    const std::shared_ptr<TransferJob> &job = run->job;
    qsizetype at = 0;
    while (at < bytes.size() && (run->reader.state() == HttpAnswerReader::State::Head ||
                                 run->reader.state() == HttpAnswerReader::State::Body)) {
        const bool hadHead = run->reader.headRead();
        const qsizetype before = job->received.size();
        if (hadHead) {
            // Grows by half at least, so an answer of unknown size moves
            // rarely; never far beyond the bound.
            const qsizetype need = before + (bytes.size() - at);
            if (need > job->received.capacity())
                reserve(job, std::max(need, std::min<qsizetype>(job->received.capacity() * 3 / 2,
                                                                TransferControl::kMaxAnswerBytes)));
        }
        at += run->reader.feed(bytes.sliced(at), job->received);
        if (!hadHead && run->reader.headRead()) {
            if (!headRead(run, at == bytes.size())) return;
            continue;
        }
        if (job->received.size() > TransferControl::kMaxAnswerBytes) {
            if (job->receiver) job->receiver->moving();
            job->received = QByteArray();
            run->tooLarge = true;
            finish(run);
            return;
        }
        if (job->receiver && job->received.size() > before) job->receiver->arrived(job->received);
    }
    if (run->reader.state() == HttpAnswerReader::State::Whole) {
        // Bytes beyond the answer's end: the connection carries no more.
        release(run, run->reader.keepAlive() && at == bytes.size());
        finish(run);
    } else if (run->reader.state() == HttpAnswerReader::State::Broken) {
        finish(run);
    }
}

void TransferWorker::ended(TransferRun *run, const QString &error) {
    HttpClientConnection *connection = std::exchange(run->connection, nullptr);
    const bool reused = connection && connection->reused();
    if (connection) connection->deleteLater();
    // A kept connection the server closed while it was idle, before a byte
    // of the answer: the request goes once more on a new connection.
    if (reused && !run->reader.anyByte() && !run->retried) {
        run->retried = true;
        send(run, true);
        return;
    }
    if (error.isEmpty())
        run->reader.closed();
    else if (run->reader.state() != HttpAnswerReader::State::Whole)
        run->failure = error;
    finish(run);
}

void TransferWorker::finish(TransferRun *run) {
    if (run->over) return;
    run->over = true;
    runs_.removeOne(run);
    run->deadline->stop();
    release(run, false);
    const std::shared_ptr<TransferJob> job = run->job;
    const HttpAnswerReader &reader = run->reader;
    const bool whole = reader.state() == HttpAnswerReader::State::Whole && !run->tooLarge &&
                       !run->deadlinePassed && run->failure.isEmpty();

    TransferResult result;
    result.httpStatus = reader.headRead() ? reader.status() : 0;
    result.ok = whole && result.httpStatus >= 200 && result.httpStatus < 300;
    const QByteArray loginMark = reader.headRead() ? reader.header(kLoginHeader).trimmed() : "";
    result.loginExpired = loginMark.compare(kLoginExpired, Qt::CaseInsensitive) == 0;
    result.portalBusy = loginMark.compare(kPortalBusy, Qt::CaseInsensitive) == 0;
    // The receiver is done with the bytes, or holds them, before they are
    // handed on or let go.
    if (job->receiver) job->receiver->ended(result.ok, job->received);
    if (result.ok)
        result.body = std::move(job->received);
    else if (run->tooLarge)
        result.error =
            QStringLiteral("answer larger than %1 bytes").arg(TransferControl::kMaxAnswerBytes);
    else if (run->deadlinePassed)
        result.error = QStringLiteral("no complete answer within %1 ms").arg(job->timeoutMs);
    else if (!run->failure.isEmpty())
        result.error = run->failure;
    else if (!whole)
        result.error = reader.error();
    else
        result.error = QStringLiteral("HTTP status %1").arg(result.httpStatus);
    job->received = QByteArray();
    run->deleteLater();

    const bool expired = result.loginExpired;
    if (job->outcome)
        job->outcome->state_.store(result.ok ? PostOutcome::Succeeded : PostOutcome::Failed);
    {
        QMutexLocker lock(&job->mutex);
        job->result = std::move(result);
        job->finished = true;
        job->done.wakeAll();
    }
    if (job->isPost) {
        {
            QMutexLocker lock(&shared_->mutex);
            --shared_->postsRunning;
            shared_->idle.wakeAll();
        }
        // Wakes a user interface thread that yields until the POST ends.
        QPointer<TransferControl> control = control_;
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
    timeoutMs_.store(ms > 0 ? ms : 30000);
}

void TransferControl::applyProxy() {
    if (!worker_) return;
    TransferWorker *worker = worker_;
    const int type = accessType_;
    const QString setting = proxy_;
    QMetaObject::invokeMethod(
        worker, [worker, type, setting] { worker->setProxy(type, setting); }, Qt::QueuedConnection);
}

void TransferControl::ensureWorker() {
    if (worker_) return;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("inetQuotes"));
    worker_ = new TransferWorker(shared_, this);
    worker_->setProxy(accessType_, proxy_);
    worker_->moveToThread(thread_);
    thread_->start();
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
    while (shared_->postsRunning > 0)
        shared_->idle.wait(&shared_->mutex);
}

TransferResult TransferControl::get(const QString &url) {
    return get(url, nullptr);
}

TransferResult TransferControl::get(const QString &url, TransferReceiver *receiver) {
    waitUntilNoPost();
    auto job = std::make_shared<TransferJob>();
    job->url = QUrl(url, QUrl::TolerantMode);
    job->timeoutMs = timeout();
    job->receiver = receiver;
    startJob(job);
    TransferResult result;
    {
        QMutexLocker lock(&job->mutex);
        while (!job->finished)
            job->done.wait(&job->mutex);
        result = std::move(job->result);
    }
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
    job->url = QUrl(url, QUrl::TolerantMode);
    job->isPost = true;
    job->body = body;
    job->timeoutMs = timeout();
    job->outcome = std::make_shared<PostOutcome>();
    {
        QMutexLocker lock(&shared_->mutex);
        ++shared_->postsRunning;
    }
    startJob(job);
    return job->outcome;
}
