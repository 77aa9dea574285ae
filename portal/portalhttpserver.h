#pragma once
#include "httpconnection.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

class PortalService;

// The HTTP front: accepts connections up to a cap (the longest idle one
// makes room for a newcomer), closes idle and slow ones and those whose
// client leaves answers unread while the unread answers of all pass their
// bound, and hands every request, undecoded, to the service.
class PortalHttpServer : public QObject {
    Q_OBJECT
public:
    PortalHttpServer(PortalService &service, const HttpLimits &limits, QObject *parent = nullptr);
    ~PortalHttpServer() override;
    // The port listened on, 0 when listening failed.
    quint16 listen(const QHostAddress &address, quint16 port);
    qsizetype connectionCount() const { return connections_.size(); }

private:
    void acceptAll();
    void sweep();
    void drop(HttpConnection *connection);
    // Closes stalled holders of unread answers while all of them together
    // pass the bound.
    void keepAnswersInBudget();

    PortalService &service_;
    HttpLimits limits_;
    QTcpServer server_;
    QTimer sweeper_;
    QList<HttpConnection *> connections_;
    qsizetype bodiesInFlight_ = 0;
};
