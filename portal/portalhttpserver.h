#pragma once
#include <QAbstractHttpServer>

class PortalService;

// The HTTP front: hands every request, undecoded, to the service and writes
// its answer back.
class PortalHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit PortalHttpServer(PortalService &service, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    PortalService &service_;
};
