#pragma once
// One HTTP/1.1 connection of the transfer control, living on its worker
// thread: a transport (base/httptransport.h) to the server or to a proxy,
// carrying one request at a time. It knows nothing of HTTP framing: the bytes
// that come go to the client of the request being answered; between requests
// it waits, and a close or a byte nobody asked for makes it useless
// (dropped()).
#include "base/httproute.h"
#include "base/httptransport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <memory>

class QTimer;

class HttpClientConnection : public QObject, private HttpTransport::Listener {
    Q_OBJECT
public:
    // Takes what comes for one request.
    class Client {
    public:
        virtual ~Client() = default;
        // Bytes that came on the connection.
        virtual void connectionData(QByteArrayView bytes) = 0;
        // The connection ended: closed by the other side, or failed (error
        // says why: refused, host not found, TLS, ...).
        virtual void connectionEnded(HttpTransport::End end, const QString &error) = 0;
    };

    // Idle connections are closed after this long without a request.
    static constexpr int kIdleMs = 120000;

    HttpClientConnection(const HttpRoute &route, std::unique_ptr<HttpTransport> transport,
                         QObject *parent = nullptr);
    ~HttpClientConnection() override;

    const HttpRoute &route() const { return route_; }
    // True once it carried an answer, so that the server may have closed it
    // meanwhile without a byte of the next answer.
    bool reused() const { return answers_ > 0; }
    // True while the connection is open and has not ended.
    bool usable() const { return !over_ && open_; }
    // True when a parked connection may carry the next request: open, and
    // nothing came on it since its last answer, neither a byte nor its end,
    // counting what is waiting unread as well as what was noticed.
    bool quiet();

    // Sends one request (opening the connection first when needed); what
    // comes goes to client until the connection ends, is parked or aborted.
    void send(const QByteArray &request, Client *client);
    // The answer came whole: the connection waits for the next request.
    void park();
    // Closes the connection at once; no call reaches its client any more.
    void abort();

signals:
    // A parked connection was closed by the server, sent bytes nobody asked
    // for, or stayed idle too long: it carries no more requests.
    void dropped();

private:
    void transportOpened() override;
    void transportReadable() override;
    void transportEnded(HttpTransport::End end, const QString &error) override;

    HttpRoute route_;
    std::unique_ptr<HttpTransport> transport_;
    QTimer *idle_ = nullptr;
    Client *client_ = nullptr;
    QByteArray pending_; // the request, until the connection is open
    QByteArray piece_;   // bytes read, handed to the client
    bool opening_ = false;
    bool open_ = false;
    bool over_ = false;
    int answers_ = 0;
};
