#pragma once
#include <QTextBrowser>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Shows portal pages: http and https addresses and "about:blank" only. Pages
// are read as GBK unless they declare another character set.
class PageView : public QTextBrowser {
    Q_OBJECT
public:
    explicit PageView(QWidget *parent = nullptr);

    // Starts loading the address; false when it is not one this view shows.
    bool Navigate(const QString &address);
    QUrl LocationURL() const { return location_; }
    bool isBusy() const { return reply_ != nullptr; }

signals:
    void DocumentComplete(const QUrl &url);

private:
    void finished(QNetworkReply *reply);

    QNetworkAccessManager *nam_;
    QNetworkReply *reply_ = nullptr;
    QUrl location_;
};
