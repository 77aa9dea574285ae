// The portal's help topics through the gateway, without windows: the exact
// reads, the rows as the portal answers them, and failures as values.
#include "base/config.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "gateways/helpgateway.h"
#include "httptestserver.h"
#include "sessionwriter.h"

#include <QTest>

#include <memory>

namespace {
// Every help read goes to this one page, so the tests count and inspect the requests made to it.
const QString ReadPage = QStringLiteral("_vti_login/_vti_detail_field_s.asp");

// A help row for the store. The title is written to help_no, and the topic list reads that column
// back as its title.
struct Topic {
    int id;
    const char *title;
    const char *text;
    int parent;
};
// Two topics sit at the top (parent 0) and two under topic 2. Topic 4 has none under it, topic 2's
// text holds a "<br>", and topic 5's text holds quotes.
const Topic Topics[] = {
    {1, "C 常见问题", "常见问题解答", 0},
    {2, "B 商品管理", "第一行<br>第二行", 0},
    {4, "添加商品", "点击增加", 2},
    {5, "发布商品", "勾选'发布'", 2},
};

// Collects "key|title" for each topic handed to the callback. It sorts the list so the portal's
// row order does not matter, and writes the status only when a place for it is given.
QStringList titlesUnder(qint64 parent, Gateway::Status *status = nullptr) {
    QStringList out;
    const Gateway::Status s = HelpGateway::topics(
        parent, [&out](const HelpGateway::Topic &t) { out << t.key + u'|' + t.title; });
    if (status) *status = s;
    out.sort();
    return out;
}
} // namespace

class TestHelpGateway : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> emu_;

private slots:
    void initTestCase() {
        // Adds the help topics with bound values, so the quotes and "<br>" go in unchanged.
        emu_ = std::make_unique<EmulatorFixture>(false);
        QVERIFY2(emu_->isRunning(), qPrintable(emu_->error()));
        for (const Topic &t : Topics)
            QVERIFY(emu_->exec(
                "INSERT INTO help (id, help_no, help, p_id) VALUES (?, ?, ?, ?)",
                {t.id, QString::fromUtf8(t.title), QString::fromUtf8(t.text), t.parent}));
    }
    void init() {
        // Help needs nobody logged in.
        session().reset();
        testSession().FetchMode = 2;
        // WebRoot is set back to the emulator before every test, because failedReads points it at
        // other addresses.
        Config::WebRoot = emu_->webRoot();
        emu_->clearRequests();
    }

    void topicsLevelByLevel() {
        Gateway::Status status;
        // The keys read back as the bare ids, so "1|…" sorts before "2|…".
        QCOMPARE(titlesUnder(0, &status), (QStringList{"1|C 常见问题", "2|B 商品管理"}));
        QVERIFY(status.ok());
        QCOMPARE(titlesUnder(2), (QStringList{"4|添加商品", "5|发布商品"}));
        // A topic without sub-topics: a read without rows is no failure.
        QCOMPARE(titlesUnder(4, &status), QStringList());
        QVERIFY(status.ok());
        // Each of the three titlesUnder calls makes one read, whether or not the read finds rows.
        const auto reads = emu_->requestsTo(ReadPage);
        QCOMPARE(reads.size(), 3);
        // The first read is checked in full: table HELP, fields id and help_no, and the parent
        // condition. The second read is checked only for its parent, 2.
        const ParamList first{
            {"STABLE", "HELP"}, {"STRDATA", "id,help_no,"}, {"STOTHER", "P_ID=0"}};
        QCOMPARE(reads.at(0).params, first);
        QCOMPARE(reads.at(1).value(u"STOTHER"), std::optional<QString>("P_ID=2"));
    }

    void textOfATopic() {
        QStringList texts;
        QVERIFY(HelpGateway::text(5, [&texts](const QString &t) { texts << t; }).ok());
        QCOMPARE(texts, QStringList{"勾选'发布'"});
        const auto reads = emu_->requestsTo(ReadPage);
        QCOMPARE(reads.size(), 1);
        // A topic's text is read from the help column by id, with one field and the condition
        // ID=5.
        const ParamList expected{{"STABLE", "HELP"}, {"STRDATA", "help,"}, {"STOTHER", "ID=5"}};
        QCOMPARE(reads.first().params, expected);
        // "<br>" in the answer is a line break.
        texts.clear();
        QVERIFY(HelpGateway::text(2, [&texts](const QString &t) { texts << t; }).ok());
        QCOMPARE(texts.size(), 1);
        // The "<br>" in topic 2 becomes a line break, so the single text splits into two lines.
        QCOMPARE(texts.first().split(u'\n').size(), 2);
        texts.clear();
        // Topic 99 does not exist: the read succeeds and the callback is never called.
        QVERIFY(HelpGateway::text(99, [&texts](const QString &t) { texts << t; }).ok());
        QVERIFY(texts.isEmpty());
    }

    void failedReads() {
        // At loopback port 9, neither help read reaches a portal, and both fail as Transfer.
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:9/");
        Gateway::Status status;
        QVERIFY(titlesUnder(0, &status).isEmpty());
        QCOMPARE(status.failure(), Gateway::Failure::Transfer);
        QCOMPARE(HelpGateway::text(1, [](const QString &) {}).failure(),
                 Gateway::Failure::Transfer);

        // A row cut short: the rows before it are handed, the read fails.
        HttpTestServer server([](const HttpTestRequest &) {
            HttpTestResponse r;
            // The second row has only one cell, so the read breaks after the first row.
            r.body = "start_pos<table><tr><td>7</td><td>whole</td></tr><tr><td>8</td></tr>"
                     "</table>";
            return r;
        });
        Config::WebRoot = server.baseUrl();
        // The complete row is still handed to the callback before the read reports its failure.
        QCOMPARE(titlesUnder(0, &status), QStringList{"7|whole"});
        QVERIFY(!status.ok());
    }

    void topicIds_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("id");
        // The id is the leading number of the key. Blanks before it and the text after it are
        // ignored, and a key without a number gives 0.
        QTest::newRow("tree key") << "12 XID" << qint64(12);
        QTest::newRow("bare") << "3" << qint64(3);
        QTest::newRow("blanks") << "  40 XID" << qint64(40);
        QTest::newRow("no number") << "XID" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
    }
    void topicIds() {
        QFETCH(QString, key);
        QFETCH(qint64, id);
        QCOMPARE(HelpGateway::topicId(key), id);
    }
};

QTEST_GUILESS_MAIN(TestHelpGateway)
#include "tst_helpgateway.moc"
