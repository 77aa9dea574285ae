#pragma once
#include "app/windowroles.h"
#include "gateways/messagehistory.h"
#include "gateways/peerprotocol.h"
#include "gateways/peerwire.h"
#include "platform/formbase.h"
#include "ui/partnerwindows.h"

#include <QIcon>
#include <QList>
#include <QTimer>

#include <memory>

class QComboBox;
class QFrame;
class QPlainTextEdit;
class QPushButton;

// The message window "消息": one receive box per socket element of its peer
// connections, the send box, the member list that picks the peer to write to,
// "发送(&S)" and "隐藏(&H)". Its load does not show it; it shows itself when a
// text arrives and when relayed messages were fetched. The member it talks to
// is the one its openers hand it (setPartner); it keeps that member until
// another is handed over, and looks it up at each activation.
class frmPeer : public FormBase, public RelayTimerOwner, public PartnerMessenger {
    Q_OBJECT
public:
    // Talks through `engine`, which outlives the window: its peer table's
    // entries 0 and 1 are listed again at the next load.
    explicit frmPeer(std::shared_ptr<PeerProtocol> engine);
    ~frmPeer() override;

    void Form_Load() override;
    void Form_Unload() override;

    QFrame *Picture2;
    QList<QPlainTextEdit *> txtReceive; // txtReceive_k, one per element
    QPlainTextEdit *txtSend;
    QFrame *Picture1;
    QComboBox *ImageCombo1; // items keyed "k ID" (Qt::UserRole)
    QPushButton *Command1;
    QPushButton *Command2;
    QTimer *Timer1; // connection watchdog of element 0
    QTimer *Timer3; // fetch of relayed messages once after login

    PeerProtocol *TcpPeer; // the socket elements
    int ConnectTicks = 0;

    // Characters a receive box holds, and all of them together: a few
    // hundred messages, whatever peers send; a box holds the longest text a
    // peer can send, with its head and notes, whole.
    static constexpr int MaxBoxChars = 192 * 1024;
    static constexpr int MaxShownChars = 4 * MaxBoxChars;

    // Pictures of the member list: "LK" connected, "NL" not connected.
    static QIcon image(const QString &key);
    // The receive box of element k in front.
    int frontBox() const;
    // Starts the fetch of relayed messages again (it also starts with the
    // window). Inline: the main window, in a library below this one, calls it.
    void startRelayTimer() override { Timer3->start(); }
    // The member the next activations look up and call; 0: none.
    void setPartner(qint32 firmId) override { partner_ = firmId; }
    qint32 partner() const override { return partner_; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void Form_Activate();
    void Command1_Click();
    void Command2_Click();
    void ImageCombo1_Validate();
    void Timer1_Timer();
    void Timer3_Timer();
    void TcpPeer_Accepted(int k);
    void TcpPeer_DataArrival(int k, const PeerText &text);
    void TcpPeer_Error(int k);
    void TcpPeer_ConnectFailed(int k);
    void TcpPeer_TextsDropped(int k, qint32 senderId, const QString &who);
    // The note of dropped texts: a line in box k and a row in the history,
    // which keeps it when the box is cleared.
    void noteDropped(int k, qint32 senderId, const QString &who);
    void RefreshPeerList();

    QPlainTextEdit *receiveBox(int k);
    void bringToFront(int k);
    void prependTo(int k, const QString &block);
    // Keeps the text the boxes hold bounded: box k at MaxBoxChars, all boxes
    // together at MaxShownChars, the other boxes giving way before box k;
    // the oldest text goes first (the history keeps it).
    void keepShownBounded(int k);
    void setSelectedImage(const QString &key);
    int selectedIndex() const;
    bool sendDirect(int k, const QString &text);
    void sendRelayed(int k, const QString &text);
    // Appends a row to the history; false when it could not be kept.
    bool record(const MessageHistory::Row &row);
    // The line a box shows under a message the history could not keep.
    static QString keptNote(bool kept);
    static QString timeText(const QDateTime &time);

    std::shared_ptr<PeerProtocol> engine_;
    MessageHistory history_;
    int front_ = 0;
    int arrivalBox_ = -1; // box to keep in front at the next activation
    qint32 partner_ = 0;  // the member handed over last
    bool unloading_ = false;
};
