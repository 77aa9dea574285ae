#include "base/transfercontrol.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWaitCondition>

#include <algorithm>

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
// Proxy per query from the system's configuration (environment, desktop).
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override {
        return systemProxyForQuery(query);
    }
};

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

// Set on a reply that its deadline ended.
constexpr char kDeadlineProperty[] = "transferDeadlinePassed";
// Set on a reply that was aborted because its answer is too large.
constexpr char kTooLargeProperty[] = "transferAnswerTooLarge";

// The number of answer bytes the reply announced (Content-Length), or -1
// when it announced none (chunked, or ended by the close).
qint64 announcedLength(const QNetworkReply *reply) {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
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

// Lives on the worker thread and owns the network access manager.
class TransferWorker : public QObject {
public:
    TransferWorker(std::shared_ptr<TransferShared> shared, TransferControl *control)
        : shared_(std::move(shared)), control_(control) {}

    void setProxy(int accessType, const QString &setting) {
        accessType_ = accessType;
        setting_ = setting;
        if (nam_) applyProxy();
    }

    void run(const std::shared_ptr<TransferJob> &job) {
        if (!nam_) {
            nam_ = new QNetworkAccessManager(this);
            applyProxy();
        }
        QNetworkRequest request(job->url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setTransferTimeout(job->timeoutMs);
        // The answer is asked for as it is, so that its announced length
        // counts the very bytes read: an answer the network library
        // decompressed would lose its length, and a cut could not be told.
        request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
        QNetworkReply *reply = nullptr;
        if (job->isPost) {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArrayLiteral("application/x-www-form-urlencoded"));
            reply = nam_->post(request, job->body);
        } else {
            reply = nam_->get(request);
        }
        replies_.insert(reply);
        // The time-out is a deadline for the whole request: a server that
        // trickles bytes never resets it.
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, reply, [reply] {
            reply->setProperty(kDeadlineProperty, true);
            reply->abort();
        });
        deadline->start(job->timeoutMs);
        const QString host = job->url.host();
        // Redirects are followed only while they stay on the same host.
        connect(reply, &QNetworkReply::redirected, reply, [reply, host](const QUrl &to) {
            if (to.host().isEmpty() || to.host().compare(host, Qt::CaseInsensitive) == 0)
                emit reply->redirectAllowed();
            else
                reply->abort();
        });
        // The answer is read as it arrives, so the reply holds no copy of its
        // own, and a declared or actual size above the bound ends the transfer
        // before the answer fills the memory.
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, job] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (!length.isValid()) return;
            if (length.toLongLong() > TransferControl::kMaxAnswerBytes)
                tooLarge(reply);
            else if (job->received.isEmpty())
                reserve(job, qsizetype(length.toLongLong()));
        });
        connect(reply, &QNetworkReply::readyRead, reply, [reply, job] { receive(job, reply); });
        connect(reply, &QNetworkReply::finished, this, [this, reply, job] { finish(job, reply); });
    }

    void abortAll() {
        const QSet<QNetworkReply *> running = replies_;
        for (QNetworkReply *reply : running)
            reply->abort();
    }

    void teardown() {
        abortAll();
        delete nam_;
        nam_ = nullptr;
    }

private:
    void applyProxy() {
        switch (accessType_) {
        case 1:
            nam_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
            break;
        case 2:
            nam_->setProxy(httpProxyFromSetting(setting_));
            break;
        default:
            nam_->setProxyFactory(new SystemProxyFactory);
            break;
        }
    }

    static void tooLarge(QNetworkReply *reply) {
        if (reply->property(kTooLargeProperty).toBool()) return;
        reply->setProperty(kTooLargeProperty, true);
        reply->abort();
    }

    // Room for size bytes in the answer's buffer; a receiver reading the
    // bytes is told before they move.
    static void reserve(const std::shared_ptr<TransferJob> &job, qsizetype size) {
        if (size <= job->received.capacity()) return;
        if (job->receiver) job->receiver->moving();
        job->received.reserve(size);
    }

    static void receive(const std::shared_ptr<TransferJob> &job, QNetworkReply *reply) {
        if (reply->property(kTooLargeProperty).toBool()) return;
        const qint64 available = reply->bytesAvailable();
        if (available <= 0) return;
        if (job->received.size() + available > TransferControl::kMaxAnswerBytes) {
            if (job->receiver) job->receiver->moving();
            job->received = QByteArray();
            tooLarge(reply);
            return;
        }
        const qsizetype at = job->received.size();
        // Grows by half at least, so an answer of unknown size moves rarely.
        if (at + available > job->received.capacity())
            reserve(job, std::max<qsizetype>(at + available, job->received.capacity() * 3 / 2));
        job->received.resize(at + available);
        const qint64 got = reply->read(job->received.data() + at, available);
        job->received.resize(at + qMax<qint64>(got, 0));
        if (job->receiver && got > 0) job->receiver->arrived(job->received);
    }

    void finish(const std::shared_ptr<TransferJob> &job, QNetworkReply *reply) {
        if (!replies_.remove(reply)) return;
        receive(job, reply);
        TransferResult result;
        result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool tooLargeAnswer = reply->property(kTooLargeProperty).toBool();
        // The network library may end a reply without an error when the
        // connection closes before the announced length has come (the close
        // racing the last reads), so the count is checked here: an answer
        // short of its length is a broken transfer, never a whole one.
        const qint64 announced = announcedLength(reply);
        const bool shortAnswer = announced >= 0 && job->received.size() != announced;
        result.ok = !tooLargeAnswer && !shortAnswer && reply->error() == QNetworkReply::NoError &&
                    result.httpStatus >= 200 && result.httpStatus < 300;
        const QByteArray loginMark = reply->rawHeader(kLoginHeader).trimmed();
        result.loginExpired = loginMark.compare(kLoginExpired, Qt::CaseInsensitive) == 0;
        result.portalBusy = loginMark.compare(kPortalBusy, Qt::CaseInsensitive) == 0;
        // The receiver is done with the bytes, or holds them, before they
        // are handed on or let go.
        if (job->receiver) job->receiver->ended(result.ok, job->received);
        if (result.ok)
            result.body = std::move(job->received);
        else if (tooLargeAnswer)
            result.error =
                QStringLiteral("answer larger than %1 bytes").arg(TransferControl::kMaxAnswerBytes);
        else if (reply->property(kDeadlineProperty).toBool())
            result.error = QStringLiteral("no complete answer within %1 ms").arg(job->timeoutMs);
        else if (shortAnswer && reply->error() == QNetworkReply::NoError)
            result.error = QStringLiteral("connection closed after %1 of %2 announced bytes")
                               .arg(job->received.size())
                               .arg(announced);
        else
            result.error = reply->error() == QNetworkReply::NoError
                               ? QStringLiteral("HTTP status %1").arg(result.httpStatus)
                               : reply->errorString();
        job->received = QByteArray();
        reply->deleteLater();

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

    std::shared_ptr<TransferShared> shared_;
    TransferControl *control_;
    QNetworkAccessManager *nam_ = nullptr;
    QSet<QNetworkReply *> replies_;
    int accessType_ = 0;
    QString setting_;
};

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
