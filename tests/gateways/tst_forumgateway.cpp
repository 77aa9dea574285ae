// The forum through its gateway: boards, posts and replies, a post's text,
// the firm's boards saved and posts deleted only where the portal agrees.
#include "cataloguetest.h"
#include "gateways/forumgateway.h"

#include <QTest>

using namespace CatalogueTest;

class TestForumGateway : public QObject {
    Q_OBJECT
    Setup setup_;

private slots:
    void init() { QVERIFY(setup_.start()); }
    void cleanup() { setup_.stop(); }

    void boardsPostsAndReplies() {
        QList<ForumGateway::Board> boards;
        // The callback returns true to go on reading, so every board is collected.
        QVERIFY(ForumGateway::boards([&](const ForumGateway::Board &b) {
            boards << b;
            return true;
        }));
        QCOMPARE(boards.size(), 3); // the portal's and the firm's; not firm 2's
        for (const auto &b : std::as_const(boards))
            QVERIFY(b.id != u"3");
        // Board 1 belongs to the portal, so own is false; "图书交流" is the firm's board, so own is
        // true.
        QCOMPARE(boards[0].id, QStringLiteral("1"));
        QVERIFY(!boards[0].own);
        QCOMPARE(boards[1].name, QStringLiteral("图书交流"));
        QVERIFY(boards[1].own);

        QStringList opening, replies;
        // The flag picks the opening posts (true) or the replies (false), as the two lists filled
        // show.
        QVERIFY(ForumGateway::posts(2, true, [&](const ForumGateway::Post &p) {
            opening << p.id + u' ' + p.content;
            return true;
        }));
        QCOMPARE(opening.first(), QStringLiteral("2 推荐一本好书：红楼梦"));
        QVERIFY(ForumGateway::posts(2, false, [&](const ForumGateway::Post &p) {
            replies << p.id;
            return true;
        }));
        QCOMPARE(replies, QStringList{"3"});

        // The text arrives as an optional inside the Result; its first CRLF line is "读者甲" and it
        // ends with the post's content.
        const Gateway::Result<std::optional<QString>> text = ForumGateway::postText(2);
        QVERIFY(text);
        QCOMPARE(text.value()->split(QStringLiteral("\r\n")).first(), QStringLiteral("读者甲"));
        QVERIFY(text.value()->endsWith(QStringLiteral("推荐一本好书：红楼梦")));
    }

    void theFirmSavesItsBoard() {
        QString stored;
        // Id 0 stores a new board; the callback gets the id the portal gave it, and the stored row
        // carries the demo firm's id.
        QVERIFY(ForumGateway::saveBoard(0, QStringLiteral("新论坛"), true, [&](const QString &id) {
            stored = id;
            return true;
        }));
        const QList<QVariantList> row = setup_.portal->rows(
            QStringLiteral("SELECT forum_name, border_id FROM forum WHERE id=?"), {stored});
        QCOMPARE(row.size(), 1);
        QCOMPARE(row[0][0].toString(), QStringLiteral("新论坛"));
        QCOMPARE(row[0][1].toLongLong(), qint64(EmulatorFixture::DemoId));
    }

    void aPostIsDeletedOnlyWhenThePortalConfirms() {
        // A reply on the firm's own board.
        QVERIFY(ForumGateway::deletePost(3));
        QCOMPARE(setup_.portal->countRows(QStringLiteral("publish"), QStringLiteral("id=3")), 0);
        // A post on the portal's board is not the firm's.
        const Gateway::Status refused = ForumGateway::deletePost(1);
        QCOMPARE(refused.failure(), Gateway::Failure::Refused);
        // The refused post is still in the store.
        QCOMPARE(setup_.portal->countRows(QStringLiteral("publish"), QStringLiteral("id=1")), 1);

        Setup::unreachable();
        // With the portal unreachable, deletes and reads alike fail with Transfer.
        QCOMPARE(ForumGateway::deletePost(2).failure(), Gateway::Failure::Transfer);
        QCOMPARE(ForumGateway::postText(2).failure(), Gateway::Failure::Transfer);
    }
};

QTEST_GUILESS_MAIN(TestForumGateway)
#include "tst_forumgateway.moc"
