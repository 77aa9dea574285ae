#pragma once
// One HTTP/1.1 connection of the transfer control, living on its worker
// thread: a TCP socket (TLS for https) to the server or to a proxy, carrying
// one request at a time. It knows nothing of HTTP framing: the bytes that come
// go to the client of the request being answered; between requests it waits,
// and a close or a byte nobody asked for makes it useless (dropped()).
#include <QByteArray>
#include <QByteArrayView>
#include <QNetworkProxy>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

// Where a request goes: the server of its address, and the proxy in between.
struct HttpRoute {
    bool secure = false; // https
    QString host;
    quint16 port = 0;
    QNetworkProxy proxy{QNetworkProxy::NoProxy};

    // True for an http address through an HTTP proxy: the socket connects to
    // the proxy and the request names the whole address. An https address
    // goes through an HTTP proxy by CONNECT, and through a SOCKS proxy by the
    // socket's own proxy support, with the request as to the server.
    bool viaHttpProxy() const;
    // Connections with the same key may carry each other's requests.
    QString key() const;
};

class HttpClientConnection : public QObject {
    Q_OBJECT
public:
    // Takes what comes for one request.
    class Client {
    public:
        virtual ~Client() = default;
        // Bytes that came on the connection.
        virtual void connectionData(QByteArrayView bytes) = 0;
        // The connection ended: closed by the other side (error empty), or
        // failed (error says why: refused, host not found, TLS, ...).
        virtual void connectionEnded(const QString &error) = 0;
    };

    // Idle connections are closed after this long without a request.
    static constexpr int kIdleMs = 120000;

    explicit HttpClientConnection(const HttpRoute &route, QObject *parent = nullptr);
    ~HttpClientConnection() override;

    const HttpRoute &route() const { return route_; }
    // True once it carried an answer, so that the server may have closed it
    // meanwhile without a byte of the next answer.
    bool reused() const { return answers_ > 0; }
    // True while the connection is open and may carry a request.
    bool usable() const;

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
    void opened();
    void readAvailable();
    void ended(const QString &error);

    HttpRoute route_;
    QTcpSocket *socket_ = nullptr;
    QTimer *idle_ = nullptr;
    Client *client_ = nullptr;
    QByteArray pending_; // the request, until the connection is open
    QByteArray piece_;   // bytes read, handed to the client
    bool open_ = false;
    bool over_ = false;
    int answers_ = 0;
};
