#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks. It runs on
// its own thread, so it keeps answering while the test's thread is blocked in
// a GET. The handler runs on the server's thread.
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QSslConfiguration;
class QThread;
class HttpTestServerCore;

struct HttpTestRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int connection = 0; // serial number of the connection it came on, from 1

    QByteArray path() const;  // target without the query
    QByteArray query() const; // text after "?" (raw)
    // Value of one query or form parameter, raw (still percent-encoded).
    static QByteArray param(const QByteArray &pairs, const QByteArray &name);
    QByteArray header(const QByteArray &name) const;
};

struct HttpTestResponse {
    enum Kind { Answer, NeverAnswer, CloseConnection };
    Kind kind = Answer;
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // extra headers (Location, ...)
    int delayMs = 0;                              // answer after this long
    QByteArray raw;    // when set, written as it is in place of a built answer
    int trickleMs = 0; // when set, the body goes out one byte every trickleMs
    // When set, `body` is ignored and this many filler bytes follow the
    // headers, written as the peer takes them (so the server holds little of
    // it); no Content-Length is sent unless `headers` has one.
    qint64 floodBytes = 0;
    // When set, the connection stays open after the answer (built or raw) for
    // the next request, and a built answer says "Connection: keep-alive".
    bool keepAlive = false;
    // When set, a raw answer's connection closes this long after the answer
    // was written rather than at once.
    int closeAfterMs = 0;
    // Over TLS: false closes the TCP connection after a raw answer without
    // the TLS close (close_notify) before it.
    bool tlsClose = true;
    // When set, written on the connection this many microseconds after a
    // built answer, as bytes that answer no request; not when the next
    // request came first.
    QByteArray surplus;
    int surplusAfterUs = 0;
};

class HttpTestServer {
public:
    using Handler = std::function<HttpTestResponse(const HttpTestRequest &)>;
    explicit HttpTestServer(Handler handler);
    // The same over TLS, with the certificate and key of tls.
    HttpTestServer(Handler handler, const QSslConfiguration &tls);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    // body in chunks of at most `size` bytes, ended by the zero-length last
    // chunk: the body of a chunked answer.
    static QByteArray chunked(const QByteArray &body, qsizetype size);

    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT/" ("https://" over TLS)
    QString baseUrl() const;
    // When each response's surplus bytes were written, in that order.
    QList<std::chrono::steady_clock::time_point> surplusTimes() const;
    // Requests received so far, in order of arrival.
    QList<HttpTestRequest> requests() const;
    void clearRequests();

private:
    friend class HttpTestServerCore;
    void record(const HttpTestRequest &request);

    void start();

    Handler handler_;
    std::unique_ptr<QSslConfiguration> tls_;
    QThread *thread_ = nullptr;
    HttpTestServerCore *core_ = nullptr;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    QList<HttpTestRequest> requests_;
    QList<std::chrono::steady_clock::time_point> surplusTimes_;
};
