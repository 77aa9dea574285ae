#include "base/transferrequest.h"

#include "base/httpconnectionpool.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {
// The header and value by which the portal marks a refusal for want of a
// live member session.
constexpr char kLoginHeader[] = "X-Portal-Login";
constexpr char kLoginExpired[] = "expired";
// The value by which it marks a login or member save refused while busy.
constexpr char kPortalBusy[] = "busy";

// Redirects followed for one request at most.
constexpr int kMaxRedirects = 10;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isHttps(const QUrl &url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}
} // namespace

TransferRequest::TransferRequest(const TransferContext &context, TransferAsk ask, Done done,
                                 QObject *parent)
    : QObject(parent), context_(context), ask_(std::move(ask)), done_(std::move(done)),
      url_(ask_.url), post_(ask_.post) {}

TransferRequest::~TransferRequest() = default;

void TransferRequest::start() {
    // The time-out is a deadline for the whole request, redirects and a
    // second try included: a server that trickles bytes never resets it.
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        deadlinePassed_ = true;
        finish();
    });
    deadline_->start(ask_.timeoutMs);
    send(false);
}

void TransferRequest::cancel(const QString &why) {
    failure_ = why;
    finish();
}

// Sends the request on an idle connection to its server, or on a new one.
void TransferRequest::send(bool fresh) {
    const QString scheme = url_.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url_.host().isEmpty()) {
        failure_ = QStringLiteral("unsupported address %1").arg(url_.toString());
        finish();
        return;
    }
    const HttpRoute route = context_.routeFor(url_);
    // Written first: the request leaves as soon as a kept connection was
    // found quiet.
    const QByteArray request = requestBytes(route);
    reader_.reset();
    connection_ = context_.pool->take(route, fresh);
    connection_->send(request, this);
}

QByteArray TransferRequest::requestBytes(const HttpRoute &route) const {
    QUrl url = url_;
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

    QByteArray out = post_ ? "POST " : "GET ";
    out += url.toEncoded(format) + " HTTP/1.1\r\nHost: " + host +
           "\r\nConnection: keep-alive\r\n"
           // The answer is asked for as it is: its framing then counts the
           // very bytes read.
           "Accept-Encoding: identity\r\n"
           "User-Agent: Mozilla/5.0\r\n";
    QByteArray cookie;
    for (const QNetworkCookie &c : context_.cookies->cookiesForUrl(url_)) {
        if (!cookie.isEmpty()) cookie += "; ";
        cookie += c.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    if (!cookie.isEmpty()) out += "Cookie: " + cookie + "\r\n";
    if (route.viaHttpProxy() && !route.proxy.user().isEmpty())
        out +=
            "Proxy-Authorization: Basic " +
            (route.proxy.user() + QLatin1Char(':') + route.proxy.password()).toUtf8().toBase64() +
            "\r\n";
    if (post_) {
        out += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               QByteArray::number(ask_.body.size()) + "\r\n\r\n";
        out += ask_.body;
    } else {
        out += "\r\n";
    }
    return out;
}

// The request is done with its connection: kept for the next request when
// its answer came whole with nothing after it, else closed.
void TransferRequest::release(bool keep) {
    if (HttpClientConnection *connection = std::exchange(connection_, nullptr))
        context_.pool->release(connection, keep);
}

void TransferRequest::takeCookies() {
    for (const auto &header : reader_.headers())
        if (header.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            context_.cookies->setCookiesFromUrl(QNetworkCookie::parseCookies(header.second), url_);
}

// The final answer's head is in: a redirect is followed, a declared size
// above the bound ends the transfer. False when the request went on or ended.
bool TransferRequest::headRead(bool nothingAfter) {
    takeCookies();
    const int status = reader_.status();
    const QByteArray location = reader_.header("Location");
    if (isRedirect(status) && !location.isEmpty()) {
        const QUrl to = url_.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
        // Redirects are followed only while they stay on the same host, and
        // never from https to an address in the clear: the session cookie
        // and the request would travel unprotected.
        if (to.host().compare(url_.host(), Qt::CaseInsensitive) != 0) {
            failure_ = QStringLiteral("redirect to another host refused: %1")
                           .arg(to.toString(QUrl::RemoveQuery));
            finish();
            return false;
        }
        if (isHttps(url_) && !isHttps(to)) {
            failure_ = QStringLiteral("redirect from https to %1 refused")
                           .arg(to.toString(QUrl::RemoveQuery));
            finish();
            return false;
        }
        if (redirects_ >= kMaxRedirects) {
            failure_ = QStringLiteral("more than %1 redirects").arg(kMaxRedirects);
            finish();
            return false;
        }
        ++redirects_;
        // As browsers do, a redirect other than 307 and 308 is followed by a
        // GET.
        if (status != 307 && status != 308) post_ = false;
        release(reader_.state() == HttpAnswerReader::State::Whole && reader_.keepAlive() &&
                nothingAfter);
        url_ = to;
        send(false);
        return false;
    }
    const qint64 length = reader_.contentLength();
    if (length > TransferControl::kMaxAnswerBytes) {
        tooLarge_ = true;
        finish();
        return false;
    }
    if (length > 0) reserve(qsizetype(length));
    return true;
}

// Room for size bytes in the answer's buffer; a receiver reading the bytes is
// told before they move.
void TransferRequest::reserve(qsizetype size) {
    if (size <= received_.capacity()) return;
    if (ask_.receiver) ask_.receiver->moving();
    received_.reserve(size);
}

void TransferRequest::connectionData(QByteArrayView bytes) {
    qsizetype at = 0;
    while (at < bytes.size() && (reader_.state() == HttpAnswerReader::State::Head ||
                                 reader_.state() == HttpAnswerReader::State::Body)) {
        const bool hadHead = reader_.headRead();
        const qsizetype before = received_.size();
        if (hadHead) {
            // Grows by half at least, so an answer of unknown size moves
            // rarely; never far beyond the bound.
            const qsizetype need = before + (bytes.size() - at);
            if (need > received_.capacity())
                reserve(std::max(need, std::min<qsizetype>(received_.capacity() * 3 / 2,
                                                           TransferControl::kMaxAnswerBytes)));
        }
        at += reader_.feed(bytes.sliced(at), received_);
        if (!hadHead && reader_.headRead()) {
            if (!headRead(at == bytes.size())) return;
            continue;
        }
        if (received_.size() > TransferControl::kMaxAnswerBytes) {
            if (ask_.receiver) ask_.receiver->moving();
            received_ = QByteArray();
            tooLarge_ = true;
            finish();
            return;
        }
        if (ask_.receiver && received_.size() > before) ask_.receiver->arrived(received_);
    }
    if (reader_.state() == HttpAnswerReader::State::Whole) {
        // Bytes beyond the answer's end: the connection carries no more.
        release(reader_.keepAlive() && at == bytes.size());
        finish();
    } else if (reader_.state() == HttpAnswerReader::State::Broken) {
        finish();
    }
}

void TransferRequest::connectionEnded(HttpTransport::End end, const QString &error) {
    HttpClientConnection *connection = std::exchange(connection_, nullptr);
    const bool reused = connection->reused();
    context_.pool->ended(connection);
    // A kept connection that ended before a byte of the answer (the server
    // closed it while it was idle): the request goes once more, on a new
    // connection.
    if (reused && !reader_.anyByte() && !retried_) {
        retried_ = true;
        send(true);
        return;
    }
    if (end != HttpTransport::End::Failed)
        reader_.closed(end == HttpTransport::End::Closed);
    else if (reader_.state() != HttpAnswerReader::State::Whole)
        failure_ = error;
    finish();
}

void TransferRequest::finish() {
    if (over_) return;
    over_ = true;
    if (deadline_) deadline_->stop();
    release(false);
    const bool whole = reader_.state() == HttpAnswerReader::State::Whole && !tooLarge_ &&
                       !deadlinePassed_ && failure_.isEmpty();

    TransferResult result;
    result.httpStatus = reader_.headRead() ? reader_.status() : 0;
    result.ok = whole && result.httpStatus >= 200 && result.httpStatus < 300;
    const QByteArray loginMark = reader_.headRead() ? reader_.header(kLoginHeader).trimmed() : "";
    result.loginExpired = loginMark.compare(kLoginExpired, Qt::CaseInsensitive) == 0;
    result.portalBusy = loginMark.compare(kPortalBusy, Qt::CaseInsensitive) == 0;
    // The receiver is done with the bytes, or holds them, before they are
    // handed on or let go.
    if (ask_.receiver) ask_.receiver->ended(result.ok, received_);
    if (result.ok)
        result.body = std::move(received_);
    else if (tooLarge_)
        result.error =
            QStringLiteral("answer larger than %1 bytes").arg(TransferControl::kMaxAnswerBytes);
    else if (deadlinePassed_)
        result.error = QStringLiteral("no complete answer within %1 ms").arg(ask_.timeoutMs);
    else if (!failure_.isEmpty())
        result.error = failure_;
    else if (!whole)
        result.error = reader_.error();
    else
        result.error = QStringLiteral("HTTP status %1").arg(result.httpStatus);
    received_ = QByteArray();
    deleteLater();
    done_(this, std::move(result));
}
