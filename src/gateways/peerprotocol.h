#pragma once
#include "gateways/peertable.h"
#include "gateways/peerwire.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

// Where the message window listens and where its outgoing connections start.
struct PeerEndpoint {
    QHostAddress address = QHostAddress(QHostAddress::Any);
    quint16 port = 8088;
};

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

    // What one message is: the pieces that arrive on a connection with less
    // than Limits::runGapMs between them (the wire has no framing, and a long
    // text comes in several reads). The message is taken when the connection
    // has been quiet that long, or at once when it reaches MaxTextBytes: the
    // rest of that run is then read and dropped. A real message is a few
    // hundred bytes. A piece that is a whole "LINK" or "UNLINK" on its own is
    // taken at once.
    static constexpr qint64 MaxTextBytes = 64 * 1024;
    static constexpr qint64 TextRunGapMs = 1000;
    // Bytes the socket layer holds for a connection before the window reads
    // them; beyond that the peer waits (TCP flow control).
    static constexpr qint64 ReadBufferBytes = 64 * 1024;
    // Accepted connections open at the same time. With all of them taken, a
    // new connection takes the place of the one idle longest (one that never
    // said a word first), so silent connections cannot shut real peers out.
    static constexpr int MaxOpenPeers = 64;
    // An accepted connection that has sent nothing after this time is closed:
    // a real peer says "LINK" or its text within a few seconds.
    static constexpr int SilentTimeoutMs = 10000;
    // Elements for accepted connections: beyond this, the closed one used
    // longest ago is taken again for the next connection.
    static constexpr int MaxAcceptedElements = 256;
    // The period over which what peers may deliver is counted.
    static constexpr qint64 RatePeriodMs = 60000;

    // What peers may deliver to the window (to be shown and stored) in one
    // period: texts and their bytes per connection and per remote address
    // (all its connections together), and overall for the addresses the
    // window does not know as members. A text beyond any of these is dropped;
    // "LINK" and "UNLINK" are never dropped nor counted. One address may
    // deliver sixteen texts of the largest size a minute, far more than a
    // member writes; strangers together get at most twice that, and never
    // more than totalTexts texts, so DATA.MDB grows by at most a few MB a
    // minute whatever strangers send. Texts from a member's address (one the
    // portal gave, see setTarget) and on the connection the window made
    // itself are not counted in the strangers' overall share.
    //
    // The strangers' overall share is divided fairly between their
    // addresses: each text costs its part of the share (by count or by bytes,
    // whichever is more), and a text is taken only when, after it, the share
    // still holds enough for every other address heard from in the period to
    // reach the same level as its sender, and for one address not heard from
    // yet as well. A peer flooding from a few addresses is held to its fair
    // part, and a member who writes first (the window has not looked it up)
    // still gets its texts through however early in the period the flood
    // began; a lone stranger may use half the share.
    struct Limits {
        qint64 runGapMs = TextRunGapMs;
        qint64 periodMs = RatePeriodMs;
        int connectionTexts = 30;
        qint64 connectionBytes = 16 * MaxTextBytes;
        int addressTexts = 40;
        qint64 addressBytes = 16 * MaxTextBytes;
        int totalTexts = 120;
        qint64 totalBytes = 32 * MaxTextBytes;
        // Notes about dropped texts in one period, one per address, all
        // addresses together; beyond them one more note says that further
        // addresses' texts were dropped.
        int totalNotes = 8;
    };
    // Member addresses remembered, the most recent ones.
    static constexpr int MaxMemberAddresses = 64;

    struct Identity {
        qint32 id = 0;
        QString name;
    };

    // Listens and starts its connections at bind. The identity sent in front
    // of every text is the logged-in member's unless setIdentity gives another.
    explicit PeerProtocol(const PeerEndpoint &bind, QObject *parent = nullptr);
    ~PeerProtocol() override;

    // Where it listens and starts its connections.
    PeerEndpoint endpoint() const { return bind_; }

    // The peer table, indexed like the elements: entries 0 and 1 from the
    // start, one more for each element taken by an accepted connection. An
    // index beyond the table reads as an empty entry.
    PeerEntry peer(int k) const;
    int peerCount() const { return int(PeerTable.size()); }
    // Sets entry k. The table grows to hold it.
    void setPeer(int k, const PeerEntry &entry);
    // Sets entry 0 to the member the portal answered for: from then on its
    // address is a member's (texts from it are not counted against what
    // strangers use up, its connections do not give way to theirs).
    void setTarget(const PeerEntry &entry);
    // True when the portal gave `host` as a member's address.
    bool isMemberAddress(const QString &host) const;
    // Before a load of the window: the elements of an earlier load (closed
    // by closeAll) are gone, the table keeps entries 0 and 1 (listed again,
    // not connected), and accepted connections start again at element 2.
    // The shares spent and the member addresses stay.
    void startOver();
    // Each entry online when its element is connected, offline otherwise.
    void refreshOnline();

    void setIdentity(std::function<Identity()> identity);
    void setLimits(const Limits &limits) { limits_ = limits; }
    const Limits &limits() const { return limits_; }
    // Texts dropped so far for going beyond the limits.
    int droppedTexts() const { return dropped_; }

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
    // A connection was accepted on element k: a new element, or a closed one
    // taken again (its earlier peer is gone).
    void accepted(int k);
    // A text arrived on element k: the peer table's entry k holds the sender
    // already; "LINK" and "UNLINK" were handled (UNLINK closed the element).
    void textArrived(int k, const PeerText &text);
    // A socket error other than the peer closing its end, on a connection
    // that was established.
    void socketError(int k, const QString &description);
    // A connection started on element k could not be made (nobody listens,
    // no route, no such host): the element is closed again.
    void connectFailed(int k);
    // Element k lost its connection: the peer closed it, or it was closed
    // for staying silent or to make room for a new connection.
    void disconnected(int k);
    // A text that arrived on element k was dropped for going beyond the
    // limits; senderId is the id the sender gave, `who` its name, or the
    // peer's address when it gave none. Once per address and period,
    // whatever the number dropped, up to Limits::totalNotes addresses.
    void textsDropped(int k, qint32 senderId, const QString &who);
    // Texts of further addresses were dropped in this period, beyond the
    // notes of textsDropped: once per period.
    void moreTextsDropped(int k);

private:
    // What was delivered in the period that began at `start` (clock_ ms).
    struct Budget {
        qint64 start = -1;
        int texts = 0;
        qint64 bytes = 0;
        int notes = 0;
        // Starts a new period when the last one (`period` ms) is over; true
        // when it did.
        bool roll(qint64 now, qint64 period);
        bool allows(int maxTexts, qint64 maxBytes, qint64 size) const {
            return texts < maxTexts && bytes + size <= maxBytes;
        }
        void charge(qint64 size) {
            ++texts;
            bytes += size;
        }
    };

    struct Element {
        QPointer<QTcpSocket> socket;
        bool established = false; // the connection was made
        bool heard = false;       // data arrived on it
        QByteArray run;           // the message arriving, not taken yet
        qint64 lastData = -1;     // clock_ time of the last data, ms
        qint64 lastActive = 0;    // clock_ time of its accept or last data, ms
        bool dropping = false;    // the run went beyond MaxTextBytes
        quint64 lastUse = 0;      // useTick_ at its last accept or text
        QPointer<QTimer> runEnd;  // takes the message once the connection is quiet
        QPointer<QTimer> silence; // closes an accepted connection that says nothing
        QString address;          // the peer's address, as the budgets know it
        Budget budget;            // what this connection delivered
    };

    void TcpPeer_ConnectionRequest();
    void TcpPeer_DataArrival(QTcpSocket *socket);
    void TcpPeer_Error(QTcpSocket *socket);
    void attach(int k, QTcpSocket *socket);
    int indexOf(const QTcpSocket *socket) const;
    int openAccepted() const;
    // Element k talks to a member: the connection the window made, or one
    // from a member's address.
    bool isMember(int k) const;
    // Drops element k's socket and timers.
    void release(Element &e);
    int slotForAccepted() const;
    int idlestAccepted() const;
    void ensureTable(int k);
    // Takes the message arriving on element k, if any.
    void endRun(int k);
    // One whole text of element k: the peer table's entry, UNLINK, the signal.
    void deliver(int k, const QByteArray &bytes, bool truncated);
    // Charges a text of `size` bytes on element k to its budgets; false (and
    // nothing charged) when one of them is spent.
    bool admit(int k, qint64 size);
    // The strangers' fair division: charges a text of `size` bytes from
    // `address` to the overall share when that leaves every other address
    // room to reach its level (see Limits); false (nothing charged) when not.
    bool takeShare(const QString &address, qint64 size);
    // The note for a text dropped on element k, once per address and period.
    void noteDropped(int k, const PeerText &sender);
    // Closes an accepted connection the window did not ask to close.
    void dropAccepted(int k);

    PeerEndpoint bind_;
    QList<PeerEntry> PeerTable;
    Limits limits_;
    QHash<QString, Budget> addressBudgets_; // strangers' addresses
    QHash<QString, Budget> memberBudgets_;  // members' addresses
    Budget total_;                          // the strangers' period and its notes
    QStringList members_;                   // members' addresses, the most recent last
    bool moreNoted_ = false;                // moreTextsDropped said in total_'s period
    // What each stranger's address heard from in total_'s period used of
    // the overall share, in the units of takeShare; shareUsed_ all together.
    QHash<QString, qint64> shares_;
    qint64 shareUsed_ = 0;
    int dropped_ = 0;
    QTcpServer *listener_ = nullptr;
    std::vector<Element> elements_;
    int NextPeerIndex = FirstAccepted;
    QString listenError_;
    std::function<Identity()> identity_;
    QElapsedTimer clock_;
    quint64 useTick_ = 0;
};
