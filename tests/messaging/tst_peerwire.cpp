// The wire text of the peer connections: how a received text splits into
// sender id, sender name and content, and how a sent one is written.
#include "gateways/peerwire.h"

#include <QTest>

class TestPeerWire : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a received text and the id, name and content that parse must split it into,
    // covering separators that are missing, repeated or misplaced.
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content");
        QTest::newRow("plain") << "123@ABC,hello" << 123 << "ABC"
                               << "hello";
        QTest::newRow("empty content") << "123@ABC," << 123 << "ABC"
                                       << "";
        QTest::newRow("no @, no comma") << "hello" << 0 << ""
                                        << "hello";
        // "A,B" has no '@', so it yields id 0 yet still takes "A" as the name, while "hello", with
        // neither separator, is all content.
        QTest::newRow("no @") << "A,B" << 0 << "A"
                              << "B";
        // An '@' with no comma after it still yields the id 7, but the name stays empty and the
        // whole text, id included, is the content.
        QTest::newRow("no comma after @") << "7@NoComma" << 7 << ""
                                          << "7@NoComma";
        QTest::newRow("leading number") << "12x@N,t" << 12 << "N"
                                        << "t";
        QTest::newRow("no id") << "@N,t" << 0 << "N"
                               << "t";
        // Only the first comma after the '@' ends the name, so later commas stay in the content,
        // while a second '@' stays in the name.
        QTest::newRow("comma in name") << "5@A,B,hi" << 5 << "A"
                                       << "B,hi";
        QTest::newRow("@ in name") << "5@A@B,hi" << 5 << "A@B"
                                   << "hi";
        QTest::newRow("comma before @") << "a,b@c" << 0 << ""
                                        << "a,b@c";
        QTest::newRow("negative id") << "-4@N,t" << -4 << "N"
                                     << "t";
        QTest::newRow("blanks before id") << "  9@N,t" << 9 << "N"
                                          << "t";
        // A fractional id rounds half to even, so 2.5 gives 2 and 3.5 gives 4.
        QTest::newRow("half to even") << "2.5@N,t" << 2 << "N"
                                      << "t";
        QTest::newRow("half to even, odd") << "3.5@N,t" << 4 << "N"
                                           << "t";
        // An id beyond the int range reads as 0, while the name and content still split normally.
        QTest::newRow("id too large") << "99999999999@N,t" << 0 << "N"
                                      << "t";
        QTest::newRow("control text") << "1@A,LINK" << 1 << "A"
                                      << "LINK";
        // Two texts sent back to back without framing parse as one, with the second landing inside
        // the first's content.
        QTest::newRow("two texts read as one") << "1@A,LINK1@A,hi" << 1 << "A"
                                               << "LINK1@A,hi";
        QTest::newRow("line breaks kept") << "1@甲,第一行\r\n第二行" << 1 << "甲"
                                          << "第一行\r\n第二行";
        QTest::newRow("empty") << "" << 0 << ""
                               << "";
    }
    void parse() {
        QFETCH(QString, text);
        const PeerText t = PeerWire::parse(text);
        // The cast makes the value match the int column that QTEST compares it with.
        QTEST(int(t.senderId), "id");
        QTEST(t.senderName, "name");
        QTEST(t.content, "content");
    }

    void formatWritesIdNameContent() {
        QCOMPARE(PeerWire::format(123, "ABC", "hello"), QStringLiteral("123@ABC,hello"));
        QCOMPARE(PeerWire::format(-7, "甲", "LINK"), QStringLiteral("-7@甲,LINK"));
        // Content holding ',' and '@' survives the round trip, since parsing stops at the first
        // comma after the name.
        const QString back = PeerWire::format(57, "N", "a,b@c");
        const PeerText t = PeerWire::parse(back);
        QCOMPARE(t.senderId, 57);
        QCOMPARE(t.senderName, QStringLiteral("N"));
        QCOMPARE(t.content, QStringLiteral("a,b@c"));
    }
};

QTEST_APPLESS_MAIN(TestPeerWire)
#include "tst_peerwire.moc"
