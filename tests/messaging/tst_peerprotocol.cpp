// The connection engine without a window: two engines on one machine, each
// with its own peer table and identity, as two copies of the program.
#include "messagingtest.h"
#include "peerprotocol.h"

#include <QSignalSpy>
#include <QTest>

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
        QCOMPARE(tableA[2].port, 8088);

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
        QVERIFY(b.listenError().startsWith(QStringLiteral("127.0.0.2:8088")));
    }
};

QTEST_MAIN(TestPeerProtocol)
#include "tst_peerprotocol.moc"
