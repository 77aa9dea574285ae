#include "platform/pageview.h"

#include "base/gbk.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextCodec>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {
constexpr int kTimeoutMs = 30000;
// The name under which a page that is a picture refers to it.
const QUrl kPictureName(QStringLiteral("pageview:picture"));

bool hasNonAscii(const QByteArray &bytes) {
    return std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return (c & 0x80) != 0; });
}

QString decodePage(const QByteArray &body, const QByteArray &contentType) {
    static const QRegularExpression charset(
        QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    auto m = charset.match(QString::fromLatin1(contentType));
    if (!m.hasMatch()) m = charset.match(QString::fromLatin1(body.left(2048)));
    if (m.hasMatch()) {
        const QByteArray name = m.captured(1).toLatin1().toLower();
        if (name != "gb2312" && name != "gbk")
            if (QTextCodec *c = QTextCodec::codecForName(name)) return c->toUnicode(body);
    }
    // Nothing declared: a page whose bytes are valid UTF-8 with some beyond
    // ASCII is UTF-8 (GBK text almost never is); anything else is GBK.
    if (hasNonAscii(body)) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(body);
        if (!utf8.hasError()) return text;
    }
    return Gbk::decode(body);
}

// The page shown in place of one that could not be loaded.
QString failurePage(const QNetworkReply *reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString reason;
    if (status >= 400)
        reason = QStringLiteral("网站回答错误 %1，该网页不存在或暂时无法显示。").arg(status);
    else if (reply->error() == QNetworkReply::OperationCanceledError ||
             reply->error() == QNetworkReply::TimeoutError)
        reason = QStringLiteral("网站在规定时间内没有回答。");
    else
        reason = QStringLiteral("无法连接到该网站，请检查网络连接和网址。");
    return QStringLiteral("<h3>无法打开网页</h3><p>%1</p>").arg(reason.toHtmlEscaped());
}

bool isWebAddress(const QUrl &url) {
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The address a typed or given text stands for, or an empty QUrl when the
// view does not show it. "name:" followed by a digit is a host and port.
QUrl navigableUrl(const QString &address) {
    const QString text = address.trimmed();
    if (text.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0)
        return QUrl(QStringLiteral("about:blank"));
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?![0-9])"));
    const QUrl url(scheme.match(text).hasMatch() ? text : QStringLiteral("http://") + text);
    return isWebAddress(url) ? url : QUrl();
}

// Stands in for a picture that is not (or never) there, so that the text
// layout never looks for the name elsewhere.
const QImage &noPicture() {
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.fill(Qt::transparent);
        return i;
    }();
    return image;
}
} // namespace

PageView::PageView(QWidget *parent) : QTextBrowser(parent), nam_(new QNetworkAccessManager(this)) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) {
        const QUrl target = location_.resolved(link);
        if (link.hasFragment() &&
            target.adjusted(QUrl::RemoveFragment) == location_.adjusted(QUrl::RemoveFragment))
            scrollToAnchor(link.fragment());
        else
            Navigate(target.toString());
    });
}

bool PageView::Navigate(const QString &address) {
    const QUrl url = navigableUrl(address);
    if (url.isEmpty()) return false;
    stop();
    location_ = url;
    if (url.scheme() == QLatin1String("about")) {
        clear();
        // Reported from the event loop, as a load from the network is.
        QTimer::singleShot(0, this, [this, url] {
            if (!reply_ && location_ == url) emit DocumentComplete(url);
        });
        return true;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply *reply = nam_->get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { pageFinished(reply); });
    return true;
}

// Drops the page and picture loads under way and the current page's pictures.
void PageView::stop() {
    if (QNetworkReply *r = std::exchange(reply_, nullptr)) {
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    for (QNetworkReply *r : std::exchange(pictureReplies_, {})) {
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    waiting_.clear();
    pictures_.clear();
}

void PageView::pageFinished(QNetworkReply *reply) {
    reply->deleteLater();
    if (reply != reply_) return;
    reply_ = nullptr;
    location_ = reply->url(); // where redirects led
    const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const QByteArray body =
        reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    if (reply->error() != QNetworkReply::NoError) {
        clear();
        if (showsFailures_) setHtml(failurePage(reply));
    } else if (type.trimmed().toLower().startsWith("image/")) {
        showPicture(QImage::fromData(body));
    } else {
        setHtml(decodePage(body, type));
    }
    emit DocumentComplete(location_);
}

void PageView::showPicture(const QImage &picture) {
    clear();
    if (picture.isNull()) return;
    pictures_.insert(kPictureName, picture);
    setHtml(QStringLiteral("<img src=\"%1\">").arg(kPictureName.toString()));
}

QVariant PageView::loadResource(int type, const QUrl &name) {
    // Pictures only: no style sheets, and never a local file.
    if (type != QTextDocument::ImageResource) return QVariant();
    if (name == kPictureName) return pictures_.value(kPictureName, noPicture());
    const QUrl url = location_.resolved(name);
    if (const auto it = pictures_.constFind(url); it != pictures_.constEnd())
        return it->isNull() ? noPicture() : *it;
    if (!isWebAddress(url)) return noPicture();
    auto waiting = waiting_.find(url);
    if (waiting == waiting_.end()) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(kTimeoutMs);
        QNetworkReply *reply = nam_->get(request);
        pictureReplies_.append(reply);
        connect(reply, &QNetworkReply::finished, this,
                [this, reply, url] { pictureFinished(reply, url); });
        waiting = waiting_.insert(url, {});
    }
    if (!waiting->contains(name)) waiting->append(name);
    return noPicture();
}

void PageView::pictureFinished(QNetworkReply *reply, const QUrl &url) {
    reply->deleteLater();
    if (!pictureReplies_.removeOne(reply)) return;
    QImage picture;
    if (reply->error() == QNetworkReply::NoError) picture = QImage::fromData(reply->readAll());
    pictures_.insert(url, picture);
    const QList<QUrl> names = waiting_.take(url);
    if (picture.isNull()) return;
    // The layout asked under the names the page used; it took the stand-in
    // then, so the picture goes in under those names and the text is laid
    // out again.
    for (const QUrl &name : names)
        document()->addResource(QTextDocument::ImageResource, name, picture);
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}
