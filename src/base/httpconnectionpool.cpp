/*
 * Hands out and takes back the connections of every route, keeping idle ones in lists by route
 * key. Every connection is a child of the pool: its dropped() signal takes a parked one out of its
 * list and deletes it later, and closeAll() finds them all as children.
 */
#include "base/httpconnectionpool.h"

#include "base/httpclientconnection.h"

#include <utility>

HttpConnectionPool::HttpConnectionPool(HttpTransportFactory factory, QObject *parent)
    : QObject(parent), factory_(std::move(factory)) {}

HttpConnectionPool::~HttpConnectionPool() {
    closeAll();
}

// Reuses from the end of the list, the most recently parked; each one found not quiet on the way
// is closed.
HttpClientConnection *HttpConnectionPool::take(const HttpRoute &route, bool fresh) {
    const QString key = route.key();
    if (!fresh) {
        QList<HttpClientConnection *> &idle = idle_[key];
        while (!idle.isEmpty()) {
            HttpClientConnection *connection = idle.takeLast();
            if (connection->quiet()) return connection;
            close(connection);
        }
    }
    auto *connection = new HttpClientConnection(route, factory_(), this);
    connect(connection, &HttpClientConnection::dropped, this, [this, connection, key] {
        idle_[key].removeOne(connection);
        connection->deleteLater();
    });
    return connection;
}

void HttpConnectionPool::release(HttpClientConnection *connection, bool keep) {
    if (!keep || !connection->usable()) {
        close(connection);
        return;
    }
    connection->park();
    // Bytes that were already there dropped it.
    if (!connection->usable()) return;
    QList<HttpClientConnection *> &idle = idle_[connection->route().key()];
    idle.append(connection);
    // Trims from the front, the oldest parked: with six kept, a seventh closes the first.
    while (idle.size() > kMaxIdlePerRoute)
        close(idle.takeFirst());
}

void HttpConnectionPool::ended(HttpClientConnection *connection) {
    connection->deleteLater();
}

void HttpConnectionPool::closeAll() {
    // Idle lists go first, and every child is aborted before it is deleted, so no client hears of
    // it.
    idle_.clear();
    const QList<HttpClientConnection *> connections =
        findChildren<HttpClientConnection *>(Qt::FindDirectChildrenOnly);
    for (HttpClientConnection *connection : connections)
        connection->abort();
    qDeleteAll(connections);
}

void HttpConnectionPool::close(HttpClientConnection *connection) {
    connection->abort();
    connection->deleteLater();
}
