#include "messaging/frmpeer.h"

#include "base/gbk.h"
#include "base/session.h"
#include "gateways/messagegateway.h"
#include "gateways/peerprotocol.h"
#include "platform/dialogkeys.h"
#include "platform/msgbox.h"
#include "platform/twips.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {
template <class W> W *named(W *widget, const QString &name) {
    widget->setObjectName(name);
    return widget;
}

const QString ReceivedHead = QStringLiteral("接收：");
const QString SentHead = QStringLiteral("发送：");
const QString SendFailed = QStringLiteral("（发送失败）");
// A message the local history could not take (the disk is full, the
// database cannot be written): it is shown all the same, with this line.
const QString NotKept = QStringLiteral("（此消息未能保存到历史记录）");
// Sending without a member to send to.
const QString NoPartner = QStringLiteral("没有选择接收消息的会员，消息未发送。");
// Characters the portal and the peers cannot carry (GBK has no code for them).
const QString CannotSend = QStringLiteral("消息中有以下字符不能发送：%1\n请删除后再发送。");
// Texts of one peer beyond what it may send in a while.
const QString TooMany = QStringLiteral("的消息过多，已忽略");
// Who the note names for the addresses beyond the notes' bound.
const QString OtherAddresses = QStringLiteral("其他地址");
const QString TooLong =
    QStringLiteral("（消息过长，超出 %1 KB 的部分已丢弃）").arg(PeerProtocol::MaxTextBytes / 1024);

// Line breaks of a text as the boxes hold them. A line longer than a box can
// lay out in reasonable time (a peer may send a megabyte without a break) is
// broken into pieces; the text itself is recorded as it came.
QString boxLines(QString text) {
    constexpr qsizetype MaxLine = 2000;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (text.size() <= MaxLine) return text;
    QString out;
    out.reserve(text.size() + text.size() / MaxLine);
    qsizetype run = 0;
    for (const QChar c : std::as_const(text)) {
        if (c == u'\n') {
            run = 0;
        } else if (run == MaxLine) {
            out += u'\n';
            run = 0;
        }
        if (c != u'\n') ++run;
        out += c;
    }
    return out;
}

// The element index in a member list key "k ID".
int keyIndex(const QString &key) {
    const qsizetype blank = key.indexOf(u' ');
    bool ok = false;
    const int k = key.left(blank < 0 ? key.size() : blank).toInt(&ok);
    return ok ? k : 0;
}
} // namespace

QIcon frmPeer::image(const QString &key) {
    // ImageList1: a green dot for a connected member, a grey one otherwise.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(key == u"LK" ? QColor(40, 170, 60) : QColor(170, 170, 170));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    p.end();
    return QIcon(pm);
}

frmPeer::frmPeer(std::shared_ptr<PeerProtocol> engine) : engine_(std::move(engine)) {
    setWindowTitle(QStringLiteral("消息"));
    setFixedSize(Twips::toPx(7470), Twips::toPx(6885));

    Picture2 = named(new QFrame(this), QStringLiteral("Picture2"));
    Picture2->setGeometry(Twips::rect(0, 0, 7470, 375));

    txtSend = named(new QPlainTextEdit(this), QStringLiteral("txtSend"));
    txtSend->setGeometry(Twips::rect(30, 3525, 7410, 2970));
    txtSend->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    Picture1 = named(new QFrame(this), QStringLiteral("Picture1"));
    Picture1->setGeometry(Twips::rect(0, 6510, 7470, 375));
    ImageCombo1 = named(new QComboBox(Picture1), QStringLiteral("ImageCombo1"));
    ImageCombo1->setGeometry(Twips::rect(1125, 30, 4005, 330));
    ImageCombo1->installEventFilter(this);
    Command1 =
        named(new QPushButton(QStringLiteral("发送(&S)"), Picture1), QStringLiteral("Command1"));
    Command1->setGeometry(Twips::rect(5415, 30, 960, 330));
    Command2 =
        named(new QPushButton(QStringLiteral("隐藏(&H)"), Picture1), QStringLiteral("Command2"));
    Command2->setGeometry(Twips::rect(6375, 30, 960, 330));
    connect(Command1, &QPushButton::clicked, this, &frmPeer::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmPeer::Command2_Click);
    DialogKeys::bind(this, Command1, Command2);

    Timer1 = named(new QTimer(this), QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &frmPeer::Timer1_Timer);
    // The relay timer runs from the window's creation, whoever loads it.
    Timer3 = named(new QTimer(this), QStringLiteral("Timer3"));
    Timer3->setInterval(5000);
    connect(Timer3, &QTimer::timeout, this, &frmPeer::Timer3_Timer);
    Timer3->start();
    // A new login fetches what was relayed meanwhile: messages relayed while
    // the member's session had ended wait for it.
    connect(&session(), &Session::loggedIn, this, [this] {
        if (!unloading_) Timer3->start();
    });

    TcpPeer = engine_.get();
    TcpPeer->setObjectName(QStringLiteral("TcpPeer"));
    connect(TcpPeer, &PeerProtocol::accepted, this, &frmPeer::TcpPeer_Accepted);
    connect(TcpPeer, &PeerProtocol::textArrived, this, &frmPeer::TcpPeer_DataArrival);
    connect(TcpPeer, &PeerProtocol::connectFailed, this, &frmPeer::TcpPeer_ConnectFailed);
    connect(TcpPeer, &PeerProtocol::textsDropped, this, &frmPeer::TcpPeer_TextsDropped);
    connect(TcpPeer, &PeerProtocol::moreTextsDropped, this,
            [this](int k) { noteDropped(k, 0, OtherAddresses); });
    // Queued: the window may unload itself, sockets included.
    connect(TcpPeer, &PeerProtocol::socketError, this, &frmPeer::TcpPeer_Error,
            Qt::QueuedConnection);

    receiveBox(0)->show();
}

frmPeer::~frmPeer() = default;

QPlainTextEdit *frmPeer::receiveBox(int k) {
    while (txtReceive.size() <= k) {
        auto *box =
            named(new QPlainTextEdit(this), QStringLiteral("txtReceive_%1").arg(txtReceive.size()));
        box->setGeometry(Twips::rect(30, 405, 7410, 2970));
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setReadOnly(true);
        box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Nobody undoes in a read-only box; the undo steps would hold every
        // text ever shown.
        box->setUndoRedoEnabled(false);
        box->hide();
        txtReceive.append(box);
    }
    return txtReceive.at(k);
}

int frmPeer::frontBox() const {
    return front_;
}

void frmPeer::bringToFront(int k) {
    QPlainTextEdit *box = receiveBox(k);
    if (front_ != k && front_ < txtReceive.size()) txtReceive.at(front_)->hide();
    box->show();
    box->raise();
    front_ = k;
}

void frmPeer::prependTo(int k, const QString &block) {
    QPlainTextEdit *box = receiveBox(k);
    // Plain text only: what a peer or the portal sends is never markup. Put
    // in front of what the box holds without laying the older text out again.
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(block);
    box->moveCursor(QTextCursor::Start);
    keepShownBounded(k);
}

namespace {
// Characters of a box's text.
int shownChars(const QPlainTextEdit *box) {
    return box->document()->characterCount();
}

// Cuts the oldest text of a box (at its end) so that at most `keep`
// characters stay, at the start of a line where one is near.
void cutOldest(QPlainTextEdit *box, int keep) {
    QTextDocument *doc = box->document();
    if (shownChars(box) <= keep) return;
    const QTextBlock block = doc->findBlock(std::max(keep - 1, 0));
    const int at = block.isValid() && block.position() > 0 ? block.position() : keep;
    QTextCursor cursor(doc);
    cursor.setPosition(std::max(at - 1, 0)); // the line break before it goes too
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}
} // namespace

void frmPeer::keepShownBounded(int k) {
    cutOldest(receiveBox(k), MaxBoxChars);
    for (;;) {
        int total = 0;
        QPlainTextEdit *largest = nullptr;
        for (QPlainTextEdit *box : std::as_const(txtReceive)) {
            total += shownChars(box);
            if (box != txtReceive.at(k) && (!largest || shownChars(box) > shownChars(largest)))
                largest = box;
        }
        if (total <= MaxShownChars || !largest) return;
        const int before = shownChars(largest);
        cutOldest(largest, std::max(0, before - (total - MaxShownChars)));
        if (shownChars(largest) >= before) return;
    }
}

QString frmPeer::keptNote(bool kept) {
    return kept ? QString() : NotKept + u'\n';
}

QString frmPeer::timeText(const QDateTime &time) {
    return QLocale().toString(time, QLocale::ShortFormat);
}

bool frmPeer::record(const MessageHistory::Row &row) {
    return history_.append(row);
}

void frmPeer::Form_Load() {
    ConnectTicks = 0;
    Timer1->stop();
    history_.open();
    // Entries 0 and 1 outlive the window; the accepted peers of an earlier load do not.
    TcpPeer->startOver();
    receiveBox(PeerProtocol::Listener);
    if (!TcpPeer->listen())
        qWarning("message window: cannot listen: %s", qPrintable(TcpPeer->listenError()));
}

void frmPeer::Form_Unload() {
    unloading_ = true;
    Timer1->stop();
    Timer3->stop();
    TcpPeer->closeAll();
    // The engine stays for the next load; this window, destroyed later, is
    // told nothing more (a window loaded meanwhile is).
    TcpPeer->disconnect(this);
}

bool frmPeer::event(QEvent *e) {
    const bool result = FormBase::event(e);
    if (e->type() == QEvent::WindowActivate) Form_Activate();
    return result;
}

bool frmPeer::eventFilter(QObject *watched, QEvent *e) {
    if (watched == ImageCombo1 && e->type() == QEvent::FocusOut) ImageCombo1_Validate();
    return FormBase::eventFilter(watched, e);
}

void frmPeer::Form_Activate() {
    // The box of a text that has just made the window appear stays in front;
    // otherwise the target's box.
    bringToFront(arrivalBox_ >= 0 ? arrivalBox_ : 0);
    arrivalBox_ = -1;
    const qint32 partner = partner_;
    bool known = partner == 0;
    for (int k = PeerProtocol::Listener; !known && k < TcpPeer->elementCount(); ++k) {
        // Already connected to this window from the partner's side.
        known = TcpPeer->peer(k).id == partner && TcpPeer->state(k) == PeerProtocol::Connected;
    }
    if (!known) {
        PeerEntry target = TcpPeer->peer(PeerProtocol::Target);
        const qint32 before = target.id;
        const bool wasConnected = TcpPeer->state(PeerProtocol::Target) == PeerProtocol::Connected;
        const auto read = MessageGateway::targetFirm(partner, TcpPeer->peerPort());
        if (read) {
            if (read.value()) {
                target = *read.value();
                TcpPeer->setTarget(target);
            }
            // A new partner: element 0 still speaks to the old one, which must
            // not get texts meant for the new one.
            if (wasConnected && before != target.id) {
                TcpPeer->sendText(PeerProtocol::Target, PeerWire::Unlink);
                TcpPeer->closeElement(PeerProtocol::Target);
            }
            if (target.online && TcpPeer->state(PeerProtocol::Target) != PeerProtocol::Connected) {
                TcpPeer->connectElement(PeerProtocol::Target, target.ipurl, target.port);
                ConnectTicks = 0;
                Timer1->start();
            }
        }
    }
    RefreshPeerList();
}

void frmPeer::RefreshPeerList() {
    ImageCombo1->clear();
    TcpPeer->refreshOnline();
    for (int k = 0; k < TcpPeer->elementCount() && k < TcpPeer->peerCount(); ++k) {
        const PeerEntry entry = TcpPeer->peer(k);
        if (entry.qiye.isEmpty()) continue;
        ImageCombo1->addItem(image(entry.online ? QStringLiteral("LK") : QStringLiteral("NL")),
                             entry.qiye, QStringLiteral("%1 ID").arg(k));
        ImageCombo1->setCurrentIndex(ImageCombo1->count() - 1);
    }
}

int frmPeer::selectedIndex() const {
    if (ImageCombo1->currentIndex() < 0) return 0;
    return keyIndex(ImageCombo1->currentData().toString());
}

void frmPeer::setSelectedImage(const QString &key) {
    if (ImageCombo1->currentIndex() >= 0)
        ImageCombo1->setItemIcon(ImageCombo1->currentIndex(), image(key));
}

void frmPeer::ImageCombo1_Validate() {
    if (ImageCombo1->currentIndex() >= 0) bringToFront(selectedIndex());
}

void frmPeer::Command1_Click() {
    // Lines of the send box end in carriage return and line feed, as texts
    // travel between the copies of the program and to the portal.
    QString text = txtSend->toPlainText();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    if (text.isEmpty()) return;
    const int k = selectedIndex();
    // Without a member picked there is nobody to send to: a relay would go to
    // member 0 and the history would keep a nameless contact.
    const bool connected = TcpPeer->state(k) == PeerProtocol::Connected;
    if (ImageCombo1->currentIndex() < 0 || (!connected && TcpPeer->peer(k).id == 0)) {
        MsgBox::show(NoPartner, QMessageBox::Ok);
        return;
    }
    // The wire and the portal carry GBK: a character without a GBK code would
    // reach the partner as "?" while this window and the history keep it.
    if (const QString bad = Gbk::unencodable(text); !bad.isEmpty()) {
        QStringList named;
        for (qsizetype i = 0; i < bad.size();) {
            const qsizetype len = bad.at(i).isHighSurrogate() && i + 1 < bad.size() ? 2 : 1;
            named << bad.mid(i, len);
            i += len;
        }
        MsgBox::show(CannotSend.arg(named.join(u' ')), QMessageBox::Ok);
        return;
    }
    // A write that did not go out is relayed instead.
    if (!connected || !sendDirect(k, text)) sendRelayed(k, text);
    bringToFront(k);
}

bool frmPeer::sendDirect(int k, const QString &text) {
    if (!TcpPeer->sendText(k, text)) return false;
    const PeerEntry peer = TcpPeer->peer(k);
    const bool kept =
        record({peer.id, peer.qiye, session().OwnFirmId, session().OwnFirmName, QDateTime(), text});
    prependTo(k, SentHead + peer.qiye + u'\n' + timeText(QDateTime::currentDateTime()) + u'\n' +
                     boxLines(text) + u'\n' + keptNote(kept) + u'\n');
    txtSend->clear();
    return true;
}

void frmPeer::sendRelayed(int k, const QString &text) {
    const PeerEntry peer = TcpPeer->peer(k);
    const bool relayed = MessageGateway::relay(peer, text).ok();
    const QString head = SentHead + peer.qiye + u'\n' + timeText(QDateTime::currentDateTime()) +
                         u'\n' + boxLines(text) + u'\n';
    if (relayed) {
        const bool kept = record({peer.id, peer.qiye, session().OwnFirmId, session().OwnFirmName,
                                  QDateTime(), text + MessageGateway::RelayMark});
        prependTo(k, head + MessageGateway::RelayMark + u'\n' + keptNote(kept) + u'\n');
        txtSend->clear();
    } else {
        // The portal did not take it: say so, record it as not delivered and
        // keep the text for another try.
        const bool kept = record({peer.id, peer.qiye, session().OwnFirmId, session().OwnFirmName,
                                  QDateTime(), text + SendFailed});
        prependTo(k, head + SendFailed + u'\n' + keptNote(kept) + u'\n');
    }
    if (k != PeerProtocol::Listener) {
        TcpPeer->connectElement(k, peer.ipurl, peer.port);
        ConnectTicks = 0;
        Timer1->start();
    }
}

void frmPeer::Command2_Click() {
    hideForm();
}

void frmPeer::Timer1_Timer() {
    switch (TcpPeer->state(PeerProtocol::Target)) {
    case PeerProtocol::Connected:
        TcpPeer->sendText(PeerProtocol::Target, PeerWire::Link);
        setSelectedImage(QStringLiteral("LK"));
        Timer1->stop();
        ConnectTicks = 0;
        break;
    case PeerProtocol::Connecting:
        if (++ConnectTicks >= 3) {
            TcpPeer->closeElement(PeerProtocol::Target);
            ConnectTicks = 0;
            setSelectedImage(QStringLiteral("NL"));
            Timer1->stop();
        }
        break;
    default:
        TcpPeer->closeElement(PeerProtocol::Target);
        ConnectTicks = 0;
        setSelectedImage(QStringLiteral("NL"));
        Timer1->stop();
        break;
    }
}

void frmPeer::Timer3_Timer() {
    if (session().OwnFirmId == 0) return;
    Timer3->stop();
    // The portal keeps what it relayed: a message fetched at an earlier load
    // was shown and stored then. Equal messages (same sender, time and text)
    // are told apart by how many of them are stored.
    QHash<QString, int> seen;
    const Gateway::Status fetched =
        MessageGateway::fetchRelayed([&](const MessageGateway::Relayed &m) {
            MessageHistory::Row row{session().OwnFirmId,
                                    session().OwnFirmName,
                                    m.senderId,
                                    m.senderName,
                                    m.time,
                                    m.content + MessageGateway::RelayMark};
            const QString key = QString::number(m.senderId) + u'\n' + m.time.toString(Qt::ISODate) +
                                u'\n' + row.content;
            const int occurrence = ++seen[key];
            if (occurrence <= history_.count(row)) return true;
            const bool kept = record(row);
            prependTo(0, ReceivedHead + m.senderName + u'\n' + timeText(m.time) + u'\n' +
                             boxLines(m.content) + u'\n' + MessageGateway::RelayMark + u'\n' +
                             keptNote(kept) + u'\n');
            return true;
        });
    if (fetched.ok()) showModeless();
}

void frmPeer::TcpPeer_Accepted(int k) {
    // An element taken again after its peer left starts with an empty box;
    // what was said before stays in the history.
    receiveBox(k)->clear();
}

void frmPeer::TcpPeer_TextsDropped(int k, qint32 senderId, const QString &who) {
    noteDropped(k, senderId, who);
}

void frmPeer::noteDropped(int k, qint32 senderId, const QString &who) {
    // One note for all the texts of that peer dropped in the period; the
    // window is not shown for it. The box is cleared when another peer takes
    // its element; the history keeps the note under the sender it named.
    const QString note = who + TooMany;
    const bool kept =
        record({session().OwnFirmId, session().OwnFirmName, senderId, who, QDateTime(), note});
    prependTo(k, note + u'\n' + keptNote(kept) + u'\n');
}

void frmPeer::TcpPeer_ConnectFailed(int k) {
    // Nobody answered the call: the member is shown as not connected, and
    // what is sent to it goes by relay. The window stays.
    for (int i = 0; i < ImageCombo1->count(); ++i)
        if (ImageCombo1->itemData(i).toString() == QStringLiteral("%1 ID").arg(k))
            ImageCombo1->setItemIcon(i, image(QStringLiteral("NL")));
    if (k == PeerProtocol::Target) {
        Timer1->stop();
        ConnectTicks = 0;
    }
}

void frmPeer::TcpPeer_DataArrival(int k, const PeerText &text) {
    bringToFront(k);
    for (int i = 0; i < ImageCombo1->count(); ++i) {
        if (ImageCombo1->itemData(i).toString() == QStringLiteral("%1 ID").arg(k)) {
            ImageCombo1->setCurrentIndex(i);
            break;
        }
    }
    const QString head =
        ReceivedHead + text.senderName + u'\n' + timeText(QDateTime::currentDateTime()) + u'\n';
    // What a peer sent beyond the bound was dropped: the box says so; the
    // history keeps what was taken.
    const QString note = text.truncated ? TooLong + u'\n' : QString();
    if (text.content == PeerWire::Link || text.content == PeerWire::Unlink) {
        RefreshPeerList();
        if (text.truncated) prependTo(k, head + note + u'\n');
    } else if (!text.content.isEmpty()) {
        const bool kept = record({session().OwnFirmId, session().OwnFirmName, text.senderId,
                                  text.senderName, QDateTime(), text.content});
        prependTo(k, head + boxLines(text.content) + u'\n' + note + keptNote(kept) + u'\n');
    } else if (text.truncated) {
        prependTo(k, head + note + u'\n');
    }
    // A text taken while the window closes is recorded; the window is not
    // shown again.
    if (unloading_) return;
    if (!isActiveWindow()) arrivalBox_ = k;
    showModeless();
}

void frmPeer::TcpPeer_Error(int) {
    MsgBox::show(QStringLiteral("网络访问错误"), QMessageBox::Ok);
    unloadMe();
}
