#pragma once
#include "peertable.h"
#include "peerwire.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
namespace Gbk {
class StreamDecoder;
}

// Where the message window listens and where its outgoing connections start.
struct PeerEndpoint {
    QHostAddress address = QHostAddress(QHostAddress::Any);
    quint16 port = 8088;
};

namespace Messaging {
// The endpoint the message window binds; tests point it at a loopback address.
inline PeerEndpoint PeerBind;
} // namespace Messaging

// The connection engine of the message window: an array of socket elements
// (0 the connection to the chosen member, 1 the listener, 2 and up accepted
// peers), the peer table beside it, the wire texts, accepting and receiving.
// It owns no widgets: the window shows what it reports.
class PeerProtocol : public QObject {
    Q_OBJECT
public:
    // The states of an element, as the window reads them.
    enum State {
        Closed = 0,
        Open = 1,
        Listening = 2,
        Resolving = 4,
        Connecting = 6,
        Connected = 7,
        Closing = 8,
        Error = 9
    };
    static constexpr int Target = 0;
    static constexpr int Listener = 1;
    static constexpr int FirstAccepted = 2;

    struct Identity {
        qint32 id = 0;
        QString name;
    };

    // table: the peer table kept beside the elements (resized to 0..1 keeping
    // entries). The identity sent in front of every text is the logged-in
    // member's unless setIdentity gives another.
    PeerProtocol(QList<PeerEntry> &table, const PeerEndpoint &bind, QObject *parent = nullptr);
    ~PeerProtocol() override;

    void setIdentity(std::function<Identity()> identity);

    // Element 1 listens on the endpoint; false (and listenError) when the
    // address or port cannot be bound.
    bool listen();
    QString listenError() const { return listenError_; }
    quint16 peerPort() const { return bind_.port; }

    // Elements loaded so far (0, 1 and the accepted ones).
    int elementCount() const { return int(elements_.size()); }
    int state(int k) const;

    // Starts a connection on element k (closing what it held); it completes
    // later. Nothing happens without a host.
    void connectElement(int k, const QString &host, int port);
    // Sends "id@name,content" on element k; false when nothing was written.
    bool sendText(int k, const QString &content);
    void closeElement(int k);
    // "UNLINK" on every connected element, then every element closed, the
    // listener included.
    void closeAll();

signals:
    // A connection was accepted on element k (a new element).
    void accepted(int k);
    // A text arrived on element k: the peer table's entry k holds the sender
    // already; "LINK" and "UNLINK" were handled (UNLINK closed the element).
    void textArrived(int k, const PeerText &text);
    // A socket error other than the peer closing its end.
    void socketError(int k, const QString &description);
    // Element k lost its connection (the peer closed it).
    void disconnected(int k);

private:
    struct Element {
        QPointer<QTcpSocket> socket;
        std::unique_ptr<Gbk::StreamDecoder> decoder;
    };

    void TcpPeer_ConnectionRequest();
    void TcpPeer_DataArrival(QTcpSocket *socket);
    void TcpPeer_Error(QTcpSocket *socket);
    void attach(int k, QTcpSocket *socket);
    int indexOf(const QTcpSocket *socket) const;
    void ensureTable(int k);

    QList<PeerEntry> &table_;
    PeerEndpoint bind_;
    QTcpServer *listener_ = nullptr;
    std::vector<Element> elements_;
    int NextPeerIndex = FirstAccepted;
    QString listenError_;
    std::function<Identity()> identity_;
};
