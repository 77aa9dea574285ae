#include "gethtml.h"

#include "gbk.h"
#include "globals.h"
#include "internet.h"
#include "portalrequests.h"

QString GetHtml::openUrl(const QString &url) {
    const TransferResult result = TransferControl::instance().get(url);
    transferFailed_ = !result.ok;
    if (!result.ok) return QString();
    return Gbk::decode(result.body);
}

QByteArray GetHtml::formBody(const QString &data) {
    QByteArray body = Gbk::encode(data);
    body.replace(' ', '+');
    return body;
}

void GetHtml::PutUrl(const QString &data) {
    lastPost_ =
        TransferControl::instance().post(PortalRequest::closeRelayPostAddress(), formBody(data));
}

QByteArray GetHtml::PostUrl2(const QString &url, const QString &data) {
    Q_UNUSED(url);
    return formBody(data);
}

QString GetHtml::PostUrl(const QString &url, const QString &data) {
    lastPost_ = TransferControl::instance().post(url, Gbk::encode(data));
    return QString();
}

QString GetHtml::GetUrl(int mode, const QString &url) {
    QString page;
    transferFailed_ = false;
    if (mode == 2)
        page = openUrl(url);
    else if (mode == 1)
        page = openUrl(PortalRequest::relayAddress(url));
    else
        return QString();
    return AnswerText::decodeLineBreaks(page);
}

bool GetHtml::fetchTable(int mode, const QString &url) {
    const QString page = GetUrl(mode, url);
    const bool found = cursor_.resetToAnswerTable(page);
    return !transferFailed_ && found;
}
