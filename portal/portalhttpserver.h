#pragma once
#include "httpconnection.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <map>

class PortalService;

// The HTTP front: shares its connection slots between the callers' addresses
// and networks (each within its bound; when a bound is reached, the biggest
// holder within it gives way to a newcomer with a connection that carries no
// request received whole: a quiet one first, then one whose request is still
// arriving past a short grace, the slowest first, then one opened a moment
// ago; one answered a moment ago keeps its chance to send its next request
// and a request received whole is never cut, and where no connection can
// give way the newcomer is turned away),
// answers one turned away busy where it can, closes idle and slow ones and
// those whose client leaves answers unread while the unread answers of all
// pass their bound, and hands every request, undecoded, to the service.
class PortalHttpServer : public QObject {
    Q_OBJECT
public:
    PortalHttpServer(PortalService &service, const HttpLimits &limits, QObject *parent = nullptr);
    ~PortalHttpServer() override;
    // The port listened on, 0 when listening failed.
    quint16 listen(const QHostAddress &address, quint16 port);
    // Connections open, those closing after a refusal included.
    qsizetype connectionCount() const { return connections_.size(); }

    // The connections the process can hold with `descriptors` file
    // descriptors: some stay free for the store, the log and the threads,
    // and those closing need theirs too (closingFor()).
    static int connectionsFor(qint64 descriptors);
    // The connections that may be closing beside `held` ones with
    // `descriptors` file descriptors.
    static int closingFor(qint64 descriptors, int held);

    // A newcomer at a bound: the counts of its address and network (null
    // when it holds no slot yet), the slots they hold and which bound is
    // reached.
    struct Newcomer {
        const int *address = nullptr;
        const int *network = nullptr;
        int onAddress = 0;
        int onNetwork = 0;
        bool addressFull = false;
        bool networkFull = false;
    };
    // Of the connections holding slots, the one that gives way to the
    // newcomer within the bound that is reached (each judged on its own
    // clock); null when none may.
    static HttpConnection *giverAmong(const QList<HttpConnection *> &connections,
                                      const Newcomer &newcomer, int graceMs);

private:
    // Hands each accepted descriptor over, the server's own pending queue
    // unused.
    class Listener : public QTcpServer {
    public:
        std::function<void(qintptr)> take;

    protected:
        void incomingConnection(qintptr descriptor) override { take(descriptor); }
    };

    void accept(qintptr descriptor);
    // Takes a new connection into a slot, making room when a bound is
    // reached, or turns it away.
    void admit(HttpConnection *connection, const QHostAddress &peer);
    // The connection that gives way to a newcomer of this address and
    // network, within the bound that is reached; null when none may.
    HttpConnection *giverFor(const QByteArray &address, const QByteArray &network, int onAddress,
                             int onNetwork, bool addressFull, bool networkFull) const;
    void hold(HttpConnection *connection, const QByteArray &address, const QByteArray &network);
    void release(HttpConnection *connection);
    // Connections closing after their last answer (or after they were
    // turned away or gave way): they hold no slot but a descriptor each.
    qsizetype leaving() const { return connections_.size() - held_; }
    void sweep();
    void drop(HttpConnection *connection);
    // Closes stalled holders of unread answers while all of them together
    // pass the bound.
    void keepAnswersInBudget();

    PortalService &service_;
    HttpLimits limits_;
    Listener server_;
    QTimer sweeper_;
    QList<HttpConnection *> connections_;
    qsizetype held_ = 0;
    // Connections held per address and per network (keys of holderKeys());
    // nodes stay put, so connections point at their counts.
    std::map<QByteArray, int> byAddress_;
    std::map<QByteArray, int> byNetwork_;
    qsizetype requestBytesInFlight_ = 0;
};
