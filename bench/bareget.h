#pragma once
// A GET through a bare QNetworkAccessManager, the baseline the transfer
// benchmarks compare against. The answer is asked for as it is, as the
// transfer control asks for it.
#include <QByteArray>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

inline QByteArray bareGet(QNetworkAccessManager &nam, const QUrl &url) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = nam.get(request);
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QByteArray body = reply->readAll();
    delete reply;
    return body;
}
