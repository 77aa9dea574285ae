// Decoding GBK: pieces decode as the codec decodes them, and a piece cut from
// a page reads as it would in place; texts cut to a number of GBK bytes.
#include "base/gbk.h"

#include <QTest>
#include <QTextCodec>

class TestGbk : public QObject {
    Q_OBJECT
private slots:
    // Every single byte and byte pair, each next to ASCII, as the codec reads it.
    void everyCharacterAsTheCodec() {
        QTextCodec *codec = QTextCodec::codecForName("GBK");
        QVERIFY(codec);
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            for (int trail = 0x00; trail <= 0xFF; ++trail) {
                QByteArray bytes("a");
                bytes.append(char(lead)).append(char(trail)).append("b");
                QCOMPARE(Gbk::decode(bytes), codec->toUnicode(bytes));
            }
        }
    }

    void pieces_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("a<b> c") << QStringLiteral("a<b> c");
        QTest::newRow("chinese") << Gbk::encode(QStringLiteral("凯瑞达 1"))
                                 << QStringLiteral("凯瑞达 1");
        QTest::newRow("euro and 0xFF") << QByteArray("\x80\xFF") << QStringLiteral("\u20AC\uF8F5");
        QTest::newRow("lead without trail") << QByteArray("\xB5<") << QStringLiteral("\uFFFD<");
        // Cut before a "<": the lead byte reads as an invalid sequence.
        QTest::newRow("lead at the end") << QByteArray("a\xB5") << QStringLiteral("a\uFFFD");
        QTest::newRow("pair at the end") << QByteArray("a\xB5\xB5") << QStringLiteral("a\u6863");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void pieces() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(Gbk::decode(bytes), text);
    }

    void startsCharacter_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("starts");
        QTest::newRow("ascii") << QByteArray("abc") << 1 << true;
        QTest::newRow("trail of a pair") << QByteArray("<\xB5s") << 2 << false;
        QTest::newRow("after a pair") << QByteArray("<\xB5\xB5s") << 3 << true;
        QTest::newRow("trail after a pair") << QByteArray("<\xB5\xB5\xB5s") << 4 << false;
        QTest::newRow("after a lone lead") << QByteArray("\xB5<") << 1 << true;
        QTest::newRow("first") << QByteArray("s") << 0 << true;
    }
    void startsCharacter() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, at);
        QFETCH(bool, starts);
        QCOMPARE(Gbk::startsCharacter(bytes, at), starts);
    }

    // Cut to 63 bytes (the tray tip): whole characters only, no more cut than needed, on both
    // sides of the length a text is taken whole without encoding it.
    void truncateToBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString han =
            QStringLiteral("凯瑞达电子商务有限公司北京分公司一二三四五六七八九十").repeated(2);
        const QString smile = QStringLiteral("\U0001F600");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("han, quick length") << han.left(15) << han.left(15);
        QTest::newRow("han, past the quick length") << han.left(16) << han.left(16);
        QTest::newRow("han, too long") << han.left(32) << han.left(31);
        QTest::newRow("fits exactly")
            << QStringLiteral("A") + han.left(31) << QStringLiteral("A") + han.left(31);
        QTest::newRow("cut before a character")
            << QStringLiteral("AB") + han.left(31) << QStringLiteral("AB") + han.left(30);
        QTest::newRow("latin") << QString(64, u'x') << QString(63, u'x');
        QTest::newRow("pairs, quick length") << smile.repeated(7) << smile.repeated(7);
    }
    void truncateToBytes() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Gbk::truncateToBytes(text, 63), expected);
    }
};

QTEST_GUILESS_MAIN(TestGbk)
#include "tst_gbk.moc"
