// The category tree picker against the portal emulator.
#include "base/config.h"
#include "base/gbk.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "emulatorfixture.h"
#include "httptestserver.h"
#include "modalanswer.h"
#include "onlineclient.h"
#include "pickertest.h"
#include "platform/forms.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "ui/tag.h"

#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace PickerTest;

namespace {
// Each tree level is read from this page, and the STOTHER condition names the parent whose
// children are asked for.
const QString FieldPage = QStringLiteral("_vti_login/_vti_detail_field_s.asp");

// Queues the action for frmGetLEBI, then opens the picker for the caller's box in IdBox mode. The
// result is true only when a category picked during this showing is accepted.
bool pick(TestCaller *caller, std::function<void(QWidget *)> act) {
    ModalAnswer::when("frmGetLEBI", std::move(act));
    return PickerCall::pickInto("frmGetLEBI", caller->txtTarget, PickerCall::Accepts::IdBox,
                                &caller->flags);
}
QTreeWidget *tree(QWidget *w) {
    return list(w, "TreeView1");
}
// The first exact match at any depth, or null; childTexts treats null as having no children.
QTreeWidgetItem *node(QWidget *w, const QString &text) {
    const auto found = tree(w)->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}
QStringList childTexts(QTreeWidgetItem *item) {
    QStringList out;
    for (int i = 0; item && i < item->childCount(); ++i)
        out << item->child(i)->text(0);
    return out;
}
// Each request's STOTHER condition in order, or an empty string when it is missing.
QStringList conditions(const EmulatorFixture &portal) {
    QStringList out;
    for (const auto &r : portal.requestsTo(FieldPage))
        out << r.value(u"STOTHER").value_or(QString());
    return out;
}
} // namespace

class TestCategoryPicker : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;

private slots:
    void initTestCase() {
        TestEnv::init();
        portal_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
    }
    // The trade id goes into each condition as HAYE_ID=3, and the trade name becomes the root's
    // label.
    void init() {
        TestEnv::resetState();
        OnlineClient::connect(*portal_);
        testSession().OwnTradeId = 3;
        testSession().OwnTradeName = "图书出版";
        portal_->clearRequests();
    }
    void cleanup() {
        ModalAnswer::cancelAll();
        TestEnv::unloadForms();
    }

    // The root's children come from P_ID=0. Pressing 自然科学 (id 6, as the tag shows) loads its
    // children with P_ID=6. A second press on a node that has children asks nothing, so exactly
    // two conditions are expected.
    void treeGrowsByPresses() {
        TestCaller *caller = TestCaller::open();
        QString rootText, title;
        QStringList top, sub, subAgain;
        QString idBox = "unset", nameBox = "unset";
        QVERIFY(pick(caller, [&](QWidget *w) {
            title = w->windowTitle();
            QTreeWidgetItem *root = tree(w)->topLevelItem(0);
            rootText = root->text(0);
            top = childTexts(root);
            idBox = box(w, "TextLebi_id");
            nameBox = box(w, "TextLebi");
            press(tree(w), root); // the root picks nothing
            press(tree(w), node(w, "自然科学"));
            sub = childTexts(node(w, "自然科学"));
            press(tree(w), node(w, "自然科学"), Qt::RightButton); // no second request
            subAgain = childTexts(node(w, "自然科学"));
            click(w, "commandC");
        }));
        QCOMPARE(title, QStringLiteral("选择类别"));
        QCOMPARE(rootText, QStringLiteral("图书出版"));
        QCOMPARE(top, (QStringList{"社会科学", "自然科学", "少儿读物"}));
        // Empty boxes at load: accepting before a press hands nothing back.
        QCOMPARE(idBox, QString());
        QCOMPARE(nameBox, QString());
        QCOMPARE(sub, (QStringList{"数学", "物理", "计算机"}));
        QCOMPARE(subAgain, sub);
        // The tag holds the picked id followed by " XID", and the box holds the picked label.
        QCOMPARE(Tag::of(caller->txtTarget), QStringLiteral("6 XID"));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("自然科学"));
        QCOMPARE(conditions(*portal_),
                 (QStringList{"P_ID=0 AND HAYE_ID=3", "P_ID=6 AND HAYE_ID=3"}));
        const auto first = portal_->requestsTo(FieldPage).first();
        QCOMPARE(first.value(u"STABLE").value_or(QString()), QStringLiteral("LEBI"));
        QCOMPARE(first.value(u"STRDATA").value_or(QString()), QStringLiteral("id,lebi,"));
    }

    // 童话 has no children, so each press on it asks again: two presses give two P_ID=11 requests.
    // Its id 11 also ends up in the tag.
    void leafAsksAtEveryPress() {
        TestCaller *caller = TestCaller::open();
        QVERIFY(pick(caller, [](QWidget *w) {
            press(tree(w), node(w, "少儿读物"));
            press(tree(w), node(w, "童话"));
            press(tree(w), node(w, "童话"));
            click(w, "commandC");
        }));
        QCOMPARE(Tag::of(caller->txtTarget), QStringLiteral("11 XID"));
        QCOMPARE(conditions(*portal_).count("P_ID=11 AND HAYE_ID=3"), 2);
    }

    // Accepting without a press returns false and leaves the preset tag "2 XID" and its text
    // alone.
    void firstAcceptAndCancel() {
        TestCaller *caller = TestCaller::open();
        Tag::set(caller->txtTarget, "2 XID");
        caller->txtTarget->setText("文学");
        // The first showing accepted without a press leaves the record's category.
        QVERIFY(!pick(caller, [](QWidget *w) { click(w, "commandC"); }));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("文学"));
        QCOMPARE(Tag::of(caller->txtTarget), QStringLiteral("2 XID"));
        // A pick, then cancel on the next showing, then accept: nothing.
        QVERIFY(pick(caller, [](QWidget *w) {
            press(tree(w), node(w, "社会科学"));
            click(w, "commandC");
        }));
        // Each showing starts with empty boxes, so after a cancel, accepting without a press hands
        // back nothing, and the earlier pick stays.
        QVERIFY(!pick(caller, [](QWidget *w) { click(w, "commandT"); }));
        QVERIFY(!pick(caller, [](QWidget *w) { click(w, "commandC"); }));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("社会科学"));
    }

    // A press followed by closing the window returns false and leaves the box unchanged.
    void closeBoxIsCancel() {
        TestCaller *caller = TestCaller::open();
        caller->txtTarget->setText("文学");
        QVERIFY(!pick(caller, [](QWidget *w) {
            press(tree(w), node(w, "社会科学"));
            w->close();
        }));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("文学"));
        QVERIFY(Forms::isLoaded("frmGetLEBI"));
        // Loaded afresh: the top level asked again.
        QCOMPARE(conditions(*portal_).count("P_ID=0 AND HAYE_ID=3"), 2);
    }

    void editedLabelIsHandedBack() {
        TestCaller *caller = TestCaller::open();
        QVERIFY(pick(caller, [](QWidget *w) {
            press(tree(w), node(w, "社会科学"));
            QTreeWidgetItem *history = node(w, "历史");
            // Labels can be edited; the edited text is handed back with the node's id (3 for 历史).
            QVERIFY(history->flags().testFlag(Qt::ItemIsEditable));
            history->setText(0, "中国历史");
            press(tree(w), history);
            click(w, "commandC");
        }));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("中国历史"));
        QCOMPARE(Tag::of(caller->txtTarget), QStringLiteral("3 XID"));
    }

    // With no trade name the root label is empty, and picking still works.
    void emptyTradeName() {
        testSession().OwnTradeName.clear();
        TestCaller *caller = TestCaller::open();
        QString rootText = "unset";
        QVERIFY(pick(caller, [&](QWidget *w) {
            rootText = tree(w)->topLevelItem(0)->text(0);
            press(tree(w), node(w, "自然科学"));
            click(w, "commandC");
        }));
        QCOMPARE(rootText, QString());
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("自然科学"));
    }

    void duplicateCategoryIsSkipped() {
        // Every level answers the same rows: ids the tree holds are skipped.
        HttpTestServer server([](const HttpTestRequest &) {
            HttpTestResponse a;
            a.body = Gbk::encode("start_pos<table><tr><td>1</td><td>甲</td></tr>"
                                 "<tr><td>2</td><td>乙</td></tr>"
                                 "<tr><td>1</td><td>甲二</td></tr>"
                                 "<tr><td>3</td><td>丙</td></tr></table>");
            return a;
        });
        // Points the client at the local server instead of the emulator for this test.
        Config::WebRoot = "HTTP://127.0.0.1:" + QString::number(server.port()) + "/";
        TestCaller *caller = TestCaller::open();
        QStringList top, sub;
        QVERIFY(pick(caller, [&](QWidget *w) {
            top = childTexts(tree(w)->topLevelItem(0));
            press(tree(w), node(w, "乙"));
            sub = childTexts(node(w, "乙"));
            click(w, "commandC");
        }));
        QCOMPARE(top, (QStringList{"甲", "乙", "丙"}));
        QCOMPARE(sub, QStringList{});
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("乙"));
    }
};

QTEST_MAIN(TestCategoryPicker)
#include "tst_categorypicker.moc"
