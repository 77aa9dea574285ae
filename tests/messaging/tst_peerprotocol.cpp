// The connection engine without a window: two engines on one machine, each
// with its own peer table and identity, as two copies of the program.
#include "gateways/peerprotocol.h"
#include "messagingtest.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

using namespace MessagingTest;

class TestPeerProtocol : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<PeerText>(); }

    void twoEnginesTalkAndCloseWithUnlink() {
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        PeerProtocol b(PeerEndpoint{AddressB, PeerPort});
        a.setIdentity([] { return PeerProtocol::Identity{12, QStringLiteral("甲")}; });
        b.setIdentity([] { return PeerProtocol::Identity{57, QStringLiteral("乙")}; });
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QVERIFY2(b.listen(), qPrintable(b.listenError()));
        QCOMPARE(a.peerCount(), 2);
        QCOMPARE(a.state(PeerProtocol::Listener), int(PeerProtocol::Listening));

        QSignalSpy acceptedA(&a, &PeerProtocol::accepted);
        QSignalSpy arrivedA(&a, &PeerProtocol::textArrived);
        QSignalSpy arrivedB(&b, &PeerProtocol::textArrived);
        QSignalSpy errorsA(&a, &PeerProtocol::socketError);
        QSignalSpy errorsB(&b, &PeerProtocol::socketError);
        QVERIFY(!b.sendText(PeerProtocol::Target, "not yet")); // nothing connected
        b.connectElement(PeerProtocol::Target, AddressA.toString(), PeerPort);
        QTRY_COMPARE(b.state(PeerProtocol::Target), int(PeerProtocol::Connected));
        QTRY_COMPARE(acceptedA.size(), 1);
        QCOMPARE(acceptedA.first().first().toInt(), 2); // accepted peers start at 2
        QCOMPARE(a.elementCount(), 3);
        // B's outgoing connection starts from B's own address.
        QCOMPARE(a.peer(2).ipurl, QStringLiteral("127.0.0.3"));
        QCOMPARE(a.peer(2).port, int(PeerPort));

        QVERIFY(b.sendText(PeerProtocol::Target, QStringLiteral("你好")));
        QTRY_COMPARE(arrivedA.size(), 1);
        QCOMPARE(arrivedA.first().at(0).toInt(), 2);
        const auto text = arrivedA.first().at(1).value<PeerText>();
        QCOMPARE(text.senderId, 57);
        QCOMPARE(text.senderName, QStringLiteral("乙"));
        QCOMPARE(text.content, QStringLiteral("你好"));
        QCOMPARE(a.peer(2).id, 57);
        QCOMPARE(a.peer(2).qiye, QStringLiteral("乙"));

        QVERIFY(a.sendText(2, QStringLiteral("收到")));
        QTRY_COMPARE(arrivedB.size(), 1);
        QCOMPARE(arrivedB.first().at(0).toInt(), 0);
        QCOMPARE(b.peer(0).id, 12);
        QCOMPARE(b.peer(0).qiye, QStringLiteral("甲"));

        // Closing A says UNLINK on its connected element; B closes that element.
        a.closeAll();
        QTRY_COMPARE(arrivedB.size(), 2);
        QCOMPARE(arrivedB.last().at(1).value<PeerText>().content, QStringLiteral("UNLINK"));
        QTRY_COMPARE(b.state(PeerProtocol::Target), int(PeerProtocol::Closed));
        QVERIFY(!b.peer(0).online);
        QCOMPARE(a.state(PeerProtocol::Listener), int(PeerProtocol::Closed));
        QVERIFY(errorsA.isEmpty());
        QVERIFY(errorsB.isEmpty());
    }

    void listenerIsNeverAPeerSlot() {
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        a.connectElement(PeerProtocol::Listener, AddressB.toString(), PeerPort);
        QCOMPARE(a.state(PeerProtocol::Listener), int(PeerProtocol::Listening));
        a.connectElement(PeerProtocol::Target, QString(), PeerPort); // nobody to call
        QCOMPARE(a.state(PeerProtocol::Target), int(PeerProtocol::Closed));
        // A second engine cannot take the same address and port, and says why.
        PeerProtocol b(PeerEndpoint{AddressA, PeerPort});
        QVERIFY(!b.listen());
        QVERIFY(b.listenError().startsWith(QStringLiteral("127.0.0.2:%1").arg(PeerPort)));
    }

    // A peer streaming megabytes: one text is taken from the run, its first
    // MaxTextBytes, marked cut; the rest is dropped; a second peer is heard
    // meanwhile, and the first one after a pause. The run lasts while the
    // megabytes stream, however slow the machine.
    void aFloodIsCutAtTheBound() {
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        PeerProtocol::Limits longRuns;
        longRuns.runGapMs = 600000;
        a.setLimits(longRuns);
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QSignalSpy arrived(&a, &PeerProtocol::textArrived);
        QTcpSocket flood;
        QVERIFY(connectRaw(flood, AddressB, AddressA));
        const QByteArray head("9@F,");
        const QByteArray chunk(1024 * 1024, 'x');
        QVERIFY(flood.write(head) == head.size());
        for (int i = 0; i < 8; ++i)
            QVERIFY(flood.write(chunk) == chunk.size());
        QTRY_COMPARE_WITH_TIMEOUT(flood.bytesToWrite(), qint64(0), 30000);

        QTcpSocket other;
        QVERIFY(connectRaw(other, AddressC, AddressA));
        QVERIFY(sendRaw(other, QStringLiteral("10@G,在吗")));
        other.disconnectFromHost(); // the close ends the text
        QTRY_VERIFY([&] {
            for (const auto &args : arrived)
                if (args.at(1).value<PeerText>().content == u"在吗") return true;
            return false;
        }());
        QTRY_VERIFY_WITH_TIMEOUT(drained(&a, 2), 30000);
        a.setLimits(PeerProtocol::Limits{});
        QTest::qWait(int(PeerProtocol::TextRunGapMs) + 300);

        qint64 taken = 0;
        int cut = 0;
        int texts = 0;
        for (const auto &args : arrived) {
            if (args.at(0).toInt() != 2) continue;
            const PeerText text = args.at(1).value<PeerText>();
            taken += text.content.size();
            ++texts;
            if (text.truncated) ++cut;
        }
        QCOMPARE(texts, 1);
        QCOMPARE(taken, PeerProtocol::MaxTextBytes - head.size());
        QCOMPARE(cut, 1);
        QVERIFY(arrived.last().at(1).value<PeerText>().content == u"在吗");

        arrived.clear();
        QVERIFY(sendRaw(flood, QStringLiteral("9@F,停了")));
        QTRY_COMPARE(arrived.size(), 1);
        QCOMPARE(arrived.first().at(0).toInt(), 2);
        QCOMPARE(arrived.first().at(1).value<PeerText>().content, QStringLiteral("停了"));
        QVERIFY(!arrived.first().at(1).value<PeerText>().truncated);
    }

    // Silent connections holding every place: a real peer that comes next is
    // taken at once (the silent one waiting longest gives way) and heard, and
    // twice in a row. Bounded: MaxOpenPeers + 2 loopback connections.
    void silentConnectionsDoNotShutPeersOut() {
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QSignalSpy accepted(&a, &PeerProtocol::accepted);
        QSignalSpy arrived(&a, &PeerProtocol::textArrived);
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < PeerProtocol::MaxOpenPeers; ++i) {
            silent.push_back(std::make_unique<QTcpSocket>());
            QVERIFY(connectRaw(*silent.back(), AddressB, AddressA));
            QTRY_COMPARE(accepted.size(), i + 1);
        }
        const int firstSilent = accepted.first().at(0).toInt();
        for (int round = 0; round < 2; ++round) {
            QTcpSocket real;
            QVERIFY(connectRaw(real, AddressC, AddressA));
            QVERIFY(sendRaw(real, QStringLiteral("33@真的,第%1条").arg(round + 1)));
            QTRY_COMPARE(arrived.size(), round + 1);
            const int k = arrived.last().at(0).toInt();
            QCOMPARE(arrived.last().at(1).value<PeerText>().content,
                     QStringLiteral("第%1条").arg(round + 1));
            QCOMPARE(a.peer(k).ipurl, QStringLiteral("127.0.0.4"));
            if (round == 0) {
                // The oldest silent connection made room, on its element.
                QCOMPARE(k, firstSilent);
                QTRY_COMPARE(silent.front()->state(), QAbstractSocket::UnconnectedState);
            }
            real.disconnectFromHost();
            QTRY_COMPARE(a.state(k), int(PeerProtocol::Closed));
        }
        QCOMPARE(a.state(PeerProtocol::Listener), int(PeerProtocol::Listening));
    }

    // A connection that says nothing is closed after SilentTimeoutMs; one
    // that said LINK stays, however quiet it is afterwards.
    void aSilentConnectionIsClosedAfterAWhile() {
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QSignalSpy accepted(&a, &PeerProtocol::accepted);
        QSignalSpy gone(&a, &PeerProtocol::disconnected);
        QTcpSocket talker, mute;
        QVERIFY(connectRaw(talker, AddressB, AddressA));
        QVERIFY(sendRaw(talker, QStringLiteral("5@乙,LINK")));
        QTRY_COMPARE(accepted.size(), 1);
        QVERIFY(connectRaw(mute, AddressC, AddressA));
        QTRY_COMPARE(accepted.size(), 2);
        const int muteK = accepted.last().at(0).toInt();
        QElapsedTimer waited;
        waited.start();
        QTRY_VERIFY_WITH_TIMEOUT(mute.state() == QAbstractSocket::UnconnectedState,
                                 PeerProtocol::SilentTimeoutMs + 10000);
        // Not before its time (a lower bound only: the machine may be slow).
        QVERIFY(waited.elapsed() >= PeerProtocol::SilentTimeoutMs - 1500);
        QCOMPARE(gone.size(), 1);
        QCOMPARE(gone.first().at(0).toInt(), muteK);
        QCOMPARE(a.state(muteK), int(PeerProtocol::Closed));
        QCOMPARE(talker.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(a.state(accepted.first().at(0).toInt()), int(PeerProtocol::Connected));
    }

    // Every place taken by peers that said LINK: a new connection makes the
    // one quiet longest give way, not one that has just spoken.
    void theConnectionQuietLongestGivesWay() {
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QSignalSpy arrived(&a, &PeerProtocol::textArrived);
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        std::vector<int> element;
        for (int i = 0; i < PeerProtocol::MaxOpenPeers; ++i) {
            peers.push_back(std::make_unique<QTcpSocket>());
            QVERIFY(connectRaw(*peers.back(), AddressB, AddressA));
            QVERIFY(sendRaw(*peers.back(), QStringLiteral("%1@P%1,LINK").arg(i)));
            QTRY_COMPARE(arrived.size(), i + 1);
            element.push_back(arrived.last().at(0).toInt());
        }
        // Peer 0 speaks again: peer 1 is now the one quiet longest.
        QVERIFY(sendRaw(*peers[0], QStringLiteral("0@P0,还在")));
        QTRY_COMPARE(arrived.size(), PeerProtocol::MaxOpenPeers + 1);
        QTcpSocket late;
        QVERIFY(connectRaw(late, AddressC, AddressA));
        QTRY_COMPARE(peers[1]->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(sendRaw(late, QStringLiteral("99@晚到,你好")));
        QTRY_COMPARE(arrived.size(), PeerProtocol::MaxOpenPeers + 2);
        const int lateK = arrived.last().at(0).toInt();
        QCOMPARE(a.peer(lateK).qiye, QStringLiteral("晚到"));
        // The peer that gave way keeps its entry (the window keeps its box).
        QVERIFY(!element.empty() && lateK != element[1]);
        QCOMPARE(a.state(element[1]), int(PeerProtocol::Closed));
        QCOMPARE(a.peer(element[1]).qiye, QStringLiteral("P1"));
        QCOMPARE(peers[0]->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(a.state(element[0]), int(PeerProtocol::Connected));
        for (size_t i = 2; i < peers.size(); ++i)
            QCOMPARE(peers[i]->state(), QAbstractSocket::ConnectedState);
    }

    // Every place taken, all but one by one address whose peers all spoke
    // after the peer on the last one: a new connection makes one of that
    // address's connections give way (its quiet longest), not the only
    // connection of the peer quiet longest.
    void theAddressHoldingMostPlacesGivesWay() {
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QSignalSpy arrived(&a, &PeerProtocol::textArrived);
        QTcpSocket quiet;
        QVERIFY(connectRaw(quiet, AddressC, AddressA));
        QVERIFY(sendRaw(quiet, QStringLiteral("7@安静,LINK")));
        QTRY_COMPARE(arrived.size(), 1);
        const int quietK = arrived.last().at(0).toInt();
        std::vector<std::unique_ptr<QTcpSocket>> crowd;
        for (int i = 1; i < PeerProtocol::MaxOpenPeers; ++i) {
            crowd.push_back(std::make_unique<QTcpSocket>());
            QVERIFY(connectRaw(*crowd.back(), AddressB, AddressA));
            QVERIFY(sendRaw(*crowd.back(), QStringLiteral("%1@P%1,LINK").arg(i)));
            QTRY_COMPARE(arrived.size(), i + 1);
        }
        QTcpSocket late;
        QVERIFY(connectRaw(late, QHostAddress(QStringLiteral("127.0.0.5")), AddressA));
        QTRY_COMPARE(crowd.front()->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(quiet.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(a.state(quietK), int(PeerProtocol::Connected));
        QVERIFY(sendRaw(quiet, QStringLiteral("7@安静,还在")));
        QTRY_COMPARE(arrived.last().at(1).value<PeerText>().content, QStringLiteral("还在"));
        for (size_t i = 1; i < crowd.size(); ++i)
            QCOMPARE(crowd[i]->state(), QAbstractSocket::ConnectedState);
    }

    // One message in pieces: whatever arrives with less than the run gap
    // between is one text, with its sender, a character split between two
    // pieces included; a LINK of its own just before stays apart. The run
    // gap is long and the peer's close ends the text, so a slow machine
    // cannot cut it in two.
    void aMessageInPiecesIsOneText_data() {
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<bool>("linkFirst");
        QTest::newRow("3 pieces") << 100 << false;
        QTest::newRow("odd pieces, split characters") << 7 << false;
        QTest::newRow("LINK, then pieces") << 100 << true;
    }
    void aMessageInPiecesIsOneText() {
        QFETCH(int, pieceBytes);
        QFETCH(bool, linkFirst);
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        PeerProtocol::Limits longRuns;
        longRuns.runGapMs = 600000;
        a.setLimits(longRuns);
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QSignalSpy arrived(&a, &PeerProtocol::textArrived);
        QTcpSocket peer;
        QVERIFY(connectRaw(peer, AddressB, AddressA));
        if (linkFirst) {
            QVERIFY(sendRaw(peer, QStringLiteral("41@分段,LINK")));
            QTRY_COMPARE(arrived.size(), 1);
        }
        QString content;
        for (int i = 0; i < 40; ++i)
            content += QStringLiteral("第%1句，价格<5>&c。").arg(i);
        const QByteArray bytes = Gbk::encode(QStringLiteral("41@分段,") + content);
        QVERIFY(bytes.size() > 3 * pieceBytes);
        for (qsizetype at = 0; at < bytes.size(); at += pieceBytes) {
            const QByteArray piece = bytes.mid(at, pieceBytes);
            QVERIFY(peer.write(piece) == piece.size());
            QVERIFY(peer.waitForBytesWritten(5000) || peer.bytesToWrite() == 0);
            // Each piece is read on its own before the next is sent.
            QTRY_VERIFY(drained(&a, 2));
        }
        QCOMPARE(arrived.size(), linkFirst ? 1 : 0); // the message is still coming
        peer.disconnectFromHost();
        QTRY_COMPARE(a.state(2), int(PeerProtocol::Closed));
        QCOMPARE(arrived.size(), linkFirst ? 2 : 1);
        if (linkFirst)
            QCOMPARE(arrived.first().at(1).value<PeerText>().content, QStringLiteral("LINK"));
        const PeerText text = arrived.last().at(1).value<PeerText>();
        QCOMPARE(text.senderId, 41);
        QCOMPARE(text.senderName, QStringLiteral("分段"));
        QCOMPARE(text.content, content);
        QVERIFY(!text.truncated);
    }

    // A message whose peer closes the connection right after it is taken at
    // once, not lost.
    void aMessageEndedByTheCloseIsTaken() {
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QSignalSpy arrived(&a, &PeerProtocol::textArrived);
        QSignalSpy gone(&a, &PeerProtocol::disconnected);
        QTcpSocket peer;
        QVERIFY(connectRaw(peer, AddressB, AddressA));
        QVERIFY(sendRaw(peer, QStringLiteral("8@走,再见")));
        peer.disconnectFromHost();
        QTRY_COMPARE(gone.size(), 1);
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.first().at(1).value<PeerText>().content, QStringLiteral("再见"));
    }

    // Peers that each say a word and leave: the elements stop growing at the
    // bound, a closed one is taken again with a fresh entry, and every peer is
    // heard.
    void elementsStopGrowingAtTheBound() {
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        // All from one address, far more texts than it may send in a minute:
        // what is checked here is the elements, not the shares.
        PeerProtocol::Limits unbounded;
        unbounded.addressTexts = unbounded.totalTexts = 1000;
        a.setLimits(unbounded);
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QSignalSpy arrived(&a, &PeerProtocol::textArrived);
        const int rounds = PeerProtocol::MaxAcceptedElements + 3;
        for (int i = 0; i < rounds; ++i) {
            QTcpSocket peer;
            QVERIFY(connectRaw(peer, AddressB, AddressA));
            QVERIFY(sendRaw(peer, QStringLiteral("%1@P%1,hi").arg(i)));
            peer.disconnectFromHost(); // the close ends the text
            QTRY_COMPARE(arrived.size(), i + 1);
            const int k = arrived.last().at(0).toInt();
            QCOMPARE(a.peer(k).id, i);
            QTRY_COMPARE(a.state(k), int(PeerProtocol::Closed));
        }
        QCOMPARE(a.elementCount(), PeerProtocol::FirstAccepted + PeerProtocol::MaxAcceptedElements);
        QCOMPARE(arrived.last().at(0).toInt(), PeerProtocol::FirstAccepted + 2);
        QCOMPARE(a.peer(PeerProtocol::FirstAccepted + 2).qiye,
                 QStringLiteral("P%1").arg(rounds - 1));
    }
    // What one caller may deliver in a period: beyond its share, by count or
    // by bytes, per connection, per address or overall (where a lone address
    // gets half, the rest kept for others), its texts are dropped with one
    // note; another connection or address still gets its own share. Texts
    // are sent one at a time, each after the engine has taken or dropped the
    // one before.
    void aCallerGetsItsShareAndNoMore_data() {
        QTest::addColumn<QString>("bound");
        QTest::addColumn<int>("connections");
        QTest::addColumn<int>("textsEach");
        QTest::addColumn<int>("delivered");
        QTest::addColumn<bool>("othersHeard");
        QTest::newRow("texts per connection") << "connectionTexts" << 1 << 6 << 3 << true;
        QTest::newRow("bytes per connection") << "connectionBytes" << 1 << 6 << 3 << true;
        QTest::newRow("texts per address") << "addressTexts" << 3 << 3 << 3 << true;
        QTest::newRow("bytes per address") << "addressBytes" << 3 << 3 << 3 << true;
        QTest::newRow("texts overall") << "totalTexts" << 3 << 3 << 3 << true;
        QTest::newRow("bytes overall") << "totalBytes" << 3 << 3 << 3 << true;
    }
    void aCallerGetsItsShareAndNoMore() {
        QFETCH(QString, bound);
        QFETCH(int, connections);
        QFETCH(int, textsEach);
        QFETCH(int, delivered);
        QFETCH(bool, othersHeard);
        const QString text = QStringLiteral("5@洪水,%1").arg(QString(200, u'涝'));
        const qint64 size = Gbk::encode(text).size();
        // Three texts fit the bound under test (half the overall one); every
        // other bound is far off.
        PeerProtocol::Limits limits;
        limits.runGapMs = 20; // the engine is waited for: no text runs into the next
        limits.connectionTexts = limits.addressTexts = limits.totalTexts = 1000;
        limits.connectionBytes = limits.addressBytes = limits.totalBytes = 1000 * size;
        const QHash<QString, std::function<void()>> setBound{
            {"connectionTexts", [&] { limits.connectionTexts = 3; }},
            {"connectionBytes", [&] { limits.connectionBytes = 3 * size; }},
            {"addressTexts", [&] { limits.addressTexts = 3; }},
            {"addressBytes", [&] { limits.addressBytes = 3 * size; }},
            {"totalTexts", [&] { limits.totalTexts = 6; }},
            {"totalBytes", [&] { limits.totalBytes = 6 * size; }}};
        setBound.value(bound)();
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        a.setLimits(limits);
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QSignalSpy arrived(&a, &PeerProtocol::textArrived);
        QSignalSpy notes(&a, &PeerProtocol::textsDropped);
        int sent = 0;
        const auto send = [&](QTcpSocket &peer, const QString &t) {
            ++sent;
            return sendRaw(peer, t);
        };
        const auto settled = [&] { return arrived.size() + a.droppedTexts() == sent; };
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        for (int c = 0; c < connections; ++c) {
            flood.push_back(std::make_unique<QTcpSocket>());
            QVERIFY(connectRaw(*flood.back(), AddressB, AddressA));
            for (int i = 0; i < textsEach; ++i) {
                QVERIFY(send(*flood.back(), text));
                QTRY_VERIFY(settled());
            }
        }
        QCOMPARE(arrived.size(), delivered);
        QCOMPARE(a.droppedTexts(), connections * textsEach - delivered);
        QCOMPARE(notes.size(), 1); // one note, however many were dropped
        QCOMPARE(notes.first().at(1).toInt(), 5);
        QCOMPARE(notes.first().at(2).toString(), QStringLiteral("洪水"));
        // The same address on a new connection, and another address.
        const bool addressShared = !bound.startsWith(u"connection");
        QTcpSocket again;
        QVERIFY(connectRaw(again, AddressB, AddressA));
        QVERIFY(send(again, QStringLiteral("5@洪水,换个连接")));
        QTRY_VERIFY(settled());
        QCOMPARE(arrived.size(), delivered + (addressShared ? 0 : 1));
        QTcpSocket other;
        QVERIFY(connectRaw(other, AddressC, AddressA));
        QVERIFY(send(other, QStringLiteral("6@真的,在吗")));
        QTRY_VERIFY(settled());
        QCOMPARE(arrived.last().at(1).value<PeerText>().content == u"在吗", othersHeard);
        // A note for the other address only when its text was dropped.
        QCOMPARE(notes.size(), othersHeard ? 1 : 2);
        // LINK and UNLINK are never dropped: the flooder can still leave.
        QVERIFY(sendRaw(*flood.front(), QStringLiteral("5@洪水,UNLINK")));
        QTRY_COMPARE(flood.front()->state(), QAbstractSocket::UnconnectedState);
    }
    // The shares hold texts of the largest size: one address delivers
    // sixteen in a minute (half the strangers' share), the next is dropped
    // with one note. Addresses that come one after another each get half of
    // what the one before left (room is kept for one more), and strangers
    // together never deliver more than thirty-two.
    void theSharesHoldTheLargestTexts_data() {
        QTest::addColumn<QList<int>>("textsPerAddress");
        QTest::addColumn<QList<int>>("deliveredPerAddress");
        QTest::newRow("one address: 16, then one more") << QList<int>{17} << QList<int>{16};
        QTest::newRow("strangers: 2 x 16, then a third address")
            << QList<int>{16, 16, 1} << QList<int>{16, 8, 1};
        QTest::newRow("strangers: 4 x 16") << QList<int>{16, 16, 16, 16} << QList<int>{16, 8, 4, 2};
    }
    void theSharesHoldTheLargestTexts() {
        QFETCH(QList<int>, textsPerAddress);
        QFETCH(QList<int>, deliveredPerAddress);
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        PeerProtocol::Limits limits;
        limits.runGapMs = 20; // the engine is waited for: no text runs into the next
        a.setLimits(limits);
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QSignalSpy arrived(&a, &PeerProtocol::textArrived);
        QSignalSpy notes(&a, &PeerProtocol::textsDropped);
        // A text of exactly the largest size: "5@甲," and Chinese characters.
        QString text = QStringLiteral("5@甲,x");
        text += QString(int(PeerProtocol::MaxTextBytes - Gbk::encode(text).size()) / 2, u'中');
        QCOMPARE(Gbk::encode(text).size(), PeerProtocol::MaxTextBytes);
        int sent = 0;
        for (qsizetype i = 0; i < textsPerAddress.size(); ++i) {
            const QHostAddress from(QStringLiteral("127.0.0.%1").arg(3 + i));
            const qsizetype before = arrived.size();
            QTcpSocket peer;
            QVERIFY(connectRaw(peer, from, AddressA));
            for (int t = 0; t < textsPerAddress[i]; ++t) {
                QVERIFY(sendRaw(peer, text));
                ++sent;
                QTRY_VERIFY(arrived.size() + a.droppedTexts() == sent);
            }
            QCOMPARE(int(arrived.size() - before), deliveredPerAddress[i]);
        }
        for (const auto &args : arrived) {
            QVERIFY(!args.at(1).value<PeerText>().truncated);
            QCOMPARE(args.at(1).value<PeerText>().content.size(), text.size() - 4);
        }
        QVERIFY(arrived.size() <= 32);
        // One note for each address that was dropped.
        int dropping = 0;
        for (qsizetype i = 0; i < textsPerAddress.size(); ++i)
            dropping += textsPerAddress[i] > deliveredPerAddress[i] ? 1 : 0;
        QCOMPARE(notes.size(), dropping);
    }

    // A member's address (the portal gave it for the target) is not
    // counted against the strangers' overall share, and its connection does
    // not give way to theirs: with the overall share spent and every place
    // taken by strangers, its texts still arrive.
    void aMemberIsNotCrowdedOutByStrangers() {
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        PeerProtocol::Limits limits;
        limits.runGapMs = 20; // the engine is waited for: no text runs into the next
        a.setLimits(limits);
        a.setTarget(PeerEntry{57, QStringLiteral("乙"), AddressB.toString(), PeerPort, false});
        QVERIFY(a.isMemberAddress(QStringLiteral("127.0.0.3")));
        QSignalSpy arrived(&a, &PeerProtocol::textArrived);
        int sent = 0;
        const auto settled = [&] { return arrived.size() + a.droppedTexts() == sent; };
        QTcpSocket member;
        QVERIFY(connectRaw(member, AddressB, AddressA));
        QVERIFY(sendRaw(member, QStringLiteral("57@乙,LINK")));
        ++sent;
        QTRY_VERIFY(settled());
        const int memberK = arrived.last().at(0).toInt();
        // Four addresses, MaxOpenPeers connections each saying two texts: the
        // strangers' 120 texts are spent, and every place is taken anew.
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        int memberTexts = 0;
        for (int c = 0; c < PeerProtocol::MaxOpenPeers + 8; ++c) {
            flood.push_back(std::make_unique<QTcpSocket>());
            const QHostAddress from(QStringLiteral("127.0.0.%1").arg(5 + c % 4));
            QVERIFY(connectRaw(*flood.back(), from, AddressA));
            for (int t = 0; t < 2; ++t) {
                QVERIFY(sendRaw(*flood.back(), QStringLiteral("%1@灌水,第%2条").arg(c).arg(t)));
                ++sent;
                QTRY_VERIFY(settled());
            }
            if (c % 6 == 5) {
                QVERIFY(sendRaw(member, QStringLiteral("57@乙,报价%1").arg(++memberTexts)));
                ++sent;
                QTRY_VERIFY(settled());
            }
        }
        QVERIFY(a.droppedTexts() > 0); // the strangers' share was spent
        QCOMPARE(member.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(a.state(memberK), int(PeerProtocol::Connected));
        QStringList heard;
        for (const auto &args : arrived)
            if (args.at(0).toInt() == memberK) heard << args.at(1).value<PeerText>().content;
        QCOMPARE(heard.size(), memberTexts + 1);
        QCOMPARE(heard.last(), QStringLiteral("报价%1").arg(memberTexts));
        QVERIFY(memberTexts >= 12);
    }

    // A member the window has not looked up writes first while other
    // addresses each open a connection and send a short text on it every
    // 0.1 s, leaving it open: the flood is held to its part of the strangers'
    // share and keeps no more places than its fair number, so every one of the
    // member's texts is taken on the connection it opened. The period is
    // scaled down to 6 s, the shares are the real ones: the member writes six
    // short texts a period (as one every 10 s in a minute), or two of the
    // largest size.
    void aMemberWritingFirstIsHeardThroughAFlood_data() {
        QTest::addColumn<int>("addresses");
        QTest::addColumn<bool>("largest");
        QTest::addColumn<int>("texts");
        QTest::addColumn<int>("everyMs");
        QTest::newRow("4 addresses") << 4 << false << 12 << 1000;
        QTest::newRow("8 addresses") << 8 << false << 12 << 1000;
        QTest::newRow("8 addresses, largest texts") << 8 << true << 4 << 3500;
    }
    void aMemberWritingFirstIsHeardThroughAFlood() {
        QFETCH(int, addresses);
        QFETCH(bool, largest);
        QFETCH(int, texts);
        QFETCH(int, everyMs);
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        PeerProtocol::Limits limits;
        limits.periodMs = 6000;
        limits.runGapMs = 200;
        a.setLimits(limits);
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QSignalSpy arrived(&a, &PeerProtocol::textArrived);

        // Each flooding address keeps its last connections open.
        std::vector<std::deque<std::unique_ptr<QTcpSocket>>> flood(static_cast<size_t>(addresses));
        int shots = 0;
        QTimer shooter;
        shooter.setInterval(100);
        connect(&shooter, &QTimer::timeout, [&] {
            ++shots;
            for (int i = 0; i < addresses; ++i) {
                auto &open = flood[size_t(i)];
                while (
                    open.size() >= 16 ||
                    (!open.empty() && open.front()->state() == QAbstractSocket::UnconnectedState))
                    open.pop_front();
                auto socket = std::make_unique<QTcpSocket>();
                if (!socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i)), 0))
                    continue;
                QTcpSocket *s = socket.get();
                const QByteArray text =
                    Gbk::encode(QStringLiteral("%1@灌水%1,第%2条").arg(900 + i).arg(shots));
                connect(s, &QTcpSocket::connected, s, [s, text] { s->write(text); });
                s->connectToHost(AddressA, PeerPort);
                open.push_back(std::move(socket));
            }
        });
        shooter.start();
        QTest::qWait(800); // the flood is under way before the member's first word

        QTcpSocket member;
        QVERIFY(connectRaw(member, AddressB, AddressA));
        QVERIFY(sendRaw(member, QStringLiteral("57@乙,LINK")));
        const auto memberTexts = [&] {
            QStringList heard;
            for (const auto &args : arrived) {
                const PeerText text = args.at(1).value<PeerText>();
                if (text.senderId == 57 && text.content != PeerWire::Link) heard << text.content;
            }
            return heard;
        };
        QTRY_VERIFY(std::any_of(arrived.cbegin(), arrived.cend(), [](const auto &args) {
            return args.at(1).template value<PeerText>().content == PeerWire::Link;
        }));
        QStringList written;
        for (int t = 0; t < texts; ++t) {
            QString content = QStringLiteral("报价单第%1份").arg(t + 1);
            if (largest) {
                // Exactly the largest text: "57@乙," and the content.
                const qsizetype room = PeerProtocol::MaxTextBytes -
                                       Gbk::encode(QStringLiteral("57@乙,") + content).size();
                content += QString(room / 2, u'价') + QString(room % 2, u'x');
            }
            written << content;
            QVERIFY(sendRaw(member, QStringLiteral("57@乙,") + content));
            QTest::qWait(everyMs);
        }
        shooter.stop();
        QTRY_COMPARE(memberTexts().size(), texts);
        QCOMPARE(memberTexts(), written);
        QCOMPARE(member.state(), QAbstractSocket::ConnectedState);
        // The flood went beyond its part, and every address got some through.
        QVERIFY(a.droppedTexts() > 0);
        QSet<qint32> floodHeard;
        for (const auto &args : arrived)
            if (args.at(1).value<PeerText>().senderId >= 900)
                floodHeard.insert(args.at(1).value<PeerText>().senderId);
        QCOMPARE(floodHeard.size(), addresses);
    }

    // Members' addresses are the most recent MaxMemberAddresses the portal
    // gave; a host name is never one.
    void memberAddressesAreBounded() {
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        const auto address = [](int i) {
            return QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
        };
        for (int i = 0; i <= PeerProtocol::MaxMemberAddresses; ++i)
            a.setTarget(PeerEntry{i + 1, QStringLiteral("M"), address(i), PeerPort, true});
        QVERIFY(!a.isMemberAddress(address(0)));
        QVERIFY(a.isMemberAddress(address(1)));
        QVERIFY(a.isMemberAddress(address(PeerProtocol::MaxMemberAddresses)));
        // Given again, an address is the most recent: it stays when the next comes.
        a.setTarget(PeerEntry{2, QStringLiteral("M"), address(1), PeerPort, true});
        a.setTarget(PeerEntry{99, QStringLiteral("M"), QStringLiteral("10.9.9.9"), PeerPort, true});
        QVERIFY(a.isMemberAddress(address(1)));
        QVERIFY(!a.isMemberAddress(address(2)));
        a.setTarget(
            PeerEntry{98, QStringLiteral("M"), QStringLiteral("host.example"), PeerPort, true});
        QCOMPARE(a.peer(0).ipurl, QStringLiteral("host.example"));
        QVERIFY(a.isMemberAddress(QStringLiteral("10.9.9.9")));
    }

    // Every address over its share gets one note, up to the notes' bound;
    // the addresses beyond it are told of once, together.
    void droppedTextsAreNotedPerAddressUpToTheBound() {
        PeerProtocol a(PeerEndpoint{AddressA, PeerPort});
        PeerProtocol::Limits limits;
        limits.runGapMs = 20;
        limits.connectionTexts = limits.addressTexts = 1;
        a.setLimits(limits);
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QSignalSpy arrived(&a, &PeerProtocol::textArrived);
        QSignalSpy notes(&a, &PeerProtocol::textsDropped);
        QSignalSpy more(&a, &PeerProtocol::moreTextsDropped);
        const int addresses = limits.totalNotes + 3;
        int sent = 0;
        for (int i = 0; i < addresses; ++i) {
            QTcpSocket peer;
            QVERIFY(
                connectRaw(peer, QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i)), AddressA));
            for (int t = 0; t < 3; ++t) {
                QVERIFY(sendRaw(peer, QStringLiteral("%1@P%1,第%2条").arg(i).arg(t)));
                ++sent;
                QTRY_VERIFY(arrived.size() + a.droppedTexts() == sent);
            }
        }
        QCOMPARE(arrived.size(), addresses);
        QCOMPARE(a.droppedTexts(), 2 * addresses);
        QCOMPARE(notes.size(), limits.totalNotes);
        for (int i = 0; i < limits.totalNotes; ++i) {
            QCOMPARE(notes.at(i).at(1).toInt(), i);
            QCOMPARE(notes.at(i).at(2).toString(), QStringLiteral("P%1").arg(i));
        }
        QCOMPARE(more.size(), 1);
    }
};

QTEST_MAIN(TestPeerProtocol)
#include "tst_peerprotocol.moc"
