// News and documents through their gateway: the levels of the tree with the
// firm's and the portal's entries, bodies, saves under a parent, and the
// rows that end a read.
#include "cataloguetest.h"
#include "gateways/newsgateway.h"

#include <QTest>

using namespace CatalogueTest;
using Family = NewsGateway::Family;

// Registering Family as a metatype lets QTest::addColumn and QFETCH carry it as a data column.
Q_DECLARE_METATYPE(NewsGateway::Family)

class TestNewsGateway : public QObject {
    Q_OBJECT
    Setup setup_;

private slots:
    // Runs before each test function, so every test starts on a freshly started setup; a failed
    // start fails that test at once.
    void init() { QVERIFY(setup_.start()); }
    void cleanup() { setup_.stop(); }

    // Each family's row holds the table the read must name and the condition it must send. The
    // condition is compared character for character, so each row keeps its own spacing before the
    // parenthesis.
    void aLevelHoldsThePortalsAndTheFirmsEntries_data() {
        QTest::addColumn<Family>("family");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("condition");
        QTest::newRow("news") << Family::News << "xiwe"
                              << "P_ID=0 and (qiye_id=0 or qiye_id=1)";
        QTest::newRow("documents") << Family::Documents << "docu"
                                   << "P_ID=0 and(qiye_id=0 or qiye_id=1)";
    }
    void aLevelHoldsThePortalsAndTheFirmsEntries() {
        QFETCH(Family, family);
        QFETCH(QString, table);
        QFETCH(QString, condition);
        // Another firm's entry at the top level is not the member's to see.
        setup_.portal->exec(
            QStringLiteral("INSERT INTO %1 (id, docu_no, noth, qiye_id, p_id) VALUES "
                           "(90, '别家的', 'True', 2, 0), (91, '本店草稿', 'False', 1, 0)")
                .arg(table));
        // Clearing the log first makes the last request to the field page the one this read sent.
        setup_.portal->clearRequests();
        QList<NewsGateway::Entry> entries;
        // Level 0 is the top level. The callback keeps every entry and returns true, so the read
        // goes on to the end of the level.
        QVERIFY(NewsGateway(family).children(0, [&](const NewsGateway::Entry &e) {
            entries << e;
            return true;
        }));
        const RequestLogEntry sent =
            setup_.portal->requestsTo("_vti_product/_vti_detail_field_s.asp").last();
        // value() gives an empty optional when the request lacks the field, so comparing against a
        // filled optional also checks that the field was sent.
        QCOMPARE(sent.value(u"STABLE"), std::optional<QString>(table));
        QCOMPARE(sent.value(u"STOTHER"), std::optional<QString>(condition));
        QStringList ids;
        for (const auto &e : entries)
            ids << e.id;
        // Row 90 belongs to firm 2 and must be left out; row 91 belongs to firm 1, the firm the
        // condition names besides 0.
        QVERIFY(!ids.contains(QStringLiteral("90")));
        QVERIFY(ids.contains(QStringLiteral("91")));
        const auto draft = entries.at(ids.indexOf(QStringLiteral("91")));
        // Row 91 was written with noth 'False' and comes back as the member's own, unpublished
        // entry with its title unchanged.
        QCOMPARE(draft.title, QStringLiteral("本店草稿"));
        QVERIFY(draft.own);
        QVERIFY(!draft.published);
        // At least one entry must not be own, so own cannot simply be set on every row the level
        // returns.
        QVERIFY(
            std::any_of(entries.cbegin(), entries.cend(), [](const auto &e) { return !e.own; }));
    }

    void anUnreadableOwnerOrARefusedEntryEndsTheLevel() {
        setup_.portal->exec(QStringLiteral(
            "INSERT INTO xiwe (id, docu_no, noth, qiye_id, p_id) VALUES "
            "(80, '甲', 'True', 1, 2), (81, '乙', 'True', 1, 2), (82, '丙', 'True', 1, 2)"));
        const NewsGateway news(Family::News);
        QStringList taken;
        // There are three entries under parent 2 and the callback refuses 81. So 80 is taken, the
        // read stops, and 82 is never handed over.
        const Gateway::Status refused = news.children(2, [&](const NewsGateway::Entry &e) {
            if (e.id == u"81") return false;
            taken << e.id;
            return true;
        });
        // A refused entry makes the whole read an Invalid status, even though 80 was already
        // delivered.
        QCOMPARE(refused.failure(), Gateway::Failure::Invalid);
        QVERIFY(taken.contains(QStringLiteral("80")));
        QVERIFY(!taken.contains(QStringLiteral("82")));
    }

    void anEntryIsSavedUnderItsParentWithItsBody() {
        const NewsGateway news(Family::News);
        QString stored;
        // This is a new entry (first argument 0) under parent 2. The callback receives the id the
        // save produced and accepts it. The apostrophe checks that the title is stored as text.
        QVERIFY(news.save(0, 2, QStringLiteral("新闻 O'Neil"), true, [&](const QString &id) {
            stored = id;
            return true;
        }));
        // toLongLong gives 0 for a non-numeric id, so this also checks that the id is a number.
        QVERIFY(stored.toLongLong() > 0);
        const qint64 id = stored.toLongLong();
        const QList<QVariantList> row = setup_.portal->rows(
            QStringLiteral("SELECT docu_no, p_id, qiye_id, noth FROM xiwe WHERE id=?"), {id});
        QCOMPARE(row.size(), 1);
        QCOMPARE(row[0][0].toString(), QStringLiteral("新闻 O'Neil"));
        QCOMPARE(row[0][1].toLongLong(), 2);
        QCOMPARE(row[0][2].toLongLong(), qint64(EmulatorFixture::DemoId));

        // The two paragraphs are split by CRLF. The read below only looks for the second one, not
        // for the exact text.
        QVERIFY(news.postBody(id, QStringLiteral("第一段\r\n第二段")));
        const Gateway::Result<std::optional<QString>> body = news.body(id);
        QVERIFY(body);
        QVERIFY(body.value().has_value());
        QVERIFY(body.value()->contains(QStringLiteral("第二段")));
        // No such entry: a read without a body.
        const Gateway::Result<std::optional<QString>> none = news.body(99999);
        // The result succeeds but holds no body: a missing entry is not a failure.
        QVERIFY(none);
        QVERIFY(!none.value().has_value());

        // An id the window cannot use fails the save.
        QCOMPARE(
            news.save(id, 2, QStringLiteral("再存"), true, [](const QString &) { return false; })
                .failure(),
            Gateway::Failure::Invalid);

        // After this, reading a body is a Transfer failure and posting one reports false.
        Setup::unreachable();
        QCOMPARE(news.body(id).failure(), Gateway::Failure::Transfer);
        QVERIFY(!news.postBody(id, QStringLiteral("x")));
    }
};

// Runs the test object with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestNewsGateway)
#include "tst_newsgateway.moc"
