// The message window against raw TCP peers, raw listeners standing in for
// other members, and the portal emulator: receiving, the member list,
// sending directly or through the portal, the watchdog, the change of
// partner, the fetch of relayed messages, socket errors and bad input.
#include "base/config.h"
#include "base/session.h"
#include "diskfull.h"
#include "emulatorfixture.h"
#include "gateways/messagegateway.h"
#include "gateways/messagehistory.h"
#include "gateways/peerprotocol.h"
#include "messaging/frmpeer.h"
#include "messaging/frmxixi.h"
#include "messagingtest.h"
#include "modalboxes.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using namespace MessagingTest;

namespace {
// A member's copy of the program as far as its listener goes: accepts one
// connection on the peer port and collects what arrives.
class RawListener {
public:
    bool listen(const QHostAddress &address) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                socket_ = s;
                QObject::connect(s, &QTcpSocket::readyRead,
                                 [this, s] { received_ += Gbk::decode(s->readAll()); });
            }
        });
        return server_.listen(address, PeerPort);
    }
    QString error() const { return server_.errorString(); }
    QString received() const { return received_; }
    bool connected() const {
        return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
    }
    bool everConnected() const { return !socket_.isNull(); }

private:
    QTcpServer server_;
    QPointer<QTcpSocket> socket_;
    QString received_;
};

int comboIndexOfKey(QComboBox *combo, const QString &key) {
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toString() == key) return i;
    return -1;
}
} // namespace

class TestFrmPeer : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;

    frmPeer *loadWindow() {
        auto *w = qobject_cast<frmPeer *>(Forms::load("frmPeer"));
        if (w && w->TcpPeer->state(PeerProtocol::Listener) != PeerProtocol::Listening)
            qWarning("cannot listen: %s", qPrintable(w->TcpPeer->listenError()));
        return w && w->TcpPeer->state(PeerProtocol::Listener) == PeerProtocol::Listening ? w
                                                                                         : nullptr;
    }
    QList<QVariantList> rows() { return xixiRows(program_->databasePath()); }
    // Activates another window, then shows the message window again, so that
    // it is activated anew.
    void reactivate() {
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        Forms::show("frmPeer");
        QTRY_VERIFY(Forms::get("frmPeer")->isActiveWindow());
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        DiskFull::install();
    }
    void init() {
        TestEnv::resetState();
        program_ = std::make_unique<TempProgramDir>();
        startAsClientA();
        testSession().OwnFirmId = 12;
        testSession().OwnFirmName = QStringLiteral("M");
    }
    void cleanup() {
        DiskFull::set(DiskFull::Files::None);
        TestEnv::unloadForms();
        program_.reset();
    }

    void receivedTextsFromARawPeer_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content");
        QTest::newRow("plain") << "123@ABC,hello" << true << 123 << "ABC"
                               << "hello";
        QTest::newRow("no @, no comma") << "hello" << true << 0 << ""
                                        << "hello";
        QTest::newRow("no @") << "A,B" << true << 0 << "A"
                              << "B";
        QTest::newRow("no comma") << "7@NoComma" << true << 7 << ""
                                  << "7@NoComma";
        QTest::newRow("comma in name") << "5@A,B,hi" << true << 5 << "A"
                                       << "B,hi";
        QTest::newRow("empty content") << "123@ABC," << false << 123 << "ABC"
                                       << "";
        QTest::newRow("LINK") << "9@某公司,LINK" << false << 9 << "某公司"
                              << "LINK";
        QTest::newRow("markup is text")
            << "8@<b>X</b>,<img src=x onerror=y>" << true << 8 << "<b>X</b>"
            << "<img src=x onerror=y>";
    }
    void receivedTextsFromARawPeer() {
        QFETCH(QString, text);
        QFETCH(bool, stored);
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QString, content);
        frmPeer *w = loadWindow();
        QVERIFY(w);
        QVERIFY(!w->isVisible()); // its load does not show it
        QTcpSocket peer;
        QVERIFY2(connectRaw(peer, AddressB, AddressA), qPrintable(peer.errorString()));
        QVERIFY(sendRaw(peer, text));
        // Every text shows the window, after the entry was filled and the row written.
        QTRY_VERIFY(w->isVisible());
        QTRY_VERIFY(w->isActiveWindow());
        QCOMPARE(w->TcpPeer->peer(2).id, id);
        QCOMPARE(w->TcpPeer->peer(2).qiye, name);
        QCOMPARE(w->TcpPeer->peer(2).ipurl, QStringLiteral("127.0.0.3"));
        QCOMPARE(w->TcpPeer->peer(2).port, int(PeerPort));
        QCOMPARE(w->frontBox(), 2);
        const auto r = rows();
        const QString box = w->txtReceive.at(2)->toPlainText();
        if (stored) {
            QCOMPARE(r.size(), 1);
            QCOMPARE(r[0][0].toInt(), 12);
            QCOMPARE(r[0][1].toString(), QStringLiteral("M"));
            QCOMPARE(r[0][2].toInt(), id);
            QCOMPARE(r[0][3].toString(), name);
            QCOMPARE(r[0][5].toString(), content);
            QVERIFY(box.startsWith(QStringLiteral("接收：") + name + u'\n'));
            QVERIFY(box.endsWith(u'\n' + content + QStringLiteral("\n\n")));
        } else {
            QVERIFY(r.isEmpty());
            QVERIFY(box.isEmpty());
        }
        if (content == u"LINK") { // the list is built again: the peer is listed
            const int i = comboIndexOfKey(w->ImageCombo1, "2 ID");
            QVERIFY(i >= 0);
            QCOMPARE(w->ImageCombo1->itemText(i), name);
            QCOMPARE(w->ImageCombo1->currentIndex(), i);
        }
    }

    // A message that comes in pieces is one message: one row with its
    // sender, one block in the box; a character split between two pieces
    // arrives whole. The run is ended by the peer's close, not by a quiet
    // spell, so a slow machine cannot cut it in two.
    void aMessageInPiecesIsOneRow_data() {
        QTest::addColumn<int>("pieces");
        QTest::newRow("3 pieces") << 3;
        QTest::newRow("one byte at a time") << 0;
    }
    void aMessageInPiecesIsOneRow() {
        QFETCH(int, pieces);
        frmPeer *w = loadWindow();
        QVERIFY(w);
        PeerProtocol::Limits limits;
        limits.runGapMs = 600000;
        w->TcpPeer->setLimits(limits);
        QTcpSocket peer;
        QVERIFY(connectRaw(peer, AddressB, AddressA));
        QString content;
        for (int i = 0; content.size() < 140; ++i)
            content += QStringLiteral("中文%1，").arg(i);
        const QByteArray bytes = Gbk::encode(QStringLiteral("3@甲方,") + content);
        const qsizetype step =
            pieces > 0 ? (bytes.size() + pieces - 1) / pieces + 1 : qsizetype(1); // odd: splits
        for (qsizetype at = 0; at < bytes.size(); at += step) {
            const QByteArray piece = bytes.mid(at, step);
            QVERIFY(peer.write(piece) == piece.size());
            QVERIFY(peer.waitForBytesWritten(5000) || peer.bytesToWrite() == 0);
            // Each piece is read on its own before the next is sent.
            QTRY_VERIFY(drained(w->TcpPeer, 2));
        }
        QVERIFY(rows().isEmpty()); // the message is still coming
        peer.disconnectFromHost();
        QTRY_COMPARE(w->TcpPeer->state(2), int(PeerProtocol::Closed));
        const auto r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0][2].toInt(), 3);
        QCOMPARE(r[0][3].toString(), QStringLiteral("甲方"));
        QCOMPARE(r[0][5].toString(), content);
        QCOMPARE(w->txtReceive.at(2)->toPlainText().count(QStringLiteral("接收：")), 1);
    }

    void unlinkClosesOnlyItsElement() {
        frmPeer *w = loadWindow();
        QVERIFY(w);
        QTcpSocket one, two;
        QVERIFY(connectRaw(one, AddressB, AddressA));
        QVERIFY(sendRaw(one, "21@一号,LINK"));
        QTRY_VERIFY(comboIndexOfKey(w->ImageCombo1, "2 ID") >= 0);
        QVERIFY(connectRaw(two, AddressC, AddressA));
        QVERIFY(sendRaw(two, "22@二号,LINK"));
        QTRY_VERIFY(comboIndexOfKey(w->ImageCombo1, "3 ID") >= 0);
        QVERIFY(sendRaw(one, "21@一号,UNLINK"));
        QTRY_COMPARE(one.state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(w->TcpPeer->state(2), int(PeerProtocol::Closed));
        QCOMPARE(w->TcpPeer->state(3), int(PeerProtocol::Connected));
        QCOMPARE(two.state(), QAbstractSocket::ConnectedState);
        QVERIFY(comboIndexOfKey(w->ImageCombo1, "2 ID") >= 0); // its item stays
        QVERIFY(!w->TcpPeer->peer(2).online);
        QVERIFY(w->TcpPeer->peer(3).online);
        QVERIFY(rows().isEmpty());
        QVERIFY(Forms::isLoaded("frmPeer"));
    }

    void memberListPicksTheBoxAndEscapeHides() {
        // What the window knew at an earlier load: its entries 0 and 1 stay.
        frmPeer *w = loadWindow();
        QVERIFY(w);
        w->TcpPeer->setPeer(0, PeerEntry{57, QStringLiteral("旧目标"), QString(), 0, false});
        w->TcpPeer->setPeer(2, PeerEntry{99, QStringLiteral("上次的对方"), QString(), 0, false});
        Forms::unload("frmPeer");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w = loadWindow();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("消息"));
        QCOMPARE(w->Command1->text(), QStringLiteral("发送(&S)"));
        QCOMPARE(w->Command2->text(), QStringLiteral("隐藏(&H)"));
        QCOMPARE(w->TcpPeer->peerCount(), 2); // entries 0 and 1 are kept
        QCOMPARE(w->TcpPeer->peer(0).qiye, QStringLiteral("旧目标"));
        QTcpSocket one, two;
        QVERIFY(connectRaw(one, AddressB, AddressA));
        QVERIFY(sendRaw(one, "21@一号,LINK"));
        QTRY_VERIFY(comboIndexOfKey(w->ImageCombo1, "2 ID") >= 0);
        QVERIFY(connectRaw(two, AddressC, AddressA));
        QVERIFY(sendRaw(two, "22@二号,LINK"));
        QTRY_VERIFY(comboIndexOfKey(w->ImageCombo1, "3 ID") >= 0);
        QTRY_VERIFY(w->isActiveWindow());
        QCOMPARE(w->ImageCombo1->count(), 3); // the old target, marked not connected, and both
        // Choosing an item alone does not switch the box; leaving the list does.
        w->ImageCombo1->setFocus();
        QTRY_VERIFY(w->ImageCombo1->hasFocus());
        w->ImageCombo1->setCurrentIndex(comboIndexOfKey(w->ImageCombo1, "2 ID"));
        QCOMPARE(w->frontBox(), 3);
        w->txtSend->setFocus();
        QTRY_COMPARE(w->frontBox(), 2);
        QTest::keyClick(w->txtSend, Qt::Key_Escape);
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(Forms::isLoaded("frmPeer")); // hidden, still connected
        QCOMPARE(w->TcpPeer->state(2), int(PeerProtocol::Connected));
    }

    void remoteCloseIsNotAnError() {
        frmPeer *w = loadWindow();
        QVERIFY(w);
        QTcpSocket peer;
        QVERIFY(connectRaw(peer, AddressB, AddressA));
        QVERIFY(sendRaw(peer, "4@四,LINK"));
        QTRY_VERIFY(w->isVisible());
        peer.disconnectFromHost();
        QTRY_COMPARE(w->TcpPeer->state(2), int(PeerProtocol::Closed));
        QCoreApplication::processEvents();
        QVERIFY(Forms::isLoaded("frmPeer"));
        QVERIFY(MsgBox::log().isEmpty());
        QVERIFY(!w->TcpPeer->peer(2).online);
    }

    void badInputKeepsTheWindowWorking() {
        frmPeer *w = loadWindow();
        QVERIFY(w);
        // Garbage bytes, invalid GBK included.
        {
            QTcpSocket peer;
            QVERIFY(connectRaw(peer, AddressB, AddressA));
            QByteArray garbage("\x81\x00\xff\xfe@\x80,\x00\x01\x02", 11);
            QVERIFY(peer.write(garbage) == garbage.size());
            QVERIFY(peer.waitForBytesWritten(5000) || peer.bytesToWrite() == 0);
            QTRY_COMPARE(rows().size(), 1);
            peer.abort();
        }
        // A peer that connects and goes away a hundred times without a word:
        // the element it took is taken again, nothing piles up.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket peer;
            QVERIFY(connectRaw(peer, AddressB, AddressA));
            QTRY_COMPARE(w->TcpPeer->state(3), int(PeerProtocol::Connected));
            peer.abort();
            QTRY_COMPARE(w->TcpPeer->state(3), int(PeerProtocol::Closed));
        }
        QCOMPARE(w->TcpPeer->elementCount(), 4);
        // One megabyte in one run: the texts taken from it hold the first
        // 64 KB, the rest is dropped with a note in the box, not stored.
        const QString payload(1024 * 1024, u'x');
        const QString head = QStringLiteral("77@大,");
        // The run lasts while the megabyte streams, however slow the machine.
        PeerProtocol::Limits longRuns;
        longRuns.runGapMs = 600000;
        w->TcpPeer->setLimits(longRuns);
        QTcpSocket big;
        QVERIFY(connectRaw(big, AddressB, AddressA));
        QVERIFY(sendRaw(big, head + payload));
        QTRY_VERIFY_WITH_TIMEOUT(w->txtReceive.at(3)->toPlainText().contains(
                                     QStringLiteral("（消息过长，超出 64 KB 的部分已丢弃）")),
                                 20000);
        QTRY_COMPARE_WITH_TIMEOUT(big.bytesToWrite(), qint64(0), 20000);
        const auto taken = [&] {
            QString all;
            const auto r = rows();
            for (qsizetype i = 1; i < r.size(); ++i)
                all += r[i][5].toString();
            return all;
        };
        QCOMPARE(taken(), payload.left(PeerProtocol::MaxTextBytes - Gbk::encode(head).size()));
        QCOMPARE(rows()[1][2].toInt(), 77);
        // After a pause the same peer is heard again.
        QTRY_VERIFY_WITH_TIMEOUT(drained(w->TcpPeer, 3), 20000);
        w->TcpPeer->setLimits(PeerProtocol::Limits{});
        QTest::qWait(int(PeerProtocol::TextRunGapMs) + 300);
        const qsizetype before = rows().size();
        QVERIFY(sendRaw(big, QStringLiteral("77@大,又一条")));
        QTRY_COMPARE(rows().size(), before + 1);
        QCOMPARE(rows().last()[5].toString(), QStringLiteral("又一条"));
        // Still working: a new peer is heard and recorded once.
        QTcpSocket last;
        QVERIFY(connectRaw(last, AddressC, AddressA));
        QVERIFY(sendRaw(last, "78@末,最后一条"));
        QTRY_VERIFY(!rows().isEmpty() && rows().last()[5].toString() == QStringLiteral("最后一条"));
        QCOMPARE(xixiRows(program_->databasePath(), "content = '最后一条'").size(), 1);
        QVERIFY(Forms::isLoaded("frmPeer"));
        QVERIFY(MsgBox::log().isEmpty());
    }

    // A flood from one address (many connections, each a text and gone):
    // the window shows and stores that address's share, says once that the
    // rest was ignored, and a real peer from another address is heard.
    void aFloodLeavesRoomForARealPeer() {
        frmPeer *w = loadWindow();
        QVERIFY(w);
        QSignalSpy arrived(w->TcpPeer, &PeerProtocol::textArrived);
        constexpr int Flood = 64;
        for (int i = 0; i < Flood; ++i) {
            QTcpSocket peer;
            QVERIFY(connectRaw(peer, AddressB, AddressA));
            QVERIFY(sendRaw(peer, QStringLiteral("66@灌水,第%1条").arg(i)));
            peer.disconnectFromHost(); // the close ends the text
            QTRY_COMPARE(arrived.size() + w->TcpPeer->droppedTexts(), i + 1);
        }
        const int share = w->TcpPeer->limits().addressTexts;
        QCOMPARE(arrived.size(), share);
        // The texts of its share, and the note.
        QCOMPARE(rows().size(), share + 1);
        QCOMPARE(rows().last()[5].toString(), QStringLiteral("灌水的消息过多，已忽略"));
        QString shown;
        for (const QPlainTextEdit *box : std::as_const(w->txtReceive))
            shown += box->toPlainText();
        QCOMPARE(shown.count(QStringLiteral("接收：灌水")), share);
        QCOMPARE(shown.count(QStringLiteral("灌水的消息过多，已忽略")), 1);
        QTcpSocket real;
        QVERIFY(connectRaw(real, AddressC, AddressA));
        QVERIFY(sendRaw(real, QStringLiteral("67@真客户,报价收到了吗")));
        QTRY_COMPARE(rows().size(), share + 2);
        QCOMPARE(rows().last()[5].toString(), QStringLiteral("报价收到了吗"));
        const int k = arrived.last().at(0).toInt();
        QVERIFY(w->txtReceive.at(k)->toPlainText().contains(QStringLiteral("报价收到了吗")));
    }

    // However much peers send, the boxes hold a bounded amount of text,
    // newest first, the oldest cut; the history keeps every message.
    void theBoxesHoldABoundedAmountOfText() {
        frmPeer *w = loadWindow();
        QVERIFY(w);
        PeerProtocol::Limits generous;
        generous.runGapMs = 20; // each text is waited for before the next
        generous.connectionTexts = generous.addressTexts = generous.totalTexts = 1000;
        generous.connectionBytes = generous.addressBytes = generous.totalBytes = 1 << 30;
        w->TcpPeer->setLimits(generous);
        QSignalSpy arrived(w->TcpPeer, &PeerProtocol::textArrived);
        // Text i: one character repeated, a different one for each text.
        const auto text = [](int i, int length) { return QString(length, QChar(u'甲' + i)); };
        // On one connection: box 2 alone goes beyond its bound.
        QTcpSocket one;
        QVERIFY(connectRaw(one, AddressB, AddressA));
        constexpr int OnOne = 30;
        for (int i = 0; i < OnOne; ++i) {
            QVERIFY(sendRaw(one, QStringLiteral("8@多,") + text(i, 8000)));
            QTRY_COMPARE(arrived.size(), i + 1);
        }
        const QString box2 = w->txtReceive.at(2)->toPlainText();
        QVERIFY(box2.size() <= frmPeer::MaxBoxChars);
        QVERIFY(box2.startsWith(QStringLiteral("接收：多")));
        QCOMPARE(box2.count(text(OnOne - 1, 1)), 8000); // the newest stays whole
        QVERIFY(box2.indexOf(text(OnOne - 1, 10)) < box2.indexOf(text(OnOne - 2, 10)));
        QVERIFY(!box2.contains(text(0, 10))); // the oldest went
        // On many connections, each a long text and gone: all boxes together
        // stay within theirs.
        constexpr int Connections = 48;
        for (int i = 0; i < Connections; ++i) {
            QTcpSocket peer;
            QVERIFY(connectRaw(peer, AddressC, AddressA));
            QVERIFY(sendRaw(peer, QStringLiteral("9@众,") + text(OnOne + i, 20000)));
            peer.disconnectFromHost(); // the close ends the text
            QTRY_COMPARE(arrived.size(), OnOne + i + 1);
        }
        int total = 0;
        for (const QPlainTextEdit *box : std::as_const(w->txtReceive))
            total += int(box->toPlainText().size());
        QVERIFY(total <= frmPeer::MaxShownChars);
        const int last = arrived.last().at(0).toInt();
        const QString newest = w->txtReceive.at(last)->toPlainText();
        QCOMPARE(newest.count(text(OnOne + Connections - 1, 1)), 20000);
        QCOMPARE(rows().size(), OnOne + Connections);
    }

    void watchdogLinkSendAndChangeOfPartner() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        portal.addMember("30001", "pa", "甲");
        const int b = int(portal.addMember("30002", "pb", "乙"));
        const int c = int(portal.addMember("30003", "pc", "丙"));
        RawListener atB, atC;
        QVERIFY2(atB.listen(AddressB), qPrintable("127.0.0.3: " + atB.error()));
        QVERIFY2(atC.listen(AddressC), qPrintable("127.0.0.4: " + atC.error()));
        QVERIFY(loginFrom(portal, AddressB, "30002", "pb"));
        QVERIFY(loginFrom(portal, AddressC, "30003", "pc"));
        QVERIFY(clientLogin("30001", "pa"));
        const QString me = QString::number(session().OwnFirmId) + QStringLiteral("@甲,");

        frmPeer *w = loadWindow();
        QVERIFY(w);
        // The fetch of relayed messages would bring the window forward in
        // the middle of a change of active window below.
        w->Timer3->stop();
        PartnerWindows::showMessageWindow(b);
        QTRY_VERIFY(atB.received() == me + QStringLiteral("LINK"));
        QTRY_VERIFY(!w->Timer1->isActive()); // one LINK, the watchdog is done
        QCOMPARE(w->ImageCombo1->currentData().toString(), QStringLiteral("0 ID"));
        QCOMPARE(w->ImageCombo1->currentText(), QStringLiteral("乙"));

        w->txtSend->setPlainText(QStringLiteral("直接发送"));
        w->Command1->click();
        QTRY_COMPARE(atB.received(), me + QStringLiteral("LINK") + me + QStringLiteral("直接发送"));
        QVERIFY(portal.requestsTo("_vti_product/_vti_insert_xixi.asp").isEmpty());
        auto r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0][0].toInt(), b);
        QCOMPARE(r[0][1].toString(), QStringLiteral("乙"));
        QCOMPARE(r[0][5].toString(), QStringLiteral("直接发送"));
        // A pasted giant goes out whole; the history keeps its first part.
        const QString giant(MessageHistory::MaxContent + 100, u'y');
        w->txtSend->setPlainText(giant);
        w->Command1->click();
        QTRY_VERIFY_WITH_TIMEOUT(atB.received().endsWith(me + giant), 20000);
        r = rows();
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[1][5].toString(), giant.left(MessageHistory::MaxContent));
        QCOMPARE(r[1][0].toInt(), b);

        // Another partner: the old one hears UNLINK, the new one gets the connection.
        w->setPartner(c);
        reactivate();
        QTRY_VERIFY(!atB.connected());
        QVERIFY(atB.received().endsWith(me + QStringLiteral("UNLINK")));
        QTRY_COMPARE(atC.received(), me + QStringLiteral("LINK"));
        w->txtSend->setPlainText(QStringLiteral("给丙"));
        w->Command1->click();
        QTRY_COMPARE(atC.received(), me + QStringLiteral("LINK") + me + QStringLiteral("给丙"));
        QVERIFY(!atB.received().contains(QStringLiteral("给丙")));

        // Closing says UNLINK to the connected peer.
        Forms::unload("frmPeer");
        QTRY_VERIFY(atC.received().endsWith(me + QStringLiteral("UNLINK")));
        QVERIFY(MsgBox::log().isEmpty());
    }

    void activationLooksUpOnlyWhenNeeded() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        portal.addMember("31001", "pa", "甲");
        const int b = int(portal.addMember("31002", "pb", "乙"));
        // The window runs logged in: a partner's address is read with a session.
        QVERIFY(clientLogin("31001", "pa"));
        frmPeer *w = loadWindow();
        QVERIFY(w);
        w->Timer3->stop(); // its fetch would bring the window forward meanwhile
        PartnerWindows::showMessageWindow(0);
        QCOMPARE(w->frontBox(), 0);
        QVERIFY(portal.requestsTo("_vti_login/_vti_detail_field_s.asp").isEmpty());
        // The partner is connected to this window from its side already.
        QTcpSocket peer;
        QVERIFY(connectRaw(peer, AddressB, AddressA));
        QVERIFY(sendRaw(peer, QString::number(b) + QStringLiteral("@乙,LINK")));
        QTRY_VERIFY(comboIndexOfKey(w->ImageCombo1, "2 ID") >= 0);
        w->setPartner(b);
        reactivate();
        QVERIFY(portal.requestsTo("_vti_login/_vti_detail_field_s.asp").isEmpty());
        QVERIFY(!w->Timer1->isActive());
        // An offline partner: looked up, listed as not connected, not called.
        peer.disconnectFromHost();
        QTRY_COMPARE(w->TcpPeer->state(2), int(PeerProtocol::Closed));
        reactivate();
        QTRY_COMPARE(portal.requestsTo("_vti_login/_vti_detail_field_s.asp").size(), 1);
        QCOMPARE(w->TcpPeer->peer(0).qiye, QStringLiteral("乙"));
        QVERIFY(!w->TcpPeer->peer(0).online);
        QVERIFY(!w->Timer1->isActive());
        QVERIFY(comboIndexOfKey(w->ImageCombo1, "0 ID") >= 0);
    }

    void emptySendDoesNothing() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        frmPeer *w = loadWindow();
        QVERIFY(w);
        w->Command1->click();
        QVERIFY(portal.requestsTo("_vti_product/_vti_insert_xixi.asp").isEmpty());
        QVERIFY(rows().isEmpty());
        QVERIFY(w->txtReceive.at(0)->toPlainText().isEmpty());
    }

    void relayToAnOfflineMemberThenFetchAfterLogin() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        const int a = int(portal.addMember("32001", "pa", "甲方"));
        const int b = int(portal.addMember("32002", "pb", "乙方"));
        QVERIFY(clientLogin("32001", "pa"));
        frmPeer *w = loadWindow();
        QVERIFY(w);
        PartnerWindows::showMessageWindow(b);
        QTRY_COMPARE(portal.requestsTo("_vti_login/_vti_detail_field_s.asp").size(), 1);
        QVERIFY(!w->Timer1->isActive()); // offline: no connection tried

        w->txtSend->setPlainText(QStringLiteral("价格<5>元\n请回复"));
        w->Command1->click();
        const auto inserts = portal.requestsTo("_vti_product/_vti_insert_xixi.asp");
        QCOMPARE(inserts.size(), 1);
        QList<QPair<QString, QString>> expected = {{"stable", "xixi"},
                                                   {"structn", "7"},
                                                   {"QYXX_ID", QString::number(b)},
                                                   {"QYXX", "乙方"},
                                                   {"USER_ID", QString::number(a)},
                                                   {"USERNAME", "甲方"},
                                                   {"CONTENT", "价格&lt;5&gt;元<br>请回复"}};
        QCOMPARE(inserts[0].params.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(inserts[0].params[i].first, expected[i].first);
            QCOMPARE(inserts[0].params[i].second, expected[i].second);
        }
        QVERIFY(w->txtReceive.at(0)->toPlainText().startsWith(QStringLiteral("发送：乙方\n")));
        QVERIFY(w->txtReceive.at(0)->toPlainText().endsWith(
            QStringLiteral("\n价格<5>元\n请回复\n（由服务器中转）\n\n")));
        QVERIFY(w->txtSend->toPlainText().isEmpty());
        auto r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0][0].toInt(), b);
        QCOMPARE(r[0][2].toInt(), a);
        QCOMPARE(r[0][5].toString(), QStringLiteral("价格<5>元\r\n请回复（由服务器中转）"));
        QCOMPARE(portal.countRows("xixi", "qyxx_id = ? AND user_id = ?", {b, a}), 1);
        Forms::unload("frmPeer");

        // B logs in on its own machine: the first tick of the relay timer fetches it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        program_.reset();
        program_ = std::make_unique<TempProgramDir>();
        QVERIFY(clientLogin("32002", "pb"));
        w = loadWindow();
        QVERIFY(w);
        QCOMPARE(w->partner(), 0); // loaded afresh, it calls nobody
        QVERIFY(w->Timer3->isActive());
        w->Timer3->setInterval(50);
        QTRY_VERIFY(w->isVisible());
        QVERIFY(!w->Timer3->isActive());
        const auto fetch = portal.requestsTo("_vti_product/_vti_detail_field_s.asp");
        QCOMPARE(fetch.size(), 1);
        QCOMPARE(fetch[0].value(u"STABLE").value_or(QString()), QStringLiteral("xixi"));
        QCOMPARE(fetch[0].value(u"STRDATA").value_or(QString()),
                 QStringLiteral("user_id,username,dTime,content,"));
        QCOMPARE(fetch[0].value(u"STOTHER").value_or(QString()),
                 QStringLiteral("qyxx_id=%1").arg(b));
        const QString box = w->txtReceive.at(0)->toPlainText();
        QVERIFY(box.startsWith(QStringLiteral("接收：甲方\n")));
        QVERIFY(box.endsWith(QStringLiteral("\n价格<5>元\n请回复\n（由服务器中转）\n\n")));
        r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0][0].toInt(), b);
        QCOMPARE(r[0][1].toString(), QStringLiteral("乙方"));
        QCOMPARE(r[0][2].toInt(), a);
        QCOMPARE(r[0][3].toString(), QStringLiteral("甲方"));
        QCOMPARE(r[0][4].toString(),
                 portal.scalar("SELECT dtime FROM xixi WHERE qyxx_id = ?", {b}).toString());
        QCOMPARE(r[0][5].toString(), QStringLiteral("价格<5>元\r\n请回复（由服务器中转）"));
        Forms::unload("frmPeer");

        // Loaded again: the portal still has it, but it is neither shown nor stored again.
        w = loadWindow();
        QVERIFY(w);
        w->Timer3->setInterval(50);
        QTRY_VERIFY(w->isVisible()); // the fetch succeeded
        QVERIFY(w->txtReceive.at(0)->toPlainText().isEmpty());
        QCOMPARE(rows().size(), 1);
    }

    void failedRelayIsShownAndRecordedAsNotDelivered() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        const int a = int(portal.addMember("33001", "pa", "甲方"));
        const int b = int(portal.addMember("33002", "pb", "乙方"));
        QVERIFY(clientLogin("33001", "pa"));
        frmPeer *w = loadWindow();
        QVERIFY(w);
        PartnerWindows::showMessageWindow(b);
        QTRY_COMPARE(w->TcpPeer->peer(0).qiye, QStringLiteral("乙方"));
        // The partner left the portal after the look-up: the portal refuses the relay.
        QVERIFY(portal.exec("DELETE FROM qyxx WHERE id = ?", {b}));
        w->txtSend->setPlainText(QStringLiteral("未送达"));
        w->Command1->click();
        QCOMPARE(portal.requestsTo("_vti_product/_vti_insert_xixi.asp").size(), 1);
        QCOMPARE(portal.countRows("xixi"), 0);
        const QString box = w->txtReceive.at(0)->toPlainText();
        QVERIFY(box.endsWith(QStringLiteral("\n未送达\n（发送失败）\n\n")));
        QVERIFY(!box.contains(MessageGateway::RelayMark));
        const auto r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0][0].toInt(), b);
        QCOMPARE(r[0][1].toString(), QStringLiteral("乙方"));
        QCOMPARE(r[0][2].toInt(), a);
        QCOMPARE(r[0][5].toString(), QStringLiteral("未送达（发送失败）"));
        QCOMPARE(w->txtSend->toPlainText(), QStringLiteral("未送达")); // kept for another try
    }

    void acceptedPeerIsCalledBackOnThePeerPort() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        frmPeer *w = loadWindow();
        QVERIFY(w);
        RawListener atB;
        {
            QTcpSocket peer;
            QVERIFY(connectRaw(peer, AddressB, AddressA));
            QVERIFY(peer.localPort() != PeerPort);
            QVERIFY(sendRaw(peer, "5@P,LINK"));
            QTRY_VERIFY(comboIndexOfKey(w->ImageCombo1, "2 ID") >= 0);
            peer.disconnectFromHost();
            QTRY_COMPARE(w->TcpPeer->state(2), int(PeerProtocol::Closed));
        }
        QVERIFY2(atB.listen(AddressB), qPrintable("127.0.0.3: " + atB.error()));
        w->ImageCombo1->setCurrentIndex(comboIndexOfKey(w->ImageCombo1, "2 ID"));
        w->txtSend->setPlainText(QStringLiteral("回拨"));
        w->Command1->click();
        QTRY_VERIFY(atB.everConnected());
        QCOMPARE(w->frontBox(), 2);
        QTRY_VERIFY(!w->Timer1->isActive());
    }

    // The partner is logged in (online at 127.0.0.3) but its message window
    // is not open: nobody answers there. Neither the relay timer's show, nor
    // a later activation, nor a send closes the window; the text is relayed.
    void unreachablePartnerGetsTheTextByRelay() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        portal.addMember("34001", "pa", "甲方");
        const int b = int(portal.addMember("34002", "pb", "乙方"));
        QVERIFY(loginFrom(portal, AddressB, "34002", "pb"));
        QVERIFY(clientLogin("34001", "pa"));
        QPointer<frmPeer> w = loadWindow();
        QVERIFY(w);
        w->setPartner(b);
        w->Timer3->setInterval(50); // the fetch after login shows the window
        QTRY_VERIFY(w->isVisible());
        QTRY_COMPARE(portal.requestsTo("_vti_login/_vti_detail_field_s.asp").size(), 1);
        QCOMPARE(w->TcpPeer->peer(0).ipurl, QStringLiteral("127.0.0.3"));
        QTRY_VERIFY(!w || !w->Timer1->isActive());
        QVERIFY(w);
        QCOMPARE(w->TcpPeer->state(PeerProtocol::Target), int(PeerProtocol::Closed));
        reactivate();
        QTRY_COMPARE(portal.requestsTo("_vti_login/_vti_detail_field_s.asp").size(), 2);
        QTRY_VERIFY(!w || !w->Timer1->isActive());
        QVERIFY(w);
        w->txtSend->setPlainText(QStringLiteral("请回电"));
        w->Command1->click();
        QCOMPARE(portal.countRows("xixi", "qyxx_id = ?", {b}), 1);
        QVERIFY(w->txtReceive.at(0)->toPlainText().endsWith(
            QStringLiteral("\n请回电\n（由服务器中转）\n\n")));
        // The call after the send finds nobody either.
        QTRY_VERIFY(!w || !w->Timer1->isActive());
        QVERIFY(w);
        QCOMPARE(rows().size(), 1);
        QVERIFY(w->isVisible());
        QVERIFY(MsgBox::log().isEmpty());
        QVERIFY(!w->TcpPeer->peer(0).online);
    }

    // Characters GBK has no code for would reach the partner as "?": the box
    // names them, and nothing goes out, directly or through the portal, nor
    // is stored; the text stays in the send box.
    void unencodableCharactersAreNotSent_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        QTest::newRow("emoji") << QStringLiteral("好的😀") << QStringLiteral("😀");
        QTest::newRow("extension B") << QStringLiteral("𠀀字") << QStringLiteral("𠀀");
        QTest::newRow("capital sharp s") << QStringLiteral("STRAẞE") << QStringLiteral("ẞ");
        QTest::newRow("several, each once")
            << QStringLiteral("ß价格😀ß，😀\n第二行") << QStringLiteral("ß 😀");
    }
    void unencodableCharactersAreNotSent() {
        QFETCH(QString, text);
        QFETCH(QString, named);
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        portal.addMember("35001", "pa", "甲方");
        const int b = int(portal.addMember("35002", "pb", "乙方"));
        QVERIFY(clientLogin("35001", "pa"));
        frmPeer *w = loadWindow();
        QVERIFY(w);
        PartnerWindows::showMessageWindow(b); // offline: sends go through the portal
        QTRY_COMPARE(w->TcpPeer->peer(0).qiye, QStringLiteral("乙方"));
        QTcpSocket peer; // and one connected peer: sends go directly
        QVERIFY(connectRaw(peer, AddressB, AddressA));
        QVERIFY(sendRaw(peer, QStringLiteral("6@丙方,LINK")));
        QTRY_VERIFY(comboIndexOfKey(w->ImageCombo1, "2 ID") >= 0);
        QByteArray heard;
        connect(&peer, &QTcpSocket::readyRead, this, [&] { heard += peer.readAll(); });
        const QString expected = QStringLiteral("消息中有以下字符不能发送：%1\n请删除后再发送。");
        for (const char *key : {"0 ID", "2 ID"}) {
            w->ImageCombo1->setCurrentIndex(comboIndexOfKey(w->ImageCombo1, key));
            w->txtSend->setPlainText(text);
            ModalBoxes boxes; // a real box, confirmed by a timer
            w->Command1->click();
            QCOMPARE(boxes.seen(), QStringList{expected.arg(named)});
            QCOMPARE(w->txtSend->toPlainText(), text);
        }
        QTest::qWait(200);
        QVERIFY(heard.isEmpty());
        QVERIFY(portal.requestsTo("_vti_product/_vti_insert_xixi.asp").isEmpty());
        QVERIFY(rows().isEmpty());
        QVERIFY(w->txtReceive.at(0)->toPlainText().isEmpty());
        QVERIFY(w->txtReceive.at(2)->toPlainText().isEmpty());
    }

    // What GBK carries goes out as typed, directly and through the portal:
    // Chinese, quotes, "<" and "&", and a long text.
    void sendableTextsGoOutAsTyped_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("Chinese") << QStringLiteral("您好，报价单已发出。");
        QTest::newRow("quotes") << QStringLiteral("“货号”'A' \"B\" ‘乙’");
        QTest::newRow("markup characters") << QStringLiteral("<b>a & b</b> &amp; 5<6");
        QTest::newRow("long") << QString(8000, QChar(u'长')) + QStringLiteral("完");
    }
    void sendableTextsGoOutAsTyped() {
        QFETCH(QString, text);
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        portal.addMember("36001", "pa", "甲方");
        const int b = int(portal.addMember("36002", "pb", "乙方"));
        QVERIFY(clientLogin("36001", "pa"));
        frmPeer *w = loadWindow();
        QVERIFY(w);
        PartnerWindows::showMessageWindow(b);
        QTRY_COMPARE(w->TcpPeer->peer(0).qiye, QStringLiteral("乙方"));
        QTcpSocket peer;
        QVERIFY(connectRaw(peer, AddressB, AddressA));
        QVERIFY(sendRaw(peer, QStringLiteral("6@丙方,LINK")));
        QTRY_VERIFY(comboIndexOfKey(w->ImageCombo1, "2 ID") >= 0);
        QByteArray heard;
        connect(&peer, &QTcpSocket::readyRead, this, [&] { heard += peer.readAll(); });
        const QString me = QString::number(session().OwnFirmId) + QStringLiteral("@甲方,");

        w->ImageCombo1->setCurrentIndex(comboIndexOfKey(w->ImageCombo1, "2 ID"));
        w->txtSend->setPlainText(text);
        w->Command1->click();
        QTRY_COMPARE(Gbk::decode(heard), me + text);
        w->ImageCombo1->setCurrentIndex(comboIndexOfKey(w->ImageCombo1, "0 ID"));
        w->txtSend->setPlainText(text);
        w->Command1->click();
        QCOMPARE(portal.scalar("SELECT content FROM xixi WHERE qyxx_id = ?", {b}).toString(),
                 QString(text)
                     .replace(u'<', QStringLiteral("&lt;"))
                     .replace(u'>', QStringLiteral("&gt;")));
        const auto r = rows();
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[0][5].toString(), text);
        QCOMPARE(r[1][5].toString(), text + MessageGateway::RelayMark);
        QVERIFY(MsgBox::log().isEmpty());
    }

    // Opened from the menu, the window has nobody to send to: the send key
    // says so and neither relays (to member 0) nor stores a nameless row.
    void sendWithoutAPartnerSaysSo() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        portal.addMember("37001", "pa", "甲方");
        QVERIFY(clientLogin("37001", "pa"));
        QVERIFY(loadWindow());
        auto *w = qobject_cast<frmPeer *>(Forms::show("frmPeer")); // what "接收消息" does
        QVERIFY(w);
        QCOMPARE(w->ImageCombo1->count(), 0);
        w->txtSend->setPlainText(QStringLiteral("发给谁？"));
        w->Command1->click();
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text,
                 QStringLiteral("没有选择接收消息的会员，消息未发送。"));
        QVERIFY(portal.requestsTo("_vti_product/_vti_insert_xixi.asp").isEmpty());
        QVERIFY(rows().isEmpty());
        QVERIFY(w->txtReceive.at(0)->toPlainText().isEmpty());
        QCOMPARE(w->txtSend->toPlainText(), QStringLiteral("发给谁？"));
        QVERIFY(!w->Timer1->isActive()); // nobody is called either
    }

    // Messages relayed while the member's session had ended are fetched by
    // the next login, without closing the window.
    void aNewLoginFetchesWhatWaits() {
        PortalEmulator::Options options;
        options.sessionIdleSeconds = 1;
        EmulatorFixture portal(options);
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        const int a = int(portal.addMember("38001", "pa", "甲方"));
        const int b = int(portal.addMember("38002", "pb", "乙方"));
        QVERIFY(clientLogin("38001", "pa"));
        session().logIn(Session::PortalLogin, false);
        frmPeer *w = loadWindow();
        QVERIFY(w);
        w->Timer3->setInterval(50);
        QTRY_VERIFY(w->isVisible()); // the fetch after login: nothing waits
        QVERIFY(!w->Timer3->isActive());
        QVERIFY(w->txtReceive.at(0)->toPlainText().isEmpty());
        w->hide();

        QTest::qWait(1500); // the session ends
        QVERIFY(portal.login("38002", "pb") == b);
        const auto sent = portal.get(QStringLiteral("_vti_product/_vti_insert_xixi.asp?") +
                                     EmulatorFixture::query({{"stable", "xixi"},
                                                             {"structn", "7"},
                                                             {"QYXX_ID", QString::number(a)},
                                                             {"QYXX", "甲方"},
                                                             {"USER_ID", QString::number(b)},
                                                             {"USERNAME", "乙方"},
                                                             {"CONTENT", "您不在时发的"}}));
        QCOMPARE(sent.status, 200);
        QCOMPARE(portal.countRows("xixi", "qyxx_id = ?", {a}), 1);

        QVERIFY(clientLogin("38001", "pa")); // the login window's work
        session().logIn(Session::PortalLogin, false);
        QTRY_VERIFY(w->isVisible());
        QTRY_VERIFY(w->txtReceive.at(0)->toPlainText().contains(QStringLiteral("您不在时发的")));
        QVERIFY(w->txtReceive.at(0)->toPlainText().startsWith(QStringLiteral("接收：乙方\n")));
        const auto r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0][2].toInt(), b);
        QCOMPARE(r[0][5].toString(), QStringLiteral("您不在时发的") + MessageGateway::RelayMark);
        QVERIFY(!w->Timer3->isActive());
        // A further login fetches again but shows and stores nothing twice.
        session().logIn(Session::PortalLogin, false);
        QTRY_VERIFY(!w->Timer3->isActive());
        QCOMPARE(rows().size(), 1);
        QCOMPARE(w->txtReceive.at(0)->toPlainText().count(QStringLiteral("您不在时发的")), 1);
    }

    // The disk of DATA.MDB is full: a text that arrives, and one sent, are
    // shown with a line saying they could not be kept.
    void messagesNotKeptAreShownAndSaySo() {
        frmPeer *w = loadWindow();
        QVERIFY(w);
        QTcpSocket peer;
        QVERIFY(connectRaw(peer, AddressB, AddressA));
        QVERIFY(sendRaw(peer, QStringLiteral("9@丁方,LINK")));
        QTRY_VERIFY(comboIndexOfKey(w->ImageCombo1, "2 ID") >= 0);
        DiskFull::set(DiskFull::Files::All);
        QVERIFY(sendRaw(peer, QStringLiteral("9@丁方,磁盘满了")));
        QTRY_VERIFY(w->txtReceive.at(2)->toPlainText().contains(QStringLiteral("磁盘满了")));
        w->ImageCombo1->setCurrentIndex(comboIndexOfKey(w->ImageCombo1, "2 ID"));
        w->txtSend->setPlainText(QStringLiteral("收到"));
        w->Command1->click();
        DiskFull::set(DiskFull::Files::None);
        const QString box = w->txtReceive.at(2)->toPlainText();
        QVERIFY2(box.startsWith(QStringLiteral("发送：丁方\n")), qPrintable(box));
        QVERIFY2(
            box.contains(QStringLiteral("\n收到\n（此消息未能保存到历史记录）\n\n接收：丁方\n")),
            qPrintable(box));
        QVERIFY2(box.endsWith(QStringLiteral("\n磁盘满了\n（此消息未能保存到历史记录）\n\n")),
                 qPrintable(box));
        QVERIFY(rows().isEmpty());
        // With room again, the next one is kept and says nothing more.
        QVERIFY(sendRaw(peer, QStringLiteral("9@丁方,又好了")));
        QTRY_COMPARE(rows().size(), 1);
        QVERIFY(w->txtReceive.at(2)->toPlainText().startsWith(QStringLiteral("接收：丁方\n")));
        QVERIFY(w->txtReceive.at(2)->toPlainText().indexOf(QStringLiteral("未能保存")) >
                w->txtReceive.at(2)->toPlainText().indexOf(QStringLiteral("又好了")));
        QVERIFY(Forms::isLoaded("frmPeer"));
    }
    // A stranger over its share: one note, shown in the box and kept in the
    // history under the sender it named; when its element is taken by
    // another peer (the box cleared), the history window still lists it.
    void aDropNoteOutlivesItsBox() {
        frmPeer *w = loadWindow();
        QVERIFY(w);
        PeerProtocol::Limits limits;
        limits.runGapMs = 20; // each text is waited for before the next
        w->TcpPeer->setLimits(limits);
        QSignalSpy arrived(w->TcpPeer, &PeerProtocol::textArrived);
        const int share = limits.connectionTexts;
        int sent = 0;
        {
            QTcpSocket flood;
            QVERIFY(connectRaw(flood, AddressB, AddressA));
            for (int i = 0; i < share + 5; ++i) {
                QVERIFY(sendRaw(flood, QStringLiteral("66@灌水,第%1条").arg(i)));
                ++sent;
                QTRY_COMPARE(arrived.size() + w->TcpPeer->droppedTexts(), sent);
            }
            flood.disconnectFromHost();
            QTRY_COMPARE(w->TcpPeer->state(2), int(PeerProtocol::Closed));
        }
        const QString note = QStringLiteral("灌水的消息过多，已忽略");
        QCOMPARE(w->txtReceive.at(2)->toPlainText().count(note), 1);
        // Peers that say a word and leave until element 2 is taken again.
        for (int i = 0; i < PeerProtocol::MaxAcceptedElements; ++i) {
            QTcpSocket peer;
            QVERIFY(connectRaw(peer, AddressC, AddressA));
            QVERIFY(sendRaw(peer, QStringLiteral("%1@过客,LINK").arg(100 + i)));
            peer.disconnectFromHost();
            ++sent;
            QTRY_COMPARE(arrived.size() + w->TcpPeer->droppedTexts(), sent);
            QTRY_COMPARE(w->TcpPeer->state(arrived.last().at(0).toInt()),
                         int(PeerProtocol::Closed));
        }
        QCOMPARE(arrived.last().at(0).toInt(), 2);
        QVERIFY(!w->txtReceive.at(2)->toPlainText().contains(note));
        const auto notes = xixiRows(program_->databasePath(), "content LIKE '%消息过多%'");
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0][0].toInt(), 12);
        QCOMPARE(notes[0][2].toInt(), 66);
        QCOMPARE(notes[0][3].toString(), QStringLiteral("灌水"));
        QCOMPARE(notes[0][5].toString(), note);
        // 历史消息 lists it under the sender.
        Forms::show("frmXIXI");
        auto *history = Forms::get<frmXIXI>("frmXIXI");
        QVERIFY(history);
        const auto contact =
            history->ListView1->findItems(QStringLiteral("灌水"), Qt::MatchExactly);
        QCOMPARE(contact.size(), 1);
        history->ListView1->scrollToItem(contact.first());
        QTest::mouseClick(history->ListView1->viewport(), Qt::LeftButton, {},
                          history->ListView1->visualItemRect(contact.first()).center());
        QStringList listed;
        for (int i = 0; i < history->ListView2->topLevelItemCount(); ++i)
            listed << history->ListView2->topLevelItem(i)->text(2);
        QCOMPARE(listed.count(note), 1);
        QCOMPARE(listed.size(), share + 1);
    }

    // A member the portal gave the address of (the partner, logged in from
    // 127.0.0.3) writes while four other addresses flood the window with
    // short texts from more connections than it keeps open: every one of
    // its texts is shown and stored.
    void aMemberIsHeardThroughAFlood() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        portal.addMember("39001", "pa", "甲方");
        const int b = int(portal.addMember("39002", "pb", "乙方"));
        QVERIFY(loginFrom(portal, AddressB, "39002", "pb"));
        QVERIFY(clientLogin("39001", "pa"));
        frmPeer *w = loadWindow();
        QVERIFY(w);
        w->Timer3->stop(); // its fetch would bring the window forward meanwhile
        PartnerWindows::showMessageWindow(b);
        QTRY_COMPARE(w->TcpPeer->peer(0).ipurl, QStringLiteral("127.0.0.3"));
        PeerProtocol::Limits limits;
        limits.runGapMs = 20; // each text is waited for before the next
        w->TcpPeer->setLimits(limits);
        QSignalSpy arrived(w->TcpPeer, &PeerProtocol::textArrived);
        int sent = 0;
        const auto settled = [&] { return arrived.size() + w->TcpPeer->droppedTexts() == sent; };
        QTcpSocket member;
        QVERIFY(connectRaw(member, AddressB, AddressA));
        QVERIFY(sendRaw(member, QString::number(b) + QStringLiteral("@乙方,LINK")));
        ++sent;
        QTRY_VERIFY(settled());
        const int memberK = arrived.last().at(0).toInt();
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        QStringList written;
        for (int c = 0; c < PeerProtocol::MaxOpenPeers + 8; ++c) {
            flood.push_back(std::make_unique<QTcpSocket>());
            const QHostAddress from(QStringLiteral("127.0.0.%1").arg(5 + c % 4));
            QVERIFY(connectRaw(*flood.back(), from, AddressA));
            for (int t = 0; t < 2; ++t) {
                QVERIFY(sendRaw(*flood.back(),
                                QStringLiteral("%1@灌水%2,短%3").arg(9000 + c).arg(c % 4).arg(t)));
                ++sent;
                QTRY_VERIFY(settled());
            }
            if (c % 6 == 5) {
                written << QStringLiteral("报价单第%1份").arg(written.size() + 1);
                QVERIFY(sendRaw(member,
                                QString::number(b) + QStringLiteral("@乙方,") + written.last()));
                ++sent;
                QTRY_VERIFY(settled());
            }
        }
        QCOMPARE(written.size(), 12);
        QVERIFY(w->TcpPeer->droppedTexts() > 0); // the strangers went beyond their share
        QCOMPARE(member.state(), QAbstractSocket::ConnectedState);
        const auto stored =
            xixiRows(program_->databasePath(), QStringLiteral("USER_ID = %1").arg(b));
        QStringList contents;
        for (const auto &row : stored)
            contents << row[5].toString();
        QCOMPARE(contents, written);
        const QString box = w->txtReceive.at(memberK)->toPlainText();
        for (const QString &text : std::as_const(written))
            QVERIFY2(box.contains(text), qPrintable(text));
    }
};

QTEST_MAIN(TestFrmPeer)
#include "tst_frmpeer.moc"
