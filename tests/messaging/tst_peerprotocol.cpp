// The connection engine without a window: two engines on one machine, each
// with its own peer table and identity, as two copies of the program.
#include "messagingtest.h"
#include "gateways/peerprotocol.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace MessagingTest;

class TestPeerProtocol : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<PeerText>(); }

    void twoEnginesTalkAndCloseWithUnlink() {
        QList<PeerEntry> tableA, tableB;
        PeerProtocol a(tableA, PeerEndpoint{AddressA, PeerPort});
        PeerProtocol b(tableB, PeerEndpoint{AddressB, PeerPort});
        a.setIdentity([] { return PeerProtocol::Identity{12, QStringLiteral("甲")}; });
        b.setIdentity([] { return PeerProtocol::Identity{57, QStringLiteral("乙")}; });
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QVERIFY2(b.listen(), qPrintable(b.listenError()));
        QCOMPARE(tableA.size(), 2);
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
        QCOMPARE(tableA[2].ipurl, QStringLiteral("127.0.0.3"));
        QCOMPARE(tableA[2].port, int(PeerPort));

        QVERIFY(b.sendText(PeerProtocol::Target, QStringLiteral("你好")));
        QTRY_COMPARE(arrivedA.size(), 1);
        QCOMPARE(arrivedA.first().at(0).toInt(), 2);
        const auto text = arrivedA.first().at(1).value<PeerText>();
        QCOMPARE(text.senderId, 57);
        QCOMPARE(text.senderName, QStringLiteral("乙"));
        QCOMPARE(text.content, QStringLiteral("你好"));
        QCOMPARE(tableA[2].id, 57);
        QCOMPARE(tableA[2].qiye, QStringLiteral("乙"));

        QVERIFY(a.sendText(2, QStringLiteral("收到")));
        QTRY_COMPARE(arrivedB.size(), 1);
        QCOMPARE(arrivedB.first().at(0).toInt(), 0);
        QCOMPARE(tableB[0].id, 12);
        QCOMPARE(tableB[0].qiye, QStringLiteral("甲"));

        // Closing A says UNLINK on its connected element; B closes that element.
        a.closeAll();
        QTRY_COMPARE(arrivedB.size(), 2);
        QCOMPARE(arrivedB.last().at(1).value<PeerText>().content, QStringLiteral("UNLINK"));
        QTRY_COMPARE(b.state(PeerProtocol::Target), int(PeerProtocol::Closed));
        QVERIFY(!tableB[0].online);
        QCOMPARE(a.state(PeerProtocol::Listener), int(PeerProtocol::Closed));
        QVERIFY(errorsA.isEmpty());
        QVERIFY(errorsB.isEmpty());
    }

    void listenerIsNeverAPeerSlot() {
        QList<PeerEntry> table;
        PeerProtocol a(table, PeerEndpoint{AddressA, PeerPort});
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        a.connectElement(PeerProtocol::Listener, AddressB.toString(), PeerPort);
        QCOMPARE(a.state(PeerProtocol::Listener), int(PeerProtocol::Listening));
        a.connectElement(PeerProtocol::Target, QString(), PeerPort); // nobody to call
        QCOMPARE(a.state(PeerProtocol::Target), int(PeerProtocol::Closed));
        // A second engine cannot take the same address and port, and says why.
        QList<PeerEntry> other;
        PeerProtocol b(other, PeerEndpoint{AddressA, PeerPort});
        QVERIFY(!b.listen());
        QVERIFY(b.listenError().startsWith(QStringLiteral("127.0.0.2:%1").arg(PeerPort)));
    }

    // A peer streaming megabytes: the texts taken from the run hold its first
    // MaxTextBytes, the last of them is marked cut, the rest is dropped; a
    // second peer is heard meanwhile, and the first one after a pause.
    void aFloodIsCutAtTheBound() {
        QList<PeerEntry> table;
        PeerProtocol a(table, PeerEndpoint{AddressA, PeerPort});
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
        QTRY_VERIFY([&] {
            for (const auto &args : arrived)
                if (args.at(1).value<PeerText>().content == u"在吗") return true;
            return false;
        }());
        QTRY_VERIFY_WITH_TIMEOUT(drained(&a, 2), 30000);
        QTest::qWait(int(PeerProtocol::TextRunGapMs) + 300);

        qint64 taken = 0;
        int cut = 0;
        for (const auto &args : arrived) {
            if (args.at(0).toInt() != 2) continue;
            const PeerText text = args.at(1).value<PeerText>();
            taken += text.content.size();
            if (text.truncated) ++cut;
        }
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

    // More peers than the window keeps open at once: the one beyond is closed
    // right away, and once a place is free a peer is taken (on the element
    // that the silent one left) and heard.
    void openConnectionsAreBounded() {
        QList<PeerEntry> table;
        PeerProtocol a(table, PeerEndpoint{AddressA, PeerPort});
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QSignalSpy accepted(&a, &PeerProtocol::accepted);
        QSignalSpy arrived(&a, &PeerProtocol::textArrived);
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        for (int i = 0; i < PeerProtocol::MaxOpenPeers; ++i) {
            peers.push_back(std::make_unique<QTcpSocket>());
            QVERIFY(connectRaw(*peers.back(), AddressB, AddressA));
            QTRY_COMPARE(accepted.size(), i + 1);
        }
        QTcpSocket beyond;
        QVERIFY(connectRaw(beyond, AddressC, AddressA));
        QTRY_COMPARE(beyond.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(accepted.size(), PeerProtocol::MaxOpenPeers);
        QCOMPARE(a.elementCount(), PeerProtocol::FirstAccepted + PeerProtocol::MaxOpenPeers);

        const int freed = accepted.at(5).at(0).toInt();
        peers[5]->abort();
        QTRY_COMPARE(a.state(freed), int(PeerProtocol::Closed));
        QTcpSocket late;
        QVERIFY(connectRaw(late, AddressC, AddressA));
        QTRY_COMPARE(accepted.size(), PeerProtocol::MaxOpenPeers + 1);
        QCOMPARE(accepted.last().at(0).toInt(), freed);
        QCOMPARE(table[freed].ipurl, QStringLiteral("127.0.0.4"));
        QVERIFY(sendRaw(late, QStringLiteral("33@晚到,你好")));
        QTRY_COMPARE(arrived.size(), 1);
        QCOMPARE(arrived.first().at(0).toInt(), freed);
        QCOMPARE(a.elementCount(), PeerProtocol::FirstAccepted + PeerProtocol::MaxOpenPeers);
        QCOMPARE(a.state(PeerProtocol::Listener), int(PeerProtocol::Listening));
    }

    // Peers that each say a word and leave: the elements stop growing at the
    // bound, a closed one is taken again with a fresh entry, and every peer is
    // heard.
    void elementsStopGrowingAtTheBound() {
        QList<PeerEntry> table;
        PeerProtocol a(table, PeerEndpoint{AddressA, PeerPort});
        QVERIFY2(a.listen(), qPrintable(a.listenError()));
        QSignalSpy arrived(&a, &PeerProtocol::textArrived);
        const int rounds = PeerProtocol::MaxAcceptedElements + 3;
        for (int i = 0; i < rounds; ++i) {
            QTcpSocket peer;
            QVERIFY(connectRaw(peer, AddressB, AddressA));
            QVERIFY(sendRaw(peer, QStringLiteral("%1@P%1,hi").arg(i)));
            QTRY_COMPARE(arrived.size(), i + 1);
            const int k = arrived.last().at(0).toInt();
            QCOMPARE(table[k].id, i);
            peer.abort();
            QTRY_COMPARE(a.state(k), int(PeerProtocol::Closed));
        }
        QCOMPARE(a.elementCount(), PeerProtocol::FirstAccepted + PeerProtocol::MaxAcceptedElements);
        QCOMPARE(arrived.last().at(0).toInt(), PeerProtocol::FirstAccepted + 2);
        QCOMPARE(table[PeerProtocol::FirstAccepted + 2].qiye,
                 QStringLiteral("P%1").arg(rounds - 1));
    }
};

QTEST_MAIN(TestPeerProtocol)
#include "tst_peerprotocol.moc"
