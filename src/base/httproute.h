#pragma once
// Where an HTTP request goes: the server of its address, and the proxy in
// between.
#include <QNetworkProxy>
#include <QString>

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
