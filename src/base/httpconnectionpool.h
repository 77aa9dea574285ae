#pragma once
// The transfer control's connections, on its worker thread: a request takes a
// kept one to its server (and proxy) when one is idle and quiet, or a new
// one; an answer that came whole leaves its connection idle for the next
// request, up to kMaxIdlePerRoute per route. New connections get their
// transport from the factory it was given.
#include "base/httproute.h"
#include "base/httptransport.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class HttpClientConnection;

class HttpConnectionPool : public QObject {
public:
    // Idle connections kept per route at most.
    static constexpr int kMaxIdlePerRoute = 6;

    explicit HttpConnectionPool(HttpTransportFactory factory, QObject *parent = nullptr);
    ~HttpConnectionPool() override;

    // An idle connection to the route that nothing came on since its last
    // answer, neither a byte nor its end; one that did is closed. Without
    // such a one, or when fresh, a new connection.
    HttpClientConnection *take(const HttpRoute &route, bool fresh);
    // The request is done with the connection: kept idle when keep (its
    // answer came whole with nothing after it), else closed.
    void release(HttpClientConnection *connection, bool keep);
    // The connection ended while it carried a request.
    void ended(HttpClientConnection *connection);
    // Closes every connection, idle or not.
    void closeAll();

private:
    void close(HttpClientConnection *connection);

    HttpTransportFactory factory_;
    QHash<QString, QList<HttpClientConnection *>> idle_;
};
