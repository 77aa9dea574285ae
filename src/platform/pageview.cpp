#include "pageview.h"

#include "gbk.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTextCodec>

namespace {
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
    return Gbk::decode(body);
}
} // namespace

PageView::PageView(QWidget *parent) : QTextBrowser(parent), nam_(new QNetworkAccessManager(this)) {
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &url) { Navigate(location_.resolved(url).toString()); });
}

bool PageView::Navigate(const QString &address) {
    const QUrl url(address.trimmed());
    if (address.trimmed().compare(QStringLiteral("about:blank"), Qt::CaseInsensitive) == 0) {
        if (reply_) reply_->abort();
        location_ = url;
        clear();
        emit DocumentComplete(url);
        return true;
    }
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        return false;
    if (reply_) reply_->abort();
    location_ = url;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(30000);
    QNetworkReply *reply = nam_->get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
    return true;
}

void PageView::finished(QNetworkReply *reply) {
    reply->deleteLater();
    if (reply != reply_) return;
    reply_ = nullptr;
    if (reply->error() == QNetworkReply::OperationCanceledError) return;
    const QByteArray body = reply->readAll();
    const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (reply->error() != QNetworkReply::NoError)
        setHtml(
            QStringLiteral("<p>无法显示该网页：%1</p>").arg(reply->errorString().toHtmlEscaped()));
    else if (type.startsWith("image/"))
        setHtml(QStringLiteral("<img src=\"%1\">").arg(location_.toString().toHtmlEscaped()));
    else
        setHtml(decodePage(body, type));
    emit DocumentComplete(location_);
}
