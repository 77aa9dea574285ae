// The news and document editors against the portal emulator.
#include "base/config.h"
#include "base/gbk.h"
#include "base/session.h"
#include "content/frmtreeeditor.h"
#include "content/keyeditems.h"
#include "contenttest.h"
#include "emulatorfixture.h"
#include "httptestserver.h"
#include "modalboxes.h"
#include "onlineclient.h"
#include "platform/forms.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace ContentTest;

namespace {
// The news window (frmXIWE_WEB) and the documents window (frmDOCU_WEB) are both FrmTreeEditor. The
// cast returns null if the named form is not one.
FrmTreeEditor *open(const QString &name) {
    return qobject_cast<FrmTreeEditor *>(Forms::load(name));
}
// The root node is always top-level item 0, and the entries hang under it.
QTreeWidgetItem *root(FrmTreeEditor *w) {
    return w->TreeView1->topLevelItem(0);
}
} // namespace

// init() does not log in. Tests that use the emulator call loginDemo themselves, while the
// HttpTestServer tests fill in the session fields directly.
class TestTreeEditor : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;

private slots:
    void initTestCase() { TestEnv::init(); }
    void init() {
        TestEnv::resetState();
        Config::AccessType = 2; // a proxy network counts as online
        portal_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
    }
    void cleanup() {
        TestEnv::unloadForms();
        portal_.reset();
    }

    // Each row gives the window, its table, the exact condition it sends and how the tree must
    // look after load. The two conditions differ by one space ("and (" and "and("), and the
    // request is compared as exact text.
    void openingListsTheTopLevel_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("rootText");
        QTest::addColumn<bool>("rootChecked");
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<bool>("addAtLoad");
        // News opens with an unchecked root and Add enabled; documents open with a checked root
        // and Add disabled.
        QTest::newRow("news") << "frmXIWE_WEB"
                              << "xiwe"
                              << "P_ID=0 and (qiye_id=0 or qiye_id=1)"
                              << "新闻" << false << QStringList{"平台公告", "本店新闻"}
                              << QStringList{"glob", "xiwe"} << true;
        QTest::newRow("documents") << "frmDOCU_WEB"
                                   << "docu"
                                   << "P_ID=0 and(qiye_id=0 or qiye_id=1)"
                                   << "文档" << true << QStringList{"会员手册", "本店文件"}
                                   << QStringList{"glob", "docu"} << false;
    }
    void openingListsTheTopLevel() {
        QFETCH(QString, window);
        QFETCH(QString, table);
        QFETCH(QString, condition);
        QFETCH(QString, rootText);
        QFETCH(bool, rootChecked);
        QFETCH(QStringList, children);
        QFETCH(QStringList, tags);
        QFETCH(bool, addAtLoad);
        QVERIFY(loginDemo(*portal_));
        portal_->clearRequests();
        FrmTreeEditor *w = open(window);
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->objectName(), window);
        // Exactly one request: the top level of the firm's own and the portal-wide entries.
        QCOMPARE(requestLines(*portal_),
                 QStringList{"GET _vti_product/_vti_detail_field_s.asp STABLE=" + table +
                             " STRDATA=id,docu_no,noth,qiye_id, STOTHER=" + condition +
                             " STORDER=ID"});
        QCOMPARE(root(w)->text(0), rootText);
        // The root gets key "0 ID" and tag bume, even though only one request is sent, so it is
        // built in the window and not read from the portal.
        QCOMPARE(KeyedItems::key(root(w)), QStringLiteral("0 ID"));
        QCOMPARE(KeyedItems::tag(root(w)), QStringLiteral("bume"));
        QCOMPARE(KeyedItems::checked(root(w)), rootChecked);
        QVERIFY(root(w)->isExpanded());
        QCOMPARE(childTexts(root(w)), children);
        // The portal-wide entry is tagged glob, and the firm's own entry is tagged with the table
        // name.
        QCOMPARE(KeyedItems::tag(root(w)->child(0)), tags[0]);
        QCOMPARE(KeyedItems::tag(root(w)->child(1)), tags[1]);
        QCOMPARE(KeyedItems::key(root(w)->child(1)), QStringLiteral("2 ID"));
        QCOMPARE(button(w, "Add")->isEnabled(), addAtLoad);
        QVERIFY(!button(w, "Update")->isEnabled());
        // Loading again keeps the window as it is.
        QCOMPARE(Forms::load(window), w);
        QCOMPARE(requestLines(*portal_).size(), 1);
    }

    // A title wider than the tree is scrolled to, not cut off.
    void longTitlesAreScrolledTo_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("title");
        QTest::newRow("news") << "frmXIWE_WEB"
                              << "本店新闻";
        QTest::newRow("documents") << "frmDOCU_WEB"
                                   << "本店文件";
    }
    // The tree is 60 px wide, so the title cannot fit. QTRY waits because the column width and the
    // scroll range are updated after layout events.
    void longTitlesAreScrolledTo() {
        QFETCH(QString, window);
        QFETCH(QString, title);
        QVERIFY(loginDemo(*portal_));
        FrmTreeEditor *w = open(window);
        QVERIFY(w);
        w->TreeView1->setFixedWidth(60);
        QTreeWidgetItem *node = childByText(root(w), title);
        QVERIFY(node);
        // needed is the title's pixel width in the tree's own font, the least the item's rectangle
        // must span.
        const int needed = w->TreeView1->fontMetrics().horizontalAdvance(node->text(0));
        QTRY_VERIFY(w->TreeView1->visualItemRect(node).width() >= needed);
        QTRY_VERIFY(w->TreeView1->horizontalScrollBar()->maximum() > 0);
    }

    void vipAddsAndSavesAnEntry_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("ownBody");
        QTest::addColumn<QStringList>("ownChildren");
        QTest::addColumn<QString>("newText");
        QTest::newRow("news") << "frmXIWE_WEB"
                              << "xiwe"
                              << "本店新闻"
                              << "本店新闻栏目。" << QStringList{"春季图书订货会", "新店开业"}
                              << "新添新闻";
        QTest::newRow("documents")
            << "frmDOCU_WEB"
            << "docu"
            << "本店文件"
            << "本店对外发布的文件。" << QStringList{"供货协议范本"} << "新添文件";
    }
    // Add puts a keyless child under the clicked own node and makes that child the current item.
    // currentNode() still points at the parent, so a second Add makes a sibling.
    void vipAddsAndSavesAnEntry() {
        QFETCH(QString, window);
        QFETCH(QString, table);
        QFETCH(QString, own);
        QFETCH(QString, ownBody);
        QFETCH(QStringList, ownChildren);
        QFETCH(QString, newText);
        QVERIFY(loginDemo(*portal_));
        FrmTreeEditor *w = open(window);
        QTreeWidgetItem *ownNode = childByText(root(w), own);
        click(w->TreeView1, ownNode);
        QCOMPARE(w->currentNode(), ownNode);
        QCOMPARE(w->txtFields_0->toPlainText(), ownBody);
        QCOMPARE(childTexts(ownNode), ownChildren);
        QVERIFY(button(w, "Add")->isEnabled());
        QVERIFY(button(w, "Update")->isEnabled());

        button(w, "Add")->trigger();
        QTreeWidgetItem *added = w->TreeView1->currentItem();
        QCOMPARE(added->parent(), ownNode);
        QCOMPARE(added->text(0), newText);
        QVERIFY(KeyedItems::key(added).isEmpty());
        QCOMPARE(w->txtFields_0->toPlainText(), newText);
        QCOMPARE(w->currentNode(), ownNode); // a second Add adds a sibling

        // The highest seeded id is taken before the save, so the check below proves that a new row
        // was inserted.
        const int lastSeeded = portal_->scalar("SELECT max(id) FROM " + table).toInt();
        portal_->clearRequests();
        button(w, "Update")->trigger();
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("保存成功！！！"));
        const auto saves = portal_->requestsTo("_vti_product/_vti_add.asp");
        // Saving a new entry takes two requests: a GET for the record, then a POST with the body.
        QCOMPARE(saves.size(), 2);
        // The save carries no structure number and names the id alone.
        QCOMPARE(saves[0].method, QStringLiteral("GET"));
        // P_ID=2 is the own node's key ("2 ID"), NOTH=False comes from the unchecked new item, and
        // the firm name comes with the session's firm id.
        QCOMPARE(params(saves[0]),
                 (QStringList{"STABLE=" + table, "STOTHER=id=0", "QIYE_ID=1", "QIYE=凯瑞达演示书店",
                              "P_ID=2", "DOCU_NO=" + newText, "NOTH=False"}));
        const QString newId =
            portal_->scalar("SELECT max(id) FROM " + table + " WHERE docu_no = ?", {newText})
                .toString();
        QVERIFY(newId.toInt() > lastSeeded);
        // Then the body, under the answered id.
        QCOMPARE(saves[1].method, QStringLiteral("POST"));
        // The POST uses the id the portal returned for the insert, and after it the item's key
        // becomes "<newId> ID".
        QCOMPARE(params(saves[1]),
                 (QStringList{"STABLE=" + table, "STOTHER=id=" + newId, "DOCU=" + newText}));
        QCOMPARE(KeyedItems::key(added), newId + " ID");
        QCOMPARE(portal_
                     ->scalar("SELECT p_id || '|' || qiye_id || '|' || docu FROM " + table +
                                  " WHERE id = ?",
                              {newId})
                     .toString(),
                 "2|1|" + newText);

        // A second save of the same node updates the same record.
        added->setText(0, QStringLiteral("改名的条目"));
        // A newline and a tag in the body: the check below expects "<br>" for the newline and
        // "&lt;b&gt;" for "<b>".
        w->txtFields_0->setPlainText(QStringLiteral("第一行\n第二行 <b>"));
        button(w, "Update")->trigger();
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("保存成功！！！"));
        QCOMPARE(portal_
                     ->scalar("SELECT count(*) FROM " + table + " WHERE id = ? AND docu_no = ?",
                              {newId, QStringLiteral("改名的条目")})
                     .toInt(),
                 1);
        QCOMPARE(portal_->scalar("SELECT docu FROM " + table + " WHERE id = ?", {newId}).toString(),
                 QStringLiteral("第一行<br>第二行 &lt;b&gt;"));
    }

    // Free and standard members: canAdd() is true on both nodes, yet the button stays off, so the
    // member level gates Add separately from canAdd().
    void addNeedsAVipMember_data() {
        QTest::addColumn<int>("level");
        QTest::newRow("free member") << 0;
        QTest::newRow("standard member") << 1;
    }
    void addNeedsAVipMember() {
        QFETCH(int, level);
        QVERIFY(loginDemo(*portal_, level));
        FrmTreeEditor *w = open("frmXIWE_WEB");
        QVERIFY(!button(w, "Add")->isEnabled());
        for (const char *text : {"本店新闻", "平台公告"}) {
            click(w->TreeView1, childByText(root(w), text));
            QVERIFY(w->canAdd());
            QVERIFY2(!button(w, "Add")->isEnabled(), text);
        }
    }

    // On the portal-wide entry Add is on but Update is off. On the root both are off, and its body
    // read asks for ID=0.
    void rightsFollowTheNodeClicked() {
        QVERIFY(loginDemo(*portal_));
        FrmTreeEditor *w = open("frmXIWE_WEB");
        QTreeWidgetItem *glob = childByText(root(w), "平台公告");
        click(w->TreeView1, glob);
        QCOMPARE(w->txtFields_0->toPlainText(),
                 QStringLiteral(
                     "本平台将于每周日凌晨二时至四时进行例行维护。\n维护期间暂停登录，敬请谅解。"));
        QVERIFY(button(w, "Add")->isEnabled());
        QVERIFY(!button(w, "Update")->isEnabled());
        // The root asks for body 0, which does not exist: the box keeps its text.
        portal_->clearRequests();
        click(w->TreeView1, root(w));
        QVERIFY(!button(w, "Add")->isEnabled());
        QVERIFY(!button(w, "Update")->isEnabled());
        QCOMPARE(
            portal_->requestsTo("_vti_product/_vti_detail_field_s.asp").last().value(u"STOTHER"),
            QStringLiteral("ID=0"));
        QVERIFY(w->txtFields_0->toPlainText().startsWith(QStringLiteral("本平台")));
    }

    // The selection moves by setCurrentItem without a click. Update must still refuse the
    // portal-wide entry, sending nothing to _vti_add and leaving the row unchanged.
    void aPortalWideNodeIsNeverSaved() {
        QVERIFY(loginDemo(*portal_));
        FrmTreeEditor *w = open("frmXIWE_WEB");
        QTreeWidgetItem *glob = childByText(root(w), "平台公告");
        click(w->TreeView1, childByText(root(w), "本店新闻"));
        QVERIFY(button(w, "Update")->isEnabled());
        // The selection moves to the portal-wide entry without a click (keyboard).
        w->TreeView1->setCurrentItem(glob);
        glob->setText(0, QStringLiteral("被改的公告"));
        portal_->clearRequests();
        button(w, "Update")->trigger();
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("保存失败！！！"));
        QVERIFY(portal_->requestsTo("_vti_product/_vti_add.asp").isEmpty());
        QCOMPARE(
            portal_->scalar("SELECT docu_no || '|' || qiye_id FROM xiwe WHERE id = 1").toString(),
            QStringLiteral("平台公告|0"));
    }

    // Ticking an unselected child makes it both the current item and the current node, and loads
    // its body with one request and no child read. The save then stores noth 1 for id 4.
    void checkingAnotherEntrySelectsIt() {
        QVERIFY(loginDemo(*portal_));
        FrmTreeEditor *w = open("frmXIWE_WEB");
        QTreeWidgetItem *own = childByText(root(w), "本店新闻");
        click(w->TreeView1, own);
        QTreeWidgetItem *opening = childByText(own, "新店开业");
        QVERIFY(!KeyedItems::checked(opening));
        portal_->clearRequests();
        clickCheckBox(w->TreeView1, opening);
        QVERIFY(KeyedItems::checked(opening));
        QCOMPARE(w->TreeView1->currentItem(), opening);
        QCOMPARE(w->currentNode(), opening);
        QCOMPARE(w->txtFields_0->toPlainText(), QStringLiteral("中关村分店下月开业。"));
        // No child request for a check, only the body.
        QCOMPARE(requestLines(*portal_).size(), 1);
        button(w, "Update")->trigger();
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("保存成功！！！"));
        QCOMPARE(portal_->scalar("SELECT noth || '|' || docu FROM xiwe WHERE id = 4").toString(),
                 QStringLiteral("1|中关村分店下月开业。"));
    }

    // Without a connection a click or a check on a node fetches nothing and
    // says so, once each.
    void offlineClicksSaySo_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("news") << "frmXIWE_WEB";
        QTest::newRow("documents") << "frmDOCU_WEB";
    }
    // Offline, a click and a tick each show one failure box; currentNode() stays null and no
    // children are read.
    void offlineClicksSaySo() {
        QFETCH(QString, window);
        QVERIFY(loginDemo(*portal_));
        FrmTreeEditor *w = open(window);
        QTreeWidgetItem *first = root(w)->child(0);
        QVERIFY(first);
        Config::WebRoot = QStringLiteral("HTTP://192.0.2.1/");
        OnlineClient::goOffline();
        portal_->clearRequests();
        {
            ModalBoxes boxes;
            click(w->TreeView1, first);
            clickCheckBox(w->TreeView1, first);
            QCOMPARE(boxes.seen(), QStringList(2, QStringLiteral("网络连接失败！！！")));
        }
        QVERIFY(portal_->requests().isEmpty());
        QVERIFY(!w->currentNode());
        QCOMPARE(first->childCount(), 0);
    }

    void memberWindowsCloseOnAnotherLogin_data() {
        QTest::addColumn<QString>("window");
        for (const char *name : {"frmXIWE_WEB", "frmDOCU_WEB", "FrmQUST_WEB", "frmPUBL_WEB"})
            QTest::newRow(name) << name;
    }
    // dropMemberCaches() unloads each member window in the rows but leaves FrmView loaded.
    void memberWindowsCloseOnAnotherLogin() {
        QFETCH(QString, window);
        QVERIFY(loginDemo(*portal_));
        QVERIFY(Forms::load(window));
        QVERIFY(Forms::load("FrmView"));
        Forms::dropMemberCaches();
        QVERIFY(!Forms::isLoaded(window));
        QVERIFY(Forms::isLoaded("FrmView"));
    }

    // The server stores the record (the add answers id 41) but fails the body's POST with status
    // 500. The session is set by hand so that the window reads from this server.
    void aBodyThatDidNotArriveFailsTheSave() {
        // A portal that stores the record but fails the body's POST.
        HttpTestServer server([](const HttpTestRequest &r) {
            HttpTestResponse out;
            if (r.method == "POST") {
                out.status = 500;
                return out;
            }
            // The add request gets one cell, the new id. Every other GET gets one row of four
            // cells in the list's field order: id, docu_no, noth, qiye_id.
            const QString cells = r.path().contains("_vti_add")
                                      ? QStringLiteral("<td>41</td>")
                                      : QStringLiteral("<td>7</td><td>我的新闻</td>"
                                                       "<td>False</td><td>5</td>");
            // The page is GBK-encoded, and the table comes after a start_pos marker.
            out.body = Gbk::encode("<html><body>start_pos<table><tr>" + cells +
                                   "</tr></table></body></html>");
            return out;
        });
        Config::WebRoot = server.baseUrl();
        testSession().FetchMode = 2;
        testSession().OwnFirmId = 5;
        testSession().MemberLevel = 2;
        FrmTreeEditor *w = open("frmXIWE_WEB");
        QTreeWidgetItem *mine = childByText(root(w), "我的新闻");
        QVERIFY(mine);
        click(w->TreeView1, mine);
        button(w, "Update")->trigger();
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("保存失败！！！"));
        // Exactly one POST is counted: the failed body is not sent again, and the save is reported
        // as failed.
        int posts = 0;
        for (const auto &r : server.requests())
            posts += r.method == "POST";
        QCOMPARE(posts, 1);
    }

    // Rows with ids 3 and 4 come back, then 3 again. The list stops at the repeat, so 丙 and 丁 (id
    // 8) are never added.
    void aRepeatedIdEndsTheChildList() {
        HttpTestServer server([](const HttpTestRequest &) {
            HttpTestResponse out;
            out.body = Gbk::encode(
                QStringLiteral("start_pos<table>"
                               "<tr><td>3</td><td>甲</td><td>True</td><td>0</td></tr>"
                               "<tr><td>4</td><td>乙</td><td>False</td><td>5</td></tr>"
                               "<tr><td>3</td><td>丙</td><td>False</td><td>5</td></tr>"
                               "<tr><td>8</td><td>丁</td><td>False</td><td>5</td></tr></table>"));
            return out;
        });
        Config::WebRoot = server.baseUrl();
        testSession().FetchMode = 2;
        testSession().OwnFirmId = 5;
        FrmTreeEditor *w = open("frmDOCU_WEB");
        QCOMPARE(childTexts(root(w)), (QStringList{"甲", "乙"}));
        // 甲 is checked from its True cell. 乙 has firm 5, the session's own firm, so it is tagged
        // docu.
        QVERIFY(KeyedItems::checked(root(w)->child(0)));
        QCOMPARE(KeyedItems::tag(root(w)->child(1)), QStringLiteral("docu"));
    }
};

QTEST_MAIN(TestTreeEditor)
#include "tst_treeeditor.moc"
