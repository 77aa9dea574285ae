// The attribute value string: values in, values out.
#include "ui/valuestring.h"

#include <QTest>

class TestValueString : public QObject {
    Q_OBJECT
private slots:
    // Each row expects exactly count values: missing ones come back empty and extra ones are
    // dropped. Only pieces closed by a comma count, so "a,b" with two names gives "a" and an empty
    // second value, and blanks around a piece are kept.
    void split_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("empty, three names") << "" << 3 << QStringList{"", "", ""};
        QTest::newRow("exact") << "a,b,c," << 3 << QStringList{"a", "b", "c"};
        QTest::newRow("fewer pieces") << "a," << 3 << QStringList{"a", "", ""};
        QTest::newRow("more pieces") << "a,b,c,d," << 2 << QStringList{"a", "b"};
        QTest::newRow("last without comma") << "a,b" << 2 << QStringList{"a", ""};
        QTest::newRow("empty pieces") << ",,x," << 3 << QStringList{"", "", "x"};
        QTest::newRow("no names") << "a,b," << 0 << QStringList{};
        QTest::newRow("blanks kept") << " a , b," << 2 << QStringList{" a ", " b"};
    }
    void split() {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QStringList, values);
        QCOMPARE(ValueString::split(text, count), values);
    }

    // Each value is followed by a comma, and a comma typed inside a value becomes a semicolon, so
    // {"a,b"} gives "a;b,". An empty list gives an empty string.
    void join_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("text");
        QTest::newRow("three empty") << QStringList{"", "", ""} << ",,,";
        QTest::newRow("comma typed") << QStringList{"a,b"} << "a;b,";
        QTest::newRow("semicolon kept") << QStringList{"a;b", "c"} << "a;b,c,";
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("chinese") << QStringList{"红,绿", "大"} << "红;绿,大,";
    }
    void join() {
        QFETCH(QStringList, values);
        QFETCH(QString, text);
        QCOMPARE(ValueString::join(values), text);
    }

    // What goes out comes back as it went (commas as semicolons).
    void roundTrip() {
        const QStringList typed{"a,b", "", "c"};
        const QString text = ValueString::join(typed);
        // join wrote "a;b,,c,", so the typed comma comes back as a semicolon. Joining that split
        // result again gives the same text.
        QCOMPARE(ValueString::split(text, 3), (QStringList{"a;b", "", "c"}));
        QCOMPARE(ValueString::join(ValueString::split(text, 3)), text);
    }
};

QTEST_MAIN(TestValueString)
#include "tst_valuestring.moc"
