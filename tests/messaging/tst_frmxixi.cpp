// The message history window on a DATA.MDB with known rows: contacts, the
// messages with the contact picked (newest first), the full text of the
// message picked, its toolbar, picture and split panes.
#include "base/session.h"
#include "gateways/peerprotocol.h"
#include "messaging/frmxixi.h"
#include "messagingtest.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

namespace {
using MessagingTest::addXixiRow;
void click(QTreeWidget *list, QTreeWidgetItem *item) {
    QVERIFY(item);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

QStringList columns(QTreeWidgetItem *item) {
    QStringList out;
    for (int c = 0; c < item->columnCount(); ++c)
        out << item->text(c);
    return out;
}
} // namespace

class TestFrmXIXI : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;

    frmXIXI *open() {
        Forms::show("frmXIXI");
        return Forms::get<frmXIXI>("frmXIXI");
    }
    QTreeWidgetItem *contact(frmXIXI *w, const QString &name) {
        const auto found = w->ListView1->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

private slots:
    void initTestCase() { TestEnv::init(); }
    void init() {
        TestEnv::resetState();
        program_ = std::make_unique<TempProgramDir>();
        testSession().OwnFirmId = 12;
        testSession().OwnFirmName = QStringLiteral("M");
        MsgBox::clearLog();
        const QString db = program_->databasePath();
        // Sent directly to A, received through the portal from B.
        addXixiRow(db, 57, "A方", 12, "M", "2026-01-01 10:00:00", "第一条");
        addXixiRow(db, 57, "A方", 12, "M", "2026-01-02 09:00:00", "  第二条\r\n两行  ");
        addXixiRow(db, 12, "M", 58, "B方", "2026-01-03 08:00:00", "来自B（由服务器中转）");
        addXixiRow(db, 12, "M", 58, "B方", "2026-01-04 07:00:00", "");
        // Another member's messages on this machine are not its contacts.
        addXixiRow(db, 99, "X", 98, "Y", "2026-01-05 07:00:00", "别人的");
    }
    void cleanup() {
        TestEnv::unloadForms();
        program_.reset();
    }

    void contactsAreTheOtherParties() {
        frmXIXI *w = open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("消息查询"));
        QVERIFY(w->isVisible());
        QVERIFY(Forms::isLoaded("frmPeer")); // its load loads the message window, unshown
        QVERIFY(!Forms::get("frmPeer")->isVisible());
        QCOMPARE(w->ListView1->headerItem()->text(0), QStringLiteral("用户名称"));
        QCOMPARE(columns(w->ListView2->headerItem()),
                 QStringList({QStringLiteral("发布时间"), QString(), QStringLiteral("主题")}));
        QSet<QPair<QString, int>> got;
        for (int i = 0; i < w->ListView1->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = w->ListView1->topLevelItem(i);
            got.insert({item->text(0), item->data(0, Qt::UserRole).toInt()});
        }
        QCOMPARE(got, (QSet<QPair<QString, int>>{{QStringLiteral("A方"), 57},
                                                 {QStringLiteral("B方"), 58}}));
    }

    void messagesNewestFirstAndTheirText() {
        frmXIXI *w = open();
        QVERIFY(w);
        click(w->ListView1, contact(w, "A方"));
        QCOMPARE(w->ListView2->topLevelItemCount(), 2);
        QCOMPARE(columns(w->ListView2->topLevelItem(0)),
                 QStringList({"2026-01-02 09:00:00", "发送", "第二条\r\n两行"}));
        QCOMPARE(columns(w->ListView2->topLevelItem(1)),
                 QStringList({"2026-01-01 10:00:00", "发送", "第一条"}));
        click(w->ListView2, w->ListView2->topLevelItem(0));
        QCOMPARE(w->Text1->toPlainText(), QStringLiteral("  第二条\n两行  ")); // not trimmed

        // Another contact, then a message of its list: the new list's text.
        click(w->ListView1, contact(w, "B方"));
        QCOMPARE(w->ListView2->topLevelItemCount(), 2);
        QCOMPARE(columns(w->ListView2->topLevelItem(0)),
                 QStringList({"2026-01-04 07:00:00", "接收", ""}));
        QCOMPARE(columns(w->ListView2->topLevelItem(1)),
                 QStringList({"2026-01-03 08:00:00", "接收", "来自B（由服务器中转）"}));
        click(w->ListView2, w->ListView2->topLevelItem(1));
        QCOMPARE(w->Text1->toPlainText(), QStringLiteral("来自B（由服务器中转）"));
        click(w->ListView2, w->ListView2->topLevelItem(0));
        QCOMPARE(w->Text1->toPlainText(), QString()); // an empty message
    }

    void memberWithoutMessagesSeesNoContacts() {
        testSession().OwnFirmId = 77;
        frmXIXI *w = open();
        QVERIFY(w);
        QCOMPARE(w->ListView1->topLevelItemCount(), 0);
    }

    void toolbarPictureAndPanes() {
        frmXIXI *w = open();
        QVERIFY(w);
        auto *exit = w->Toolbar1->findChild<QAction *>("Exit");
        QVERIFY(exit);
        QCOMPARE(exit->text(), QStringLiteral("退出"));
        QTest::mouseClick(w->Image1, Qt::LeftButton);
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("朗拓明远数码科技中心"));
        // The split panes: contacts left of Splitter, messages above Splittes, text below.
        auto *splitter = w->findChild<QFrame *>("Splitter");
        auto *splittes = w->findChild<QFrame *>("Splittes");
        QVERIFY(splitter && splittes);
        // The bar touches the contacts' right edge (twips rounded to pixels).
        QVERIFY(qAbs(splitter->geometry().left() - (w->ListView1->geometry().right() + 1)) <= 1);
        QVERIFY(w->ListView2->geometry().left() > splitter->geometry().left());
        QVERIFY(splittes->geometry().top() >= w->ListView2->geometry().bottom());
        QVERIFY(w->Text1->geometry().top() > splittes->geometry().top());
        exit->trigger();
        QVERIFY(!Forms::isLoaded("frmXIXI"));
        QVERIFY(Forms::isLoaded("frmPeer")); // the message window stays
    }

    // The lists' columns fill their width exactly when the window opens and
    // after every change of its size; the time and the direction show whole,
    // and a text cut by its column shows whole in its tool tip.
    void columnsFitTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("as opened") << 0 << 0;
        QTest::newRow("narrow") << 420 << 300;
        QTest::newRow("wide") << 1100 << 600;
    }
    void columnsFitTheWidth() {
        QFETCH(int, width);
        QFETCH(int, height);
        const QString longName =
            QStringLiteral("一家名字非常非常非常非常非常非常长的合作伙伴贸易有限公司");
        const QString longText = QString(300, u'长') + QStringLiteral("尾");
        addXixiRow(program_->databasePath(), 59, longName, 12, "M", "2026-01-06 07:00:00",
                   longText);
        frmXIXI *w = open();
        QVERIFY(w);
        if (width > 0) w->frame()->resize(width, height);
        click(w->ListView1, contact(w, longName));
        QCOMPARE(w->ListView2->topLevelItemCount(), 1);
        auto fits = [](QTreeWidget *list) {
            int sum = 0;
            for (int c = 0; c < list->columnCount(); ++c)
                sum += list->columnWidth(c);
            return sum == list->viewport()->width();
        };
        QTRY_VERIFY(fits(w->ListView1));
        QTRY_VERIFY(fits(w->ListView2));
        QTreeWidgetItem *message = w->ListView2->topLevelItem(0);
        QCOMPARE(message->toolTip(2), longText);
        QCOMPARE(contact(w, longName)->toolTip(0), longName);
        QCOMPARE(contact(w, "A方")->toolTip(0), QString()); // shown whole: no tip
        if (width == 0 || width > 700) {
            const QFontMetrics fm(w->ListView2->font());
            QVERIFY(w->ListView2->columnWidth(0) > fm.horizontalAdvance(message->text(0)));
            QVERIFY(w->ListView2->columnWidth(1) > fm.horizontalAdvance(message->text(1)));
            QCOMPARE(message->toolTip(0), QString());
        }
        // Made wider again, the lists follow.
        w->frame()->resize(w->frame()->width() + 150, w->frame()->height());
        QTRY_VERIFY(fits(w->ListView1));
        QTRY_VERIFY(fits(w->ListView2));
    }
};

QTEST_MAIN(TestFrmXIXI)
#include "tst_frmxixi.moc"
