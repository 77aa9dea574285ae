// The emulator's content pages: the information pages that stand in for
// outside sites, the seeded sources pointing at them, and the column read
// limited to the public tables.
#include "emulatorfixture.h"
#include "base/gbk.h"
#include "testenv.h"

#include <QtTest>

// One emulator serves every slot here: initTestCase creates it before the first test and
// cleanupTestCase releases it after the last.
class TestPortalContent : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> emu_;

private slots:
    void initTestCase() {
        TestEnv::init();
        emu_ = std::make_unique<EmulatorFixture>();
        // A failed start stops the whole run, with the fixture's error text as the message.
        QVERIFY2(emu_->isRunning(), qPrintable(emu_->error()));
    }
    void cleanupTestCase() { emu_.reset(); }

    // The page must be labelled gb2312 and hold the GBK bytes of the heading; comparing
    // Gbk::decode of the raw body with reply.text() checks that the fixture decodes GBK bodies the
    // same way.
    void anInformationPageIsServedInGbk() {
        const auto reply = emu_->get(QStringLiteral("info/hangqing.htm"));
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.contentType.contains("gb2312"));
        QVERIFY(reply.body.contains(Gbk::encode(QStringLiteral("今日行情"))));
        QCOMPARE(Gbk::decode(reply.body), reply.text());
    }

    // Each row is a path that must not give a file: an unknown page, a climb out of info/ to the
    // store or the seed file (plain and percent-encoded), an extension other than a page's, and
    // the bare folder.
    void onlyPlainPageNamesAreServed_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing page") << "info/none.htm";
        QTest::newRow("parent folder") << "info/../portal.sqlite";
        QTest::newRow("encoded parent") << "info/%2E%2E%2Fportal.sqlite";
        QTest::newRow("seed table") << "info/../xiwe.tsv";
        QTest::newRow("other extension") << "info/hangqing.tsv";
        QTest::newRow("folder only") << "info/";
    }
    void onlyPlainPageNamesAreServed() {
        QFETCH(QString, path);
        const auto reply = emu_->get(path);
        // Either 404 or 400 passes, since a malformed path may be refused before any lookup; on
        // failure the status is printed.
        QVERIFY2(reply.status == 404 || reply.status == 400,
                 qPrintable(QString::number(reply.status)));
        // "SQLite" is the start of an SQLite database file's header, so finding it would mean the
        // store itself was sent.
        QVERIFY(!reply.body.contains("SQLite"));
    }

    void seededSourcesPointAtThisEmulator() {
        // The port is chosen when the emulator starts, so the expected address is built from it on
        // each run.
        const QString own = QStringLiteral("http://127.0.0.1:") + QString::number(emu_->port());
        // The seeded source with id 1 must lead back to this emulator's own information page, not
        // outside.
        QCOMPARE(emu_->scalar("SELECT wazh FROM info_fuwu WHERE id = 1").toString(),
                 own + QStringLiteral("/info/hangqing.htm"));
        // Through the relay page too: the page is this emulator's own.
        const auto reply =
            emu_->get(QStringLiteral("_vti_comm/review.asp?review=") +
                      EmulatorFixture::encode(own + QStringLiteral("/info/xinshu.htm")));
        // The relay page fetches the encoded address, and its answer must carry that page's text.
        QVERIFY(reply.text().contains(QStringLiteral("平凡的世界")));
    }

    void theColumnReadShowsOnlyListedTables_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("shown");
        // The first two rows are listed tables, the second in lower case to show the match ignores
        // case; the last three are the member table, the list table itself and the sources table,
        // which must stay hidden.
        QTest::newRow("listed") << "ZHHU" << true;
        QTest::newRow("listed, any case") << "fagu" << true;
        QTest::newRow("members") << "QYXX" << false;
        QTest::newRow("the list itself") << "FUWU2" << false;
        QTest::newRow("sources") << "FUWU" << false;
    }
    void theColumnReadShowsOnlyListedTables() {
        QFETCH(QString, table);
        QFETCH(bool, shown);
        // STRUCTN=2 selects the column read for the table named in STABLE.
        const auto reply = emu_->get(QStringLiteral("_vti_login/_vti_detail.asp?") +
                                     EmulatorFixture::query({{"STABLE", table}, {"STRUCTN", "2"}}));
        // A table that parses from the reply means the columns were shown; none means the read was
        // refused.
        QCOMPARE(EmulatorFixture::table(reply.text()).has_value(), shown);
    }
};

// QTEST_MAIN runs every private slot in order; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestPortalContent)
#include "tst_portal_content.moc"
