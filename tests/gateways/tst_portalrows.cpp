// Reading keyed portal rows: the first row not taken ends the read, the rows
// before it stay taken; a failed read is a transfer failure.
#include "cataloguetest.h"
#include "gateways/portalrows.h"
#include "net/portalrequests.h"

#include <QTest>

using namespace CatalogueTest;

namespace {
QString boardsAddress() {
    return PortalRequest::fieldQuery(PortalRequest::Folder::Product, QStringLiteral("forum"),
                                     QStringLiteral("id,forum_name,"), QString(),
                                     QStringLiteral("ID"));
}
} // namespace

class TestPortalRows : public QObject {
    Q_OBJECT
    Setup setup_;

private slots:
    void init() { QVERIFY(setup_.start()); }
    void cleanup() { setup_.stop(); }

    // The first read takes every row to show the query yields at least three, so the second read
    // has a row after the refused one whose absence shows the read stopped.
    void theFirstRowNotTakenEndsTheRead() {
        QStringList offered;
        const Gateway::Status whole =
            PortalRows::read(boardsAddress(), 2, [&](const QStringList &c) {
                offered << c.at(0);
                return true;
            });
        QVERIFY(whole);
        // Three rows are needed: one taken before the refusal, the refused row, and at least one
        // after it that must not be offered.
        QVERIFY(offered.size() >= 3);

        QStringList taken;
        const Gateway::Status stopped =
            PortalRows::read(boardsAddress(), 2, [&](const QStringList &c) {
                // Returning false refuses the row. The read must then end with Invalid and keep
                // the rows taken before it, here only the row keyed "1".
                if (c.at(0) == u"2") return false; // as a key already listed
                taken << c.at(0);
                return true;
            });
        QCOMPARE(stopped.failure(), Gateway::Failure::Invalid);
        QCOMPARE(taken, QStringList{"1"}); // nothing after the refused row

        // Once the portal is unreachable, the read must fail as a transfer failure before any row
        // reaches the callback, so the count stays at 0.
        Setup::unreachable();
        int rows = 0;
        QCOMPARE(
            PortalRows::read(boardsAddress(), 2, [&](const QStringList &) { return ++rows, true; })
                .failure(),
            Gateway::Failure::Transfer);
        QCOMPARE(rows, 0);
    }

    // Surrounding blanks and a minus sign are accepted. Empty text, letters, trailing letters and
    // a fraction are rejected.
    void wholeNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << "12" << true << qint64(12);
        QTest::newRow("blanks") << " 0 " << true << qint64(0);
        QTest::newRow("negative") << "-3" << true << qint64(-3);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("text") << "abc" << false << qint64(0);
        QTest::newRow("trailing text") << "12px" << false << qint64(0);
        QTest::newRow("fraction") << "1.5" << false << qint64(0);
    }
    void wholeNumbers() {
        QFETCH(QString, text);
        QFETCH(bool, whole);
        QFETCH(qint64, value);
        // v starts at 0, so for a rejected text the comparison holds only if wholeNumber leaves 0
        // in it.
        qint64 v = 0;
        QCOMPARE(PortalRows::wholeNumber(text, &v), whole);
        QCOMPARE(v, value);
    }
};

QTEST_GUILESS_MAIN(TestPortalRows)
#include "tst_portalrows.moc"
