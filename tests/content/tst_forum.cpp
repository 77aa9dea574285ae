// The forum manager against the portal emulator.
#include "contenttest.h"
#include "emulatorfixture.h"
#include "platform/forms.h"
#include "content/frmpubl_web.h"
#include "base/config.h"
#include "content/keyeditems.h"
#include "modalboxes.h"
#include "platform/msgbox.h"
#include "testenv.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace ContentTest;

namespace {
// Null when no form loads under that name or the form is not a frmPUBL_WEB.
frmPUBL_WEB *open() {
    return qobject_cast<frmPUBL_WEB *>(Forms::load("frmPUBL_WEB"));
}
// The first top-level item is the forum root, under which the boards are listed.
QTreeWidgetItem *root(frmPUBL_WEB *w) {
    return w->TreeView1->topLevelItem(0);
}
// Add, Update, Delete enabled.
QString rights(frmPUBL_WEB *w) {
    QString out;
    // Always three characters in the fixed order Add, Update, Delete: "100" means only Add is
    // enabled, "010" only Update.
    for (const char *key : {"Add", "Update", "Delete"})
        out += button(w, key)->isEnabled() ? u'1' : u'0';
    return out;
}
} // namespace

// Each test gets its own emulator in init and logs in itself. In cleanup the forms are unloaded
// before the emulator is reset, so no window outlives the portal it read from.
class TestForum : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;

private slots:
    void initTestCase() { TestEnv::init(); }
    void init() {
        TestEnv::resetState();
        // Set after the shared state is reset and before any form is loaded, so every test opens
        // the window with the same access type.
        Config::AccessType = 2;
        portal_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
    }
    void cleanup() {
        TestEnv::unloadForms();
        portal_.reset();
    }

    // Opening sends exactly one request, for boards whose border_id is 0 or 1. The seed yields
    // three boards, keyed as "<id> FID". The portal-wide one is tagged glob, the others forum, and
    // no button is enabled before anything is clicked.
    void openingListsTheBoards() {
        QVERIFY(loginDemo(*portal_));
        // Cleared after the login, so the comparison below sees only what opening the window
        // sends.
        portal_->clearRequests();
        frmPUBL_WEB *w = open();
        QVERIFY(w && w->isVisible());
        QCOMPARE(requestLines(*portal_),
                 QStringList{"GET _vti_product/_vti_detail_field_s.asp STABLE=forum "
                             "STRDATA=id,forum_name,border_id, "
                             "STOTHER=border_id=0 or border_id=1 STORDER=ID"});
        QCOMPARE(root(w)->text(0), QStringLiteral("论坛"));
        QVERIFY(root(w)->isExpanded());
        QCOMPARE(childTexts(root(w)), (QStringList{"平台交流区", "图书交流", "订货问答"}));
        QCOMPARE(KeyedItems::key(root(w)->child(1)), QStringLiteral("2 FID"));
        QCOMPARE(KeyedItems::tag(root(w)->child(0)), QStringLiteral("glob"));
        QCOMPARE(KeyedItems::image(root(w)->child(0)), QStringLiteral("Glob"));
        QCOMPARE(KeyedItems::tag(root(w)->child(1)), QStringLiteral("forum"));
        QCOMPARE(KeyedItems::image(root(w)->child(1)), QStringLiteral("Forum"));
        QVERIFY(!KeyedItems::checked(root(w)->child(1))); // never filled from the portal
        QCOMPARE(rights(w), QStringLiteral("000"));
    }

    // loginDemo writes the level into the seeded member row before logging in, so each row checks
    // the rights that the root grants at that level: only level 2 enables Add.
    void addNeedsAVipMember_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("rootRights");
        QTest::newRow("free member") << 0 << "000";
        QTest::newRow("standard member") << 1 << "000";
        QTest::newRow("VIP member") << 2 << "100";
    }
    void addNeedsAVipMember() {
        QFETCH(int, level);
        QFETCH(QString, rootRights);
        QVERIFY(loginDemo(*portal_, level));
        frmPUBL_WEB *w = open();
        click(w->TreeView1, root(w));
        QCOMPARE(rights(w), rootRights);
    }

    // Clicking the portal-wide board enables nothing, sends no request and loads no posts under
    // it.
    void aPortalWideBoardGrantsNothing() {
        QVERIFY(loginDemo(*portal_));
        frmPUBL_WEB *w = open();
        click(w->TreeView1, root(w));
        portal_->clearRequests();
        click(w->TreeView1, childByText(root(w), "平台交流区"));
        QCOMPARE(rights(w), QStringLiteral("000"));
        QVERIFY(portal_->requests().isEmpty());
        QCOMPARE(childByText(root(w), "平台交流区")->childCount(), 0);
    }

    // Traces a board, then a post, then its deletion. The board click fetches only top-level posts
    // (p_id=0) and enables Update. The post click fetches its replies and then its fields, and
    // enables only Delete.
    void aPostIsShownAndDeleted() {
        QVERIFY(loginDemo(*portal_));
        frmPUBL_WEB *w = open();
        QTreeWidgetItem *board = childByText(root(w), "图书交流");
        portal_->clearRequests();
        click(w->TreeView1, board);
        QCOMPARE(rights(w), QStringLiteral("010"));
        QCOMPARE(requestLines(*portal_),
                 QStringList{"GET _vti_product/_vti_detail_field_s.asp STABLE=publish "
                             "STRDATA=id,content, STOTHER=p_id=0 and forum_id=2 STORDER=ID"});
        QCOMPARE(childTexts(board), (QStringList{"推荐一本好书：红楼梦", "三国演义何时到货？"}));
        QTreeWidgetItem *post = board->child(1);
        // The number in the key is the post's id, which the detail request (ID=4) and the delete
        // request (id=4) both carry.
        QCOMPARE(KeyedItems::key(post), QStringLiteral("4 PID"));
        QCOMPARE(KeyedItems::tag(post), QStringLiteral("publish"));

        portal_->clearRequests();
        click(w->TreeView1, post);
        QCOMPARE(requestLines(*portal_),
                 (QStringList{"GET _vti_product/_vti_detail_field_s.asp STABLE=publish "
                              "STRDATA=id,content, STOTHER=P_ID=4 STORDER=ID",
                              "GET _vti_product/_vti_detail_field_s.asp STABLE=publish "
                              "STRDATA=user_name,publish_time,return_num,content, STOTHER=ID=4"}));
        // One line per requested field, in the STRDATA order: user name, publish time, reply
        // count, content.
        QCOMPARE(w->txtFields_0->toPlainText(),
                 QStringLiteral("读者丙\n2003-3-7 14:05:00\n0\n三国演义何时到货？"));
        QCOMPARE(rights(w), QStringLiteral("001"));

        portal_->clearRequests();
        MsgBox::clearLog();
        // The question is logged through MsgBox and the deletion then follows, so one delete
        // request and one status message are checked below.
        button(w, "Delete")->trigger();
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("确定要删除吗？"));
        QCOMPARE(MsgBox::log().first().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(requestLines(*portal_),
                 QStringList{"GET _vti_product/_vti_delete.asp STABLE=publish STOTHER=id=4"});
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("删除成功！！！"));
        QCOMPARE(childTexts(board), QStringList{"推荐一本好书：红楼梦"});
        QCOMPARE(portal_->countRows("publish", "id = 4"), 0);
        // Nothing is left selected or shown, and no right is in force.
        QVERIFY(!w->TreeView1->currentItem());
        QVERIFY(!w->currentNode());
        QVERIFY(w->txtFields_0->toPlainText().isEmpty());
        QCOMPARE(rights(w), QStringLiteral("000"));
    }

    // Deleting a reply, with the question really shown: 否 sends nothing;
    // after 是 the reply is gone from the tree and the pane, and a second
    // press cannot reach the post it answered.
    void aReplyIsDeletedOnlyWhenConfirmed() {
        QVERIFY(loginDemo(*portal_));
        frmPUBL_WEB *w = open();
        QTreeWidgetItem *board = childByText(root(w), "图书交流");
        click(w->TreeView1, board);
        QTreeWidgetItem *post = childByText(board, "推荐一本好书：红楼梦");
        click(w->TreeView1, post);
        QTreeWidgetItem *reply = childByText(post, "同意，值得一读");
        click(w->TreeView1, reply);
        QCOMPARE(rights(w), QStringLiteral("001"));
        QVERIFY(w->txtFields_0->toPlainText().endsWith(QStringLiteral("同意，值得一读")));
        portal_->clearRequests();
        {
            // ModalBoxes answers the real question box with No; its scope closes before the
            // checks, so the answer has been given by then.
            ModalBoxes boxes({QMessageBox::No});
            button(w, "Delete")->trigger();
            QCOMPARE(boxes.seen(), QStringList{QStringLiteral("确定要删除吗？")});
        }
        QVERIFY(portal_->requests().isEmpty());
        // Refusing leaves the reply in the tree, still selected, with Delete still enabled.
        QCOMPARE(post->childCount(), 1);
        QCOMPARE(w->TreeView1->currentItem(), reply);
        QCOMPARE(rights(w), QStringLiteral("001"));
        {
            // Asked again and answered Yes this time; the same question text is expected.
            ModalBoxes boxes({QMessageBox::Yes});
            button(w, "Delete")->trigger();
            QCOMPARE(boxes.seen(), QStringList{QStringLiteral("确定要删除吗？")});
        }
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("删除成功！！！"));
        QCOMPARE(post->childCount(), 0);
        QCOMPARE(portal_->countRows("publish", "id = 3"), 0);
        QVERIFY(w->txtFields_0->toPlainText().isEmpty());
        QCOMPARE(rights(w), QStringLiteral("000"));
        // A second press, even one that reaches the handler, asks nothing and
        // deletes nothing.
        portal_->clearRequests();
        {
            ModalBoxes boxes({QMessageBox::Yes});
            // Called directly because the Delete action is now disabled ("000"), and
            // QAction::trigger does nothing on a disabled action.
            w->Toolbar1_ButtonClick(QStringLiteral("Delete"));
            QVERIFY(boxes.seen().isEmpty());
        }
        QVERIFY(portal_->requests().isEmpty());
        // The post that the reply answered, row id 2, is still in the publish table.
        QCOMPARE(portal_->countRows("publish", "id = 2"), 1);
    }

    // Titles longer than the tree is wide are not cut off: the tree scrolls.
    void longTitlesAreScrolledTo() {
        QVERIFY(loginDemo(*portal_));
        frmPUBL_WEB *w = open();
        // A width of 120 pixels is narrower than the post title, so the tree has to scroll
        // sideways rather than cut the label off.
        w->TreeView1->setFixedWidth(120);
        QTreeWidgetItem *board = childByText(root(w), "图书交流");
        click(w->TreeView1, board);
        QTreeWidgetItem *post = childByText(board, "推荐一本好书：红楼梦");
        QVERIFY(post);
        const int needed = w->TreeView1->fontMetrics().horizontalAdvance(post->text(0));
        // Retried while events are processed, so a width that the layout sets after the click
        // still counts.
        QTRY_VERIFY(w->TreeView1->visualItemRect(post).width() >= needed);
        QTRY_VERIFY(w->TreeView1->horizontalScrollBar()->maximum() > 0);
    }

    // The first click on the post enables Delete while its reply is still being loaded. Clicking
    // the same post again, now that it holds a child, turns every button off.
    void deleteIsDecidedBeforeTheRepliesArrive() {
        QVERIFY(loginDemo(*portal_));
        frmPUBL_WEB *w = open();
        QTreeWidgetItem *board = childByText(root(w), "图书交流");
        click(w->TreeView1, board);
        QTreeWidgetItem *post = childByText(board, "推荐一本好书：红楼梦");
        click(w->TreeView1, post);
        QCOMPARE(childTexts(post), QStringList{"同意，值得一读"});
        QCOMPARE(rights(w), QStringLiteral("001"));
        click(w->TreeView1, post);
        QCOMPARE(rights(w), QStringLiteral("000"));
    }

    // The board holds a single post, which the DELETE below removes from the portal behind the
    // window's back.
    void anUnconfirmedDeleteKeepsThePost() {
        QVERIFY(loginDemo(*portal_));
        frmPUBL_WEB *w = open();
        QTreeWidgetItem *board = childByText(root(w), "订货问答");
        click(w->TreeView1, board);
        QTreeWidgetItem *post = board->child(0);
        click(w->TreeView1, post);
        // Gone from the portal meanwhile: the delete is not confirmed.
        portal_->exec("DELETE FROM publish WHERE id = 6");
        // The portal has no row to delete, so the window reports failure and keeps the post in the
        // tree and selected.
        button(w, "Delete")->trigger();
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("删除失败！！！"));
        QCOMPARE(board->childCount(), 1);
        QCOMPARE(w->TreeView1->currentItem(), post);
    }

    // Delete is still enabled from the click on a post when the selection is moved to the board.
    // The window refuses without sending any request and keeps both posts.
    void onlyPostsAreDeleted() {
        QVERIFY(loginDemo(*portal_));
        frmPUBL_WEB *w = open();
        QTreeWidgetItem *board = childByText(root(w), "图书交流");
        click(w->TreeView1, board);
        click(w->TreeView1, board->child(1));
        // The selection moves to the board without a click.
        w->TreeView1->setCurrentItem(board);
        portal_->clearRequests();
        button(w, "Delete")->trigger();
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("删除失败！！！"));
        QVERIFY(portal_->requests().isEmpty());
        QCOMPARE(board->childCount(), 2);
    }

    // The new board goes under the root and is saved with STOTHER=id=0, the member's firm as
    // border, and NOTH=False while it is unticked. The key then takes the new database id, so the
    // next save carries "id=<new id>".
    void aNewBoardIsAddedAndSaved() {
        QVERIFY(loginDemo(*portal_));
        frmPUBL_WEB *w = open();
        click(w->TreeView1, root(w));
        button(w, "Add")->trigger();
        QTreeWidgetItem *board = w->TreeView1->currentItem();
        QCOMPARE(board->parent(), root(w));
        QCOMPARE(board->text(0), QStringLiteral("新添论坛"));
        QCOMPARE(KeyedItems::tag(board), QStringLiteral("forum"));
        // A new board enables both Add and Update, but not Delete.
        QCOMPARE(rights(w), QStringLiteral("110"));
        board->setText(0, QStringLiteral("新书讨论"));
        portal_->clearRequests();
        button(w, "Update")->trigger();
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("保存成功！！！"));
        const auto saves = portal_->requestsTo("_vti_product/_vti_add.asp");
        QCOMPARE(saves.size(), 1);
        QCOMPARE(params(saves[0]),
                 (QStringList{"STABLE=forum", "STOTHER=id=0", "BORDER_ID=1",
                              "BORDER_NAME=凯瑞达演示书店", "FORUM_NAME=新书讨论", "NOTH=False"}));
        // The largest id in the forum table after the insert is the row that the first save just
        // created.
        const QString id = portal_->scalar("SELECT max(id) FROM forum").toString();
        QCOMPARE(KeyedItems::key(board), id + " ID");
        // Ticked and saved again: the same board, now published.
        clickCheckBox(w->TreeView1, board);
        button(w, "Update")->trigger();
        QCOMPARE(portal_->requestsTo("_vti_product/_vti_add.asp").last().value(u"stother"),
                 "id=" + id);
        QCOMPARE(portal_->scalar("SELECT noth FROM forum WHERE id = ?", {id}).toInt(), 1);
        // Five rows in the end shows that the second save changed the board created by the first
        // rather than inserting another.
        QCOMPARE(portal_->countRows("forum"), 5);
    }

    // Update is still enabled from clicking an ordinary board when the selection moves, without a
    // click, to the portal-wide one. The save fails there and no request is sent.
    void aPortalWideBoardIsNeverSaved() {
        QVERIFY(loginDemo(*portal_));
        frmPUBL_WEB *w = open();
        click(w->TreeView1, childByText(root(w), "图书交流"));
        QTreeWidgetItem *glob = childByText(root(w), "平台交流区");
        w->TreeView1->setCurrentItem(glob);
        portal_->clearRequests();
        button(w, "Update")->trigger();
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("保存失败！！！"));
        QVERIFY(portal_->requests().isEmpty());
    }
};

// Runs every private slot of TestForum in order, with init before and cleanup after each test.
QTEST_MAIN(TestForum)
#include "tst_forum.moc"
