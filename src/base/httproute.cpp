/*
 * Classifies a route and names which connections may share requests.
 */
#include "base/httproute.h"

bool HttpRoute::viaHttpProxy() const {
    return !secure && (proxy.type() == QNetworkProxy::HttpProxy ||
                       proxy.type() == QNetworkProxy::HttpCachingProxy);
}

// Host case is ignored, and the proxy password is not in the key.
QString HttpRoute::key() const {
    return QStringLiteral("%1://%2:%3 %4 %5:%6 %7")
        .arg(secure ? QStringLiteral("https") : QStringLiteral("http"), host.toLower())
        .arg(port)
        .arg(int(proxy.type()))
        .arg(proxy.hostName())
        .arg(proxy.port())
        .arg(proxy.user());
}
