#pragma once
// One GET or POST of the transfer control on its worker thread, from the
// first byte written to the result: the request written for its route, the
// answer read by its framing into one buffer (within the size bound, handed
// to a receiver while it arrives), cookies taken, redirects followed, a second
// try on a new connection when a kept one ends before any byte of its answer,
// and the deadline over all of it.
#include "base/httpanswerreader.h"
#include "base/httpclientconnection.h"
#include "base/httproute.h"
#include "base/transfercontrol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class HttpConnectionPool;
class QNetworkCookieJar;
class QTimer;

// What the requests of one worker share.
struct TransferContext {
    HttpConnectionPool *pool = nullptr;
    QNetworkCookieJar *cookies = nullptr;
    // The server and proxy an address is reached through.
    std::function<HttpRoute(const QUrl &)> routeFor;
};

// What is asked for.
struct TransferAsk {
    QUrl url;
    bool post = false;
    QByteArray body; // a POST's form
    int timeoutMs = 30000;
    TransferReceiver *receiver = nullptr; // takes a GET's answer while it arrives
};

class TransferRequest : public QObject, private HttpClientConnection::Client {
public:
    // Called once with the request and its result; the request deletes
    // itself afterwards.
    using Done = std::function<void(TransferRequest *, TransferResult)>;

    TransferRequest(const TransferContext &context, TransferAsk ask, Done done,
                    QObject *parent = nullptr);
    ~TransferRequest() override;

    void start();
    // Ends the request at once with that failure.
    void cancel(const QString &why);

private:
    void connectionData(QByteArrayView bytes) override;
    void connectionEnded(HttpTransport::End end, const QString &error) override;

    void send(bool fresh);
    QByteArray requestBytes(const HttpRoute &route) const;
    bool headRead(bool nothingAfter);
    void takeCookies();
    void reserve(qsizetype size);
    void release(bool keep);
    void finish();

    TransferContext context_;
    TransferAsk ask_;
    Done done_;
    QUrl url_;             // where the request goes now
    bool post_ = false;    // still a POST (a redirect may make it a GET)
    int redirects_ = 0;    // redirects followed
    bool retried_ = false; // sent again after a kept connection ended
    HttpClientConnection *connection_ = nullptr;
    HttpAnswerReader reader_;
    QByteArray received_; // the answer's body so far
    QTimer *deadline_ = nullptr;
    bool over_ = false;
    bool tooLarge_ = false;
    bool deadlinePassed_ = false;
    QString failure_; // why it failed, when not for its answer's framing
};
