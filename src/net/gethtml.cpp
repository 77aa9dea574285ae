/*
 * Fetches portal pages through the shared TransferControl instance with GBK bodies, and records
 * after each fetch whether the transfer failed and whether the portal was busy. fetchTable hands
 * the raw answer, and the cells cut while it arrived, to the cursor.
 */
#include "net/gethtml.h"

#include "base/gbk.h"
#include "net/internet.h"
#include "net/portalrequests.h"

QByteArray GetHtml::getBytes(const QString &url) {
    TransferResult result = TransferControl::instance().get(url);
    transferFailed_ = !result.ok;
    portalBusy_ = result.portalBusy;
    // The body is moved out only on success, so a failed transfer yields empty bytes.
    return result.ok ? std::move(result.body) : QByteArray();
}

QString GetHtml::openUrl(const QString &url) {
    return Gbk::decode(getBytes(url));
}

QByteArray GetHtml::formBody(const QString &data) {
    QByteArray body = Gbk::encode(data);
    // The replacement runs on the GBK bytes: a GBK trail byte is never below 0x40, so every 0x20
    // byte is a blank.
    body.replace(' ', '+');
    return body;
}

void GetHtml::PutUrl(const QString &data) {
    lastPost_ =
        TransferControl::instance().post(PortalRequest::closeRelayPostAddress(), formBody(data));
}

PostHandle GetHtml::post(const QString &url, const QString &data) {
    lastPost_ = TransferControl::instance().post(url, Gbk::encode(data));
    return lastPost_;
}

QByteArray GetHtml::fetchBytes(int mode, const QString &url) {
    // The flags are cleared first, so a mode that requests nothing leaves no failure from an
    // earlier fetch.
    transferFailed_ = false;
    portalBusy_ = false;
    if (mode == 2) return getBytes(url);
    if (mode == 1) return getBytes(PortalRequest::relayAddress(url));
    return QByteArray();
}

QString GetHtml::GetUrl(int mode, const QString &url) {
    return AnswerText::decodeLineBreaks(Gbk::decode(fetchBytes(mode, url)));
}

bool GetHtml::fetchTable(int mode, const QString &url) {
    transferFailed_ = false;
    portalBusy_ = false;
    if (mode != 1 && mode != 2) {
        // Emptying the cursor keeps the rows of an earlier answer from being read after a failed
        // or skipped fetch.
        cursor_.reset(QString());
        return false;
    }
    // The answer's cells are cut while it arrives; the cursor hands them out.
    AnswerCutter cutter;
    const TransferResult result = TransferControl::instance().get(
        mode == 2 ? url : PortalRequest::relayAddress(url), &cutter);
    transferFailed_ = !result.ok;
    portalBusy_ = result.portalBusy;
    if (!result.ok) {
        cursor_.reset(QString());
        return false;
    }
    return cursor_.resetToCutAnswer(result.body, cutter);
}
