#pragma once
#include <QHash>
#include <QImage>
#include <QList>
#include <QTextBrowser>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// The program's web browser control: shows a web page, or a picture, in a
// QTextBrowser. Used by the page viewer, the registration's picture, the
// record editors' picture panes and the information views.
//
// - Navigate(address) starts loading one of: an http or https address, an
//   address without a scheme (taken as "http://" + address, as a browser
//   does with a typed address), or "about:blank" (an empty page). Every
//   other address (file:, ftp:, javascript:, a local path, ...) is refused:
//   Navigate returns false and the view stays as it is.
// - A page is read in the character set its Content-Type header or a <meta>
//   tag in the page names; without one, as UTF-8 when its bytes are valid
//   UTF-8 with some beyond ASCII, else as GBK. It is shown as QTextBrowser shows
//   HTML: no style sheets or scripts are loaded. The pictures of the page
//   load the same way (http and https only), each appearing when it has
//   arrived. An address that answers with a picture shows that picture.
// - Nothing is ever read from local files.
// - A page that cannot be loaded (no connection, an HTTP error, time-out)
//   shows an empty page, or, with setShowsFailures(true), a short text
//   saying why in its place; no message box is shown.
// - When a navigation ends, loaded or failed, DocumentComplete is emitted
//   with the address reached (after redirects), which LocationURL() also
//   gives. A newer Navigate drops the older one without a signal for it.
// - A click on a link in the page navigates by the same rules; a link to a
//   place within the page scrolls there.
class PageView : public QTextBrowser {
    Q_OBJECT
public:
    explicit PageView(QWidget *parent = nullptr);

    bool Navigate(const QString &address);
    // Whether a page that cannot be loaded shows why (false: an empty page).
    void setShowsFailures(bool on) { showsFailures_ = on; }
    QUrl LocationURL() const { return location_; }
    // True while the page itself is loading (not its pictures).
    bool isBusy() const { return reply_ != nullptr; }

signals:
    void DocumentComplete(const QUrl &url);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void stop();
    void pageFinished(QNetworkReply *reply);
    void pictureFinished(QNetworkReply *reply, const QUrl &url);
    void showPicture(const QImage &picture);

    QNetworkAccessManager *nam_;
    QNetworkReply *reply_ = nullptr;
    QUrl location_;
    bool showsFailures_ = false;
    // Pictures of the current page: those that arrived, and the loads under
    // way with the names the page gave them.
    QHash<QUrl, QImage> pictures_;
    QHash<QUrl, QList<QUrl>> waiting_;
    QList<QNetworkReply *> pictureReplies_;
};
