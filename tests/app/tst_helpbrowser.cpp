// The help browser against the portal emulator: the topic tree loaded level
// by level, the text of a topic, the splitter and the window's place.
#include "app/frmhelp.h"
#include "app/mdifrmmain.h"
#include "base/config.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "ui/splitpane.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

namespace {
const QString kReadPage = QStringLiteral("_vti_login/_vti_detail_field_s.asp");

// Topics whose titles arrive in reverse order of their ids: 2 has two
// sub-topics, one of which (4) has one of its own.
struct Topic {
    int id;
    const char *title;
    const char *text;
    int parent;
};
const Topic kTopics[] = {
    {1, "C 常见问题", "常见问题解答", 0}, {2, "B 商品管理", "第一行<br>第二行", 0},
    {3, "A 入门指南", "欢迎使用", 0},     {4, "添加商品", "点击增加", 2},
    {5, "发布商品", "勾选发布", 2},       {6, "填写属性", "逐项填写", 4},
};

QStringList childTexts(const QTreeWidgetItem *item) {
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out << item->child(i)->text(0);
    return out;
}

// The read requests since the last clear, as "STRDATA|STOTHER".
QStringList reads(const EmulatorFixture &emu) {
    QStringList out;
    for (const RequestLogEntry &e : emu.requestsTo(kReadPage))
        out << e.value(u"STRDATA").value_or(QString()) + u'|' +
                   e.value(u"STOTHER").value_or(QString());
    return out;
}

QTreeWidgetItem *findTopic(QTreeWidget *tree, const QString &title) {
    const auto found = tree->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

void press(QTreeWidget *tree, QTreeWidgetItem *item, Qt::MouseButton button = Qt::LeftButton) {
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), button, {}, tree->visualItemRect(item).center());
}

void mouse(QWidget *w, QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons held) {
    const QPointF local(x, 5);
    QMouseEvent event(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}
} // namespace

class TestHelpBrowser : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> emu_;
    std::unique_ptr<MDIFrmMAIN> main_;

    frmHELP *open() {
        emu_->clearRequests();
        auto *w = qobject_cast<frmHELP *>(Forms::show("frmHELP"));
        if (w && !QTest::qWaitForWindowExposed(w)) return nullptr;
        return w;
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        emu_ = std::make_unique<EmulatorFixture>(false);
        QVERIFY2(emu_->isRunning(), qPrintable(emu_->error()));
        for (const Topic &t : kTopics)
            QVERIFY(emu_->exec(
                "INSERT INTO help (id, help_no, help, p_id) VALUES (?, ?, ?, ?)",
                {t.id, QString::fromUtf8(t.title), QString::fromUtf8(t.text), t.parent}));
    }
    void init() {
        TestEnv::resetState();
        Config::WebRoot = emu_->webRoot();
        testSession().FetchMode = 2;
        main_ = std::make_unique<MDIFrmMAIN>();
        main_->resize(1100, 800);
        main_->show();
    }
    void cleanup() {
        TestEnv::unloadForms();
        main_.reset();
    }

    void loadListsTheTopLevel() {
        frmHELP *w = open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("系统帮助"));
        // One request at load, exactly these parameters in this order.
        const auto requests = emu_->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).method, QStringLiteral("GET"));
        QCOMPARE(requests.at(0).page, kReadPage);
        const ParamList expected{
            {"STABLE", "HELP"}, {"STRDATA", "id,help_no,"}, {"STOTHER", "P_ID=0"}};
        QCOMPARE(requests.at(0).params, expected);

        QCOMPARE(w->TreeView1->topLevelItemCount(), 1);
        QTreeWidgetItem *root = w->TreeView1->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("欢迎使用凯瑞达帮助"));
        QVERIFY(root->isExpanded());
        QVERIFY(root->data(0, frmHELP::TagRole).isNull());
        // Sorted by title, though they arrived the other way round.
        QCOMPARE(childTexts(root), (QStringList{"A 入门指南", "B 商品管理", "C 常见问题"}));
        QTreeWidgetItem *first = root->child(0);
        QCOMPARE(first->data(0, frmHELP::KeyRole).toString(), QStringLiteral("3 XID"));
        QCOMPARE(first->data(0, frmHELP::TagRole).toString(), QStringLiteral("help"));
        QVERIFY(!first->icon(0).isNull());
        QVERIFY(w->txtFields->toPlainText().isEmpty());
    }

    // A press loads the sub-topics of a topic that has none yet, and its
    // text every time.
    void pressLoadsChildrenOnceAndTextEachTime() {
        frmHELP *w = open();
        QTreeWidgetItem *goods = findTopic(w->TreeView1, "B 商品管理");
        QVERIFY(goods);
        emu_->clearRequests();
        press(w->TreeView1, goods);
        QCOMPARE(reads(*emu_), (QStringList{"id,help_no,|P_ID=2", "help,|ID=2"}));
        QCOMPARE(childTexts(goods), (QStringList{"发布商品", "添加商品"}));
        QVERIFY(goods->isExpanded());
        // "<br>" in the answer is a line break.
        QCOMPARE(w->txtFields->toPlainText().split(u'\n').size(), 2);
        QVERIFY(w->txtFields->toPlainText().startsWith(QStringLiteral("第一行")));
        QVERIFY(w->txtFields->toPlainText().endsWith(QStringLiteral("第二行")));

        emu_->clearRequests();
        press(w->TreeView1, goods);
        QCOMPARE(reads(*emu_), QStringList{"help,|ID=2"});
        QCOMPARE(goods->childCount(), 2);

        // A sub-topic loads its own level.
        QTreeWidgetItem *add = findTopic(w->TreeView1, "添加商品");
        emu_->clearRequests();
        press(w->TreeView1, add);
        QCOMPARE(reads(*emu_), (QStringList{"id,help_no,|P_ID=4", "help,|ID=4"}));
        QCOMPARE(childTexts(add), QStringList{"填写属性"});
        QCOMPARE(w->txtFields->toPlainText(), QStringLiteral("点击增加"));
    }

    // A topic without sub-topics asks again at every press; a right press
    // acts as a left one.
    void topicWithoutChildrenAsksEachTime() {
        frmHELP *w = open();
        QTreeWidgetItem *start = findTopic(w->TreeView1, "A 入门指南");
        emu_->clearRequests();
        press(w->TreeView1, start, Qt::RightButton);
        press(w->TreeView1, start);
        QCOMPARE(reads(*emu_), (QStringList{"id,help_no,|P_ID=3", "help,|ID=3",
                                            "id,help_no,|P_ID=3", "help,|ID=3"}));
        QCOMPARE(start->childCount(), 0);
        QCOMPARE(w->txtFields->toPlainText(), QStringLiteral("欢迎使用"));
    }

    void pressesThatSendNothing() {
        frmHELP *w = open();
        emu_->clearRequests();
        press(w->TreeView1, w->TreeView1->topLevelItem(0));
        // Below the last node.
        QTest::mouseClick(w->TreeView1->viewport(), Qt::LeftButton, {},
                          QPoint(10, w->TreeView1->viewport()->height() - 3));
        QVERIFY(emu_->requests().isEmpty());
        QVERIFY(w->txtFields->toPlainText().isEmpty());
    }

    // A failed read shows nothing: no message, no nodes, the text stays.
    void failedReadChangesNothing() {
        frmHELP *w = open();
        QTreeWidgetItem *start = findTopic(w->TreeView1, "A 入门指南");
        press(w->TreeView1, start);
        QCOMPARE(w->txtFields->toPlainText(), QStringLiteral("欢迎使用"));
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:9/");
        QTreeWidgetItem *goods = findTopic(w->TreeView1, "B 商品管理");
        press(w->TreeView1, goods);
        QCOMPARE(goods->childCount(), 0);
        QCOMPARE(w->txtFields->toPlainText(), QStringLiteral("欢迎使用"));
        QVERIFY(MsgBox::log().isEmpty());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // The window lies in the middle of the main window's inner area, the tree
    // 3180 twips wide at first.
    void placeAndLayout() {
        frmHELP *w = open();
        auto *frame = qobject_cast<QMdiSubWindow *>(w->frame());
        QVERIFY(frame);
        const QMdiArea *area = main_->mdiArea();
        QCOMPARE(frame->geometry().center(), area->rect().center());
        QCOMPARE(w->size(), QSize(Twips::toPx(9570), Twips::toPx(6885)));
        const int top = Twips::fromPx(w->Toolbar1->height()) + 5;
        const int height =
            Twips::fromPx(w->height()) - top - 5 - Twips::fromPx(w->StatusBar1->height());
        QCOMPARE(w->TreeView1->geometry(), Twips::rect(4, top, 3180, height));
        QCOMPARE(w->splitPane()->splitter()->geometry(), Twips::rect(3184, top, 50, height));
        QCOMPARE(w->txtFields->geometry().left(), Twips::toPx(3234));
        QCOMPARE(w->txtFields->geometry().right() + 1, w->width() - Twips::toPx(4));
    }

    // Dragging the bar with the mouse: black while dragged, the tree kept
    // 630 twips wide at least, the text pane too.
    void splitterDrag_data() {
        QTest::addColumn<int>("to"); // pixels from the bar's left
        QTest::addColumn<int>("treeWidth");
        const int width = Twips::fromPx(Twips::toPx(9570));
        QTest::newRow("far left") << -400 << 630;
        // The bar moves by the pointer's x within it: its left 3184 + 100 px.
        QTest::newRow("middle") << 100 << 3184 + Twips::fromPx(100) - 4;
        QTest::newRow("far right") << 600 << width - 630;
    }
    void splitterDrag() {
        QFETCH(int, to);
        QFETCH(int, treeWidth);
        frmHELP *w = open();
        QWidget *bar = w->splitPane()->splitter();
        QCOMPARE(bar->objectName(), QStringLiteral("Splitter"));
        mouse(bar, QEvent::MouseButtonPress, 3, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(bar->palette().color(QPalette::Window), QColor(Qt::black));
        mouse(bar, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(bar, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QVERIFY(bar->palette().color(QPalette::Window) != QColor(Qt::black));
        QCOMPARE(w->splitPane()->leftWidth(), treeWidth);
        QCOMPARE(Twips::fromPx(w->TreeView1->width()), Twips::fromPx(Twips::toPx(treeWidth)));
        // The bar and the text pane follow the tree; the pane keeps about 630
        // twips (630 less the gap and the bar's overlap of the tree's edge).
        QCOMPARE(bar->geometry().left(), Twips::toPx(treeWidth + 4));
        QCOMPARE(w->txtFields->geometry().left(), Twips::toPx(treeWidth + 54));
        QVERIFY(Twips::fromPx(w->txtFields->width()) >= 572 - 15);
    }

    void exitButtonUnloads() {
        frmHELP *w = open();
        QAction *exit = w->Toolbar1->findChild<QAction *>("Exit");
        QVERIFY(exit);
        QCOMPARE(exit->text(), QStringLiteral("退出"));
        exit->trigger();
        QVERIFY(!Forms::isLoaded("frmHELP"));
        // A new opening reads the tree again.
        QVERIFY(open());
        QCOMPARE(reads(*emu_), QStringList{"id,help_no,|P_ID=0"});
    }
};

QTEST_MAIN(TestHelpBrowser)
#include "tst_helpbrowser.moc"
