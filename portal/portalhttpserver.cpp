#include "portalhttpserver.h"

#include "portalservice.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>

namespace {
QByteArray methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    default:
        break;
    }
    return "OTHER";
}
} // namespace

PortalHttpServer::PortalHttpServer(PortalService &service, QObject *parent)
    : QAbstractHttpServer(parent), service_(service) {}

bool PortalHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    RawRequest raw;
    raw.method = methodName(request.method());
    // Escapes are kept: values are GBK bytes, which the service decodes itself.
    raw.path = request.url().path(QUrl::FullyEncoded).toLatin1();
    raw.query = request.url().query(QUrl::FullyEncoded).toLatin1();
    raw.body = request.body();
    raw.host = request.value("Host");
    const QHostAddress peer = socket->peerAddress();
    bool v4 = false;
    const quint32 ip4 = peer.toIPv4Address(&v4);
    raw.client = v4 ? QHostAddress(ip4).toString() : peer.toString();
    const PortalResponse response = service_.dispatch(raw);
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(response.body, response.contentType,
                    static_cast<QHttpServerResponder::StatusCode>(response.status));
    return true;
}

void PortalHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
