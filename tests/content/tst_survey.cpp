// The survey editor against the portal emulator.
#include "contenttest.h"
#include "emulatorfixture.h"
#include "platform/forms.h"
#include "content/frmqust_web.h"
#include "base/config.h"
#include "content/keyeditems.h"
#include "app/mdifrmmain.h"
#include "modalboxes.h"
#include "platform/msgbox.h"
#include "onlineclient.h"
#include "base/settingsstore.h"
#include "ui/splitpane.h"
#include "testenv.h"
#include "platform/tray.h"
#include "platform/twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace ContentTest;

namespace {
// Forms::load returns the form by name, and qobject_cast turns it into null if that form is not a
// FrmQUST_WEB, so the tests check the result with QVERIFY(w) before using it.
FrmQUST_WEB *open() {
    return qobject_cast<FrmQUST_WEB *>(Forms::load("FrmQUST_WEB"));
}
// Collects the four box texts in txtFields order, which matches the order of fields in the detail
// read (lebi_id, qust_no, qust, answ). So {"1", "DC001", ...} means category 1, number DC001, then
// title and answer.
QStringList boxes(FrmQUST_WEB *w) {
    QStringList out;
    for (QLineEdit *b : w->txtFields)
        out << b->text();
    return out;
}
// A portal elsewhere, with no connection up.
void goOffline() {
    // Both steps are needed: the web root points away from the emulator and the client is marked
    // offline. The offline tests then expect an empty emulator request log.
    Config::WebRoot = QStringLiteral("HTTP://192.0.2.1/");
    OnlineClient::goOffline();
}
} // namespace

// Each test gets a fresh emulator and a demo login from init(). The forms are unloaded and the
// emulator dropped in cleanup(), so no window or request log carries over into the next test.
class TestSurvey : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;

private slots:
    void initTestCase() { TestEnv::init(); }
    // The order matters: state is reset before the emulator starts, and the login runs before
    // clearRequests(). That way every request list checked in a test holds only what the survey
    // window itself sent.
    void init() {
        TestEnv::resetState();
        SettingsStore::remove("DialupInterfaces");
        Config::AccessType = 2; // a proxy network counts as online
        portal_ = std::make_unique<EmulatorFixture>();
        // If the emulator did not start, its error text becomes the failure message, and the test
        // stops here instead of failing later on missing requests.
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
        // Level 0 is the free member, the lowest level; the Add check further down relies on this.
        QVERIFY(loginDemo(*portal_, 0));
        portal_->clearRequests();
    }
    // The message log is cleared so that a logged box does not count toward MsgBox::log().size()
    // in the next test.
    void cleanup() {
        MsgBox::clearLog();
        TestEnv::unloadForms();
        portal_.reset();
    }

    // Opening sends exactly two reads in this order: the firm's list, sorted by NOTH then ID, and
    // then the detail of the first survey (id=1).
    void openingListsAndLoadsTheFirstSurvey() {
        FrmQUST_WEB *w = open();
        QVERIFY(w && w->isVisible());
        QCOMPARE(requestLines(*portal_),
                 (QStringList{"GET _vti_product/_vti_detail_field_s.asp STABLE=QUST "
                              "STRDATA=id,qust,diji,noth, STOTHER=QIYE_ID=1 STORDER=NOTH,ID",
                              "GET _vti_product/_vti_detail_field_s.asp STABLE=QUST "
                              "STRDATA=lebi_id,qust_no,qust,answ, STOTHER=id=1"}));
        // The emulator's seed data has two surveys for firm 1, so the list has two rows.
        QCOMPARE(w->ListView1->topLevelItemCount(), 2);
        QTreeWidgetItem *first = w->ListView1->topLevelItem(0);
        QCOMPARE(first->text(0), QStringLiteral("您最喜欢的图书类别"));
        QCOMPARE(first->text(1), QStringLiteral("12"));
        QVERIFY(KeyedItems::checked(first));
        QVERIFY(!KeyedItems::checked(w->ListView1->topLevelItem(1)));
        // The first row becomes current and its boxes are filled. Filling them is not an edit, so
        // the window is not dirty.
        QCOMPARE(w->currentItem(), first);
        QCOMPARE(boxes(w), (QStringList{"1", "DC001", "您最喜欢的图书类别", "谢谢您的参与！"}));
        QVERIFY(!w->isDirty());
        // Even a free member adds surveys.
        QVERIFY(button(w, "Add")->isEnabled());
        QVERIFY(button(w, "Update")->isEnabled());
        QCOMPARE(w->ListView1->headerItem()->text(0), QStringLiteral("名称"));
        QCOMPARE(w->ListView1->headerItem()->text(1), QStringLiteral("浏览"));
        QCOMPARE(w->Label7->text(), QStringLiteral("编    号"));
    }

    // The layout is checked at two sizes, so it must be recomputed on every resize, not fixed once
    // at load.
    void theBoxesFollowTheRightPane() {
        FrmQUST_WEB *w = open();
        for (const QSize size : {QSize(640, 400), QSize(900, 500)}) {
            w->resize(size);
            // List on the left, the bar, then the pane holding the boxes.
            // (whole pixels: 15 twips each, so edges may differ by one)
            QVERIFY(qAbs(w->Picture1->geometry().left() -
                         (w->split->splitter()->geometry().right() + 1)) <= 1);
            for (QLineEdit *box : w->txtFields) {
                // Box width is the pane width minus 1000 twips. At 15 twips per pixel, a 400 px
                // pane is 6000 twips, minus 1000 leaves 5000 twips, about 333 px.
                QCOMPARE(box->width(), Twips::toPx(Twips::fromPx(w->Picture1->width()) - 1000));
                QCOMPARE(box->x(), Twips::toPx(930));
            }
        }
        // The fourth box's top edge is fixed at 1095 twips and does not change with the window
        // size.
        QCOMPARE(w->txtFields[3]->y(), Twips::toPx(1095));
        // Dragging the bar narrows the list and widens the boxes.
        const int before = w->txtFields[0]->width();
        // The bar is moved 900 units to the left. The list loses that width and the right pane
        // gains it, so every box grows by Twips::toPx(900).
        w->split->Splitter_MouseDown(1, 0);
        w->split->Splitter_MouseMove(-900);
        w->split->Splitter_MouseUp(-900);
        QCOMPARE(w->txtFields[0]->width(), before + Twips::toPx(900));
    }

    // Here the survey window is opened through the main window's menu, not through Forms::load
    // directly.
    void theMenuOpensItInsideTheMainWindow() {
        MDIFrmMAIN main;
        TrayAdd();
        main.resize(900, 600);
        main.show();
        main.menuItem("mnuQust_WEB")->trigger();
        auto *w = qobject_cast<FrmQUST_WEB *>(Forms::get("FrmQUST_WEB"));
        QVERIFY(w && w->isVisible());
        // The frame is a QMdiSubWindow, so the form is hosted as a child of the MDI main window,
        // and the title is set on that frame.
        QVERIFY(qobject_cast<QMdiSubWindow *>(w->frame()));
        QCOMPARE(w->frame()->windowTitle(), QStringLiteral("调查登记"));
        QVERIFY(w->width() >= 600);
        // Chosen again while loaded: nothing is asked of the portal.
        const auto before = portal_->requests().size();
        main.menuItem("mnuQust_WEB")->trigger();
        QCOMPARE(portal_->requests().size(), before);
        Forms::unload("FrmQUST_WEB");
    }

    void aMemberWithoutSurveys() {
        // Firm 1's surveys are deleted in the emulator before the window reads its list, so the
        // list comes back empty.
        portal_->exec("DELETE FROM qust WHERE qiye_id = 1");
        FrmQUST_WEB *w = open();
        QCOMPARE(w->ListView1->topLevelItemCount(), 0);
        QCOMPARE(boxes(w), (QStringList{"", "", "", ""}));
        QVERIFY(button(w, "Add")->isEnabled());
        // With no row selected, Update starts disabled. The test enables it by hand to reach the
        // handler anyway.
        QVERIFY(!button(w, "Update")->isEnabled());
        // Update without changes sends nothing.
        portal_->clearRequests();
        button(w, "Update")->setEnabled(true);
        button(w, "Update")->trigger();
        // No request and no status message means the handler returns before saving when nothing
        // has changed.
        QVERIFY(portal_->requests().isEmpty());
        QVERIFY(w->StatusBar1->currentMessage().isEmpty());
    }

    // Add makes a third top-level row that is checked and current, fills the boxes with defaults
    // and marks the window dirty. The first Update then inserts the row and gives it a key.
    void addAndSaveASurvey() {
        FrmQUST_WEB *w = open();
        button(w, "Add")->trigger();
        QTreeWidgetItem *added = w->ListView1->topLevelItem(2);
        QCOMPARE(added->text(0), QStringLiteral("新添调查"));
        QVERIFY(KeyedItems::checked(added));
        QCOMPARE(w->currentItem(), added);
        QCOMPARE(boxes(w), (QStringList{"图书出版", "NO", "新添调查", "谢谢"}));
        QVERIFY(w->isDirty());
        portal_->clearRequests();
        button(w, "Update")->trigger();
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("保存成功！！！"));
        const auto saves = portal_->requestsTo("_vti_product/_vti_add.asp");
        QCOMPARE(saves.size(), 1);
        // For a new row the condition holds id=0, and NOTH=True comes from the checked mark. No
        // LEBI_ID field is sent, although box 0 shows a category.
        QCOMPARE(params(saves[0]),
                 (QStringList{"STABLE=qust", "STOTHER=id=0 and qiye_id=1", "QIYE_ID=1",
                              "QUST_NO=NO", "QUST=新添调查", "ANSW=谢谢", "NOTH=True"}));
        // The new id is read back from the emulator's database as the largest id, and the item's
        // key must then be "<id> ID".
        const QString id = portal_->scalar("SELECT max(id) FROM qust").toString();
        QCOMPARE(KeyedItems::key(added), id + " ID");
        QVERIFY(!w->isDirty());
        // A second save updates the same survey; the category box is never sent.
        w->txtFields[0]->setText(QStringLiteral("99"));
        w->txtFields[2]->setText(QStringLiteral("改名的调查"));
        button(w, "Update")->trigger();
        QCOMPARE(portal_->requestsTo("_vti_product/_vti_add.asp").last().value(u"stother"),
                 "id=" + id + " and qiye_id=1");
        QCOMPARE(added->text(0), QStringLiteral("改名的调查"));
        // ifnull maps a missing lebi_id to '', so "改名的调查|" shows that the title was updated and
        // the "99" typed into box 0 never reached the database.
        QCOMPARE(
            portal_
                ->scalar("SELECT qust || '|' || ifnull(lebi_id, '') FROM qust WHERE id = ?", {id})
                .toString(),
            QStringLiteral("改名的调查|"));
    }

    void aRefusedSaveKeepsTheEdits() {
        FrmQUST_WEB *w = open();
        // The survey went to another firm since the list was read: the portal answers 0.
        portal_->exec("UPDATE qust SET qiye_id = 2 WHERE id = 1");
        w->txtFields[3]->setText(QStringLiteral("新的答复"));
        button(w, "Update")->trigger();
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("保存失败！！！"));
        // After a refused save the dirty flag, the key and the typed text all stay as they were,
        // so the same save can be tried again.
        QVERIFY(w->isDirty());
        QCOMPARE(KeyedItems::key(w->currentItem()), QStringLiteral("1 ID"));
        QCOMPARE(w->txtFields[3]->text(), QStringLiteral("新的答复"));
        QCOMPARE(portal_->scalar("SELECT answ FROM qust WHERE id = 1").toString(),
                 QStringLiteral("谢谢您的参与！"));
    }

    // Each row gives the answer to the unsaved-changes prompt, then what survey 1 must store,
    // which row ends up current, the answer box text and the status message.
    void leavingAChangedSurvey_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("storedAnswer");
        QTest::addColumn<int>("currentRow");
        QTest::addColumn<QString>("boxShown");
        QTest::addColumn<QString>("status");
        // Yes saves the edit first and then moves to row 1, showing that row's answer.
        QTest::newRow("yes") << int(QMessageBox::Yes) << "改过的答复" << 1 << "感谢您的意见。"
                             << "保存成功！！！";
        // No drops the edit: survey 1 keeps its stored answer, the window moves on and the status
        // stays empty.
        QTest::newRow("no") << int(QMessageBox::No) << "谢谢您的参与！" << 1 << "感谢您的意见。"
                            << "";
        // Cancel keeps row 0 current with the edited text still in the box, and nothing is stored.
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << "谢谢您的参与！" << 0 << "改过的答复"
                                << "";
    }
    void leavingAChangedSurvey() {
        QFETCH(int, answer);
        QFETCH(QString, storedAnswer);
        QFETCH(int, currentRow);
        QFETCH(QString, boxShown);
        QFETCH(QString, status);
        FrmQUST_WEB *w = open();
        w->txtFields[3]->setText(QStringLiteral("改过的答复"));
        // The answer is queued before the click, so the prompt raised by the click takes it
        // without showing a dialog.
        MsgBox::queueAnswer(QMessageBox::StandardButton(answer));
        click(w->ListView1, w->ListView1->topLevelItem(1));
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("数据尚未保存，是否保存"));
        QCOMPARE(MsgBox::log().first().buttons,
                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(portal_->scalar("SELECT answ FROM qust WHERE id = 1").toString(), storedAnswer);
        QCOMPARE(w->currentItem(), w->ListView1->topLevelItem(currentRow));
        QCOMPARE(w->txtFields[3]->text(), boxShown);
        QCOMPARE(w->StatusBar1->currentMessage(), status);
        // The window stays dirty only in the Cancel row, where the edit is neither saved nor
        // dropped.
        QCOMPARE(w->isDirty(), currentRow == 0);
    }

    // Ticking another survey while an edit is pending asks the question once. After No, the ticked
    // survey becomes current, and its new flag is the pending change.
    void aCheckOnAnotherSurveyOpensIt() {
        FrmQUST_WEB *w = open();
        QTreeWidgetItem *second = w->ListView1->topLevelItem(1);
        w->txtFields[1]->setText(QStringLiteral("改过的编号"));
        MsgBox::queueAnswer(QMessageBox::No);
        clickCheckBox(w->ListView1, second);
        QVERIFY(KeyedItems::checked(second));
        QCOMPARE(MsgBox::log().size(), 1);
        // The boxes now show the survey whose flag changed, and the change is pending.
        QCOMPARE(w->currentItem(), second);
        QCOMPARE(w->ListView1->currentItem(), second);
        QCOMPARE(boxes(w), (QStringList{"1", "DC002", "您对送货速度是否满意", "感谢您的意见。"}));
        QVERIFY(w->isDirty());
        button(w, "Update")->trigger();
        // The save stores survey 2 with noth 1, and survey 1 keeps DC001 because the edit to it
        // was dropped.
        QCOMPARE(portal_->scalar("SELECT qust_no || '|' || noth FROM qust WHERE id = 2").toString(),
                 QStringLiteral("DC002|1"));
        QCOMPARE(portal_->scalar("SELECT qust_no FROM qust WHERE id = 1").toString(),
                 QStringLiteral("DC001"));
    }

    // The same tick with the question box really shown and answered inside
    // its own modal wait: one question, one read of the ticked survey, and
    // the tick is what the next save stores.
    void aTickAsksOnceWithARealBox_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("firstNumber");
        QTest::newRow("no") << int(QMessageBox::No) << "DC001";
        QTest::newRow("yes") << int(QMessageBox::Yes) << "改过的编号";
    }
    // ModalBoxes answers a real message box inside its own modal wait. The scope closes it before
    // the requests are counted.
    void aTickAsksOnceWithARealBox() {
        QFETCH(int, answer);
        QFETCH(QString, firstNumber);
        FrmQUST_WEB *w = open();
        QTreeWidgetItem *second = w->ListView1->topLevelItem(1);
        w->txtFields[1]->setText(QStringLiteral("改过的编号"));
        // Requests are cleared so that only reads caused by the tick are counted. Exactly one
        // detail read for id=2 means the click that comes with the tick does not load the survey a
        // second time.
        portal_->clearRequests();
        {
            ModalBoxes boxes({QMessageBox::StandardButton(answer)});
            clickCheckBox(w->ListView1, second);
            // seen() is read inside the scope, while the ModalBoxes object still exists.
            QCOMPARE(boxes.seen(), QStringList{QStringLiteral("数据尚未保存，是否保存")});
        }
        const auto reads = portal_->requestsTo("_vti_product/_vti_detail_field_s.asp");
        QCOMPARE(reads.size(), 1);
        QVERIFY(params(reads[0]).contains(QStringLiteral("STOTHER=id=2")));
        QVERIFY(KeyedItems::checked(second));
        QCOMPARE(w->currentItem(), second);
        QVERIFY(w->isDirty());
        button(w, "Update")->trigger();
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("保存成功！！！"));
        QCOMPARE(portal_->scalar("SELECT qust_no || '|' || noth FROM qust WHERE id = 2").toString(),
                 QStringLiteral("DC002|1"));
        // In the "yes" row survey 1 was saved with the edited number before the switch; in the
        // "no" row it keeps DC001.
        QCOMPARE(portal_->scalar("SELECT qust_no FROM qust WHERE id = 1").toString(), firstNumber);
    }

    // After Cancel, the tick is taken back and the first survey stays current with its edit
    // pending. The later Update then stores that edit under survey 1, while survey 2's flag stays
    // 0.
    void aCancelledCheckIsTakenBack() {
        FrmQUST_WEB *w = open();
        QTreeWidgetItem *first = w->ListView1->topLevelItem(0);
        QTreeWidgetItem *second = w->ListView1->topLevelItem(1);
        w->txtFields[1]->setText(QStringLiteral("改过的编号"));
        MsgBox::queueAnswer(QMessageBox::Cancel);
        clickCheckBox(w->ListView1, second);
        QVERIFY(!KeyedItems::checked(second));
        QCOMPARE(w->currentItem(), first);
        QCOMPARE(w->txtFields[1]->text(), QStringLiteral("改过的编号"));
        // The pending edit is still saved under its own survey.
        button(w, "Update")->trigger();
        QCOMPARE(portal_->scalar("SELECT qust_no FROM qust WHERE id = 1").toString(),
                 QStringLiteral("改过的编号"));
        QCOMPARE(portal_->scalar("SELECT noth FROM qust WHERE id = 2").toInt(), 0);
    }

    // Offline, each of the four actions shows the connection failure box once, and nothing changes
    // apart from the tick mark. Exit does not close the window.
    void offlineClicksDoNothing() {
        FrmQUST_WEB *w = open();
        goOffline();
        portal_->clearRequests();
        QTreeWidgetItem *second = w->ListView1->topLevelItem(1);
        {
            // Each one says so, once: the click that follows the tick
            // belongs to the tick.
            ModalBoxes boxes;
            click(w->ListView1, second);
            clickCheckBox(w->ListView1, second);
            button(w, "Add")->trigger();
            button(w, "Exit")->trigger();
            QCOMPARE(boxes.seen(), QStringList(4, QStringLiteral("网络连接失败！！！")));
        }
        QVERIFY(Forms::isLoaded("FrmQUST_WEB"));
        // Only the check mark flips; no survey is loaded, nothing is marked dirty and no request
        // is sent.
        QVERIFY(KeyedItems::checked(second)); // the mark changes, nothing else
        QVERIFY(!w->isDirty());
        QCOMPARE(w->currentItem(), w->ListView1->topLevelItem(0));
        QCOMPARE(w->ListView1->topLevelItemCount(), 2);
        QVERIFY(portal_->requests().isEmpty());
    }

    // Each row gives the answer to the prompt on Exit, whether the window must be closed, and the
    // number survey 1 must then store.
    void closingAChangedSurvey_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true << "关闭前改的";
        QTest::newRow("no") << int(QMessageBox::No) << true << "DC001";
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << "DC001";
    }
    void closingAChangedSurvey() {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(QString, stored);
        FrmQUST_WEB *w = open();
        w->txtFields[1]->setText(QStringLiteral("关闭前改的"));
        MsgBox::queueAnswer(QMessageBox::StandardButton(answer));
        button(w, "Exit")->trigger();
        QCOMPARE(MsgBox::log().size(), 1);
        // The window closes after Yes or No; Cancel keeps it loaded, and only Yes stores the edit.
        QCOMPARE(!Forms::isLoaded("FrmQUST_WEB"), closed);
        QCOMPARE(portal_->scalar("SELECT qust_no FROM qust WHERE id = 1").toString(), stored);
    }
};

QTEST_MAIN(TestSurvey)
#include "tst_survey.moc"
