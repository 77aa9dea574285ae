// The portal record windows (goods, brands, pictures, services) against the
// portal emulator and a temporary DATA.MDB: their requests, paging, the
// record load, Add, the save with its text posts and local copy, the
// question on leaving a changed record or closing, rights and pictures.
#include "accounts/frmlogin_qy.h"
#include "app/mdifrmmain.h"
#include "base/config.h"
#include "base/gbk.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "catalogue/portaleditors.h"
#include "emulatorfixture.h"
#include "httptestserver.h"
#include "localdb/getdata.h"
#include "modalanswer.h"
#include "modalboxes.h"
#include "net/gethtml.h"
#include "net/portalrequests.h"
#include "onlineclient.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/pageview.h"
#include "platform/twips.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "ui/keyedlist.h"
#include "ui/tag.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {
// Firm name that login() puts into the session as the member's own firm. addAndSave expects it
// back as the QIYE value of every save.
const QString kFirm = QStringLiteral("凯瑞达演示书店");

// Loads the window through Forms by its form name. qobject_cast gives null when the loaded form is
// no RecordEditor, which anotherMembersLoginClosesTheWindow relies on for its local and other
// windows.
RecordEditor *open(const QString &window) {
    return qobject_cast<RecordEditor *>(Forms::load(window));
}
// The window's record list, the tree named ListView1. Column 0 holds the name and the published
// check box, and column 1 is headed 浏览.
QTreeWidget *list(RecordEditor *w) {
    return w->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
}
// Each field box is named txtFields_<index>, and findChild returns null when the box with that
// index has the other widget type. So box() only finds one-line boxes and longBox() only finds
// multi-line boxes such as 8 and 10.
QLineEdit *box(RecordEditor *w, int index) {
    return w->findChild<QLineEdit *>(QStringLiteral("txtFields_%1").arg(index));
}
QPlainTextEdit *longBox(RecordEditor *w, int index) {
    return w->findChild<QPlainTextEdit *>(QStringLiteral("txtFields_%1").arg(index));
}
// The toolbar action found by object name (Add, Update, Exit) inside Toolbar1.
QAction *key(RecordEditor *w, const char *name) {
    return w->findChild<QToolBar *>(QStringLiteral("Toolbar1"))
        ->findChild<QAction *>(QString::fromLatin1(name));
}
// Hands the action straight to the window's toolbar handler instead of triggering it, so a
// disabled action does not stop the call. addRightsByLevel uses this to see what Add does when the
// key is off.
void press(RecordEditor *w, const char *name) {
    QAction *a = key(w, name);
    w->Toolbar1_ButtonClick(a);
}
// The status bar's current message, where a save reports 保存成功！！！ or 保存失败！！！.
QString status(RecordEditor *w) {
    return w->findChild<QStatusBar *>(QStringLiteral("StatusBar1"))->currentMessage();
}
// The load-more button Command5. The pictures window has none, so the result can be null there.
QToolButton *more(RecordEditor *w) {
    return w->findChild<QToolButton *>(QStringLiteral("Command5"));
}
// Rows are keyed "<id> ID" through KeyedList; record 2, for example, is looked up as "2 ID".
QTreeWidgetItem *itemOf(RecordEditor *w, qint64 id) {
    return KeyedList::find(list(w), QString::number(id) + QStringLiteral(" ID"));
}
// A mouse click on the item's text (not its check box).
void click(RecordEditor *w, QTreeWidgetItem *item) {
    // Clicks at half the width of column 0 plus 20 pixels, to the right of the check box at the
    // row's left edge. It scrolls first so that visualItemRect gives a rectangle inside the
    // viewport.
    QTreeWidget *l = list(w);
    l->scrollToItem(item);
    const QRect r = l->visualItemRect(item);
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                      QPoint(l->columnWidth(0) / 2 + 20, r.center().y()));
}
// Parameter names in the order they were sent. The tests compare whole ordered lists, so both a
// changed order and an extra parameter fail.
QStringList names(const RequestLogEntry &e) {
    QStringList out;
    for (const auto &p : e.params)
        out << p.first;
    return out;
}
QString param(const RequestLogEntry &e, const char *name) {
    return e.value(QString::fromLatin1(name)).value_or(QStringLiteral("<none>"));
}
// In a modal picker: a press on the first row of its list, then 确认.
void pickFirstRow(QWidget *picker) {
    // The picker's own list, which has the same object name as the editor's list.
    auto *l = picker->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
    // With no list or no rows nothing is pressed, not even 确认.
    if (!l || l->topLevelItemCount() == 0) return;
    QTreeWidgetItem *row = l->topLevelItem(0);
    // Presses the middle of the first row to select it before 确认 (commandC).
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(row).center());
    picker->findChild<QPushButton *>(QStringLiteral("commandC"))->click();
}
// In a modal picker: a press on the row with text, then 确认.
std::function<void(QWidget *)> pickRowNamed(const QString &text) {
    // The text is captured by value, so the returned answer stays valid after the caller's
    // argument is gone.
    return [text](QWidget *picker) {
        auto *l = picker->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
        // findItems searches column 0 for an exact match. When no row matches, 确认 is still pressed
        // with no row chosen.
        const auto found = l->findItems(text, Qt::MatchExactly);
        if (!found.isEmpty())
            QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                              l->visualItemRect(found.first()).center());
        picker->findChild<QPushButton *>(QStringLiteral("commandC"))->click();
    };
}
void cancelPicker(QWidget *picker) {
    // commandT is the picker's cancel button, the one that closes it without a choice.
    picker->findChild<QPushButton *>(QStringLiteral("commandT"))->click();
}
void mouse(QWidget *w, QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons held) {
    // Sends one mouse event at (x, 5) in the widget's own coordinates, synchronously. Negative x
    // is allowed, so a drag can end 400 pixels left of the splitter bar. held is the button state
    // during the event: pressed while moving, none after release.
    const QPointF local(x, 5);
    QMouseEvent event(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}
QToolButton *button(RecordEditor *w, const char *name) {
    // Any tool button by name: Command1 to Command3 open pickers and Command5 loads more.
    return w->findChild<QToolButton *>(QString::fromLatin1(name));
}
// Logs in through the login window, as the user does; true when the portal
// accepted the member.
bool logInAs(const QString &number, const QString &password) {
    // Goes through the real login form, unlike login(), which sets the session fields by hand.
    auto *w = qobject_cast<frmLogin_qy *>(Forms::show(QStringLiteral("frmLogin_qy")));
    if (!w) return false;
    w->cmbUser_no->setEditText(number);
    w->txtPassword->setText(password);
    bool confirmed = false;
    // The answer is registered before cmdOK is clicked, because the confirmation box is modal and
    // would otherwise block the click. confirmed is set only if that box actually appeared.
    ModalAnswer::when(
        QStringLiteral("frmMsgBox"),
        [](QWidget *box) { box->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click(); },
        &confirmed);
    w->cmdOK->click();
    // True only when the box appeared and the session ended up logged in with login mode 1.
    return confirmed && session().LoggedIn && session().LoginMode == 1;
}
} // namespace

// Drives the four portal record windows against the emulator. init() opens a fresh emulator, a
// fresh program directory and a level-1 session before each test.
class TestPortalEditors : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;
    // Temporary program directory holding the local DATA.MDB that localRows reads. It is reset
    // before the emulator in cleanup.
    std::unique_ptr<TempProgramDir> program_;

    // The member logs in through the portal's login page, as the client's
    // login does, so that the session the write pages ask for is open.
    void login(int level) {
        // Opens the portal session with the demo member's number and password through the login
        // address. The session fields are then set directly, not from the answer.
        GetHtml h;
        h.GetUrl(2, PortalRequest::loginAddress(EmulatorFixture::DemoNumber,
                                                EmulatorFixture::DemoPassword));
        // The values below feed the expectations of later tests. Trade 3 appears as HAYE_ID=3 in
        // the attribute condition, local id 7 is the QIYE_ID of the local copy, and the trade name
        // shows in box 0.
        testSession().OwnFirmId = EmulatorFixture::DemoId;
        testSession().OwnFirmName = kFirm;
        testSession().OwnTradeId = 3;
        testSession().OwnTradeName = QStringLiteral("图书出版");
        testSession().OwnLocalId = 7;
        testSession().MemberLevel = level;
        testSession().LoginMode = 1;
        testSession().LoggedIn = true;
    }
    // The attribute set the window's attribute editor asks the portal for,
    // the editor cancelled; -1 for a window without one.
    int attributeSetAsked(RecordEditor *w) {
        // Finds the window's attribute picker in its design. Only that button's name is needed to
        // press it.
        const auto &pickers = w->design().pickers;
        const auto it = std::find_if(pickers.begin(), pickers.end(), [](const auto &p) {
            return p.picker == EditorDesign::Picker::Attributes;
        });
        if (it == pickers.end()) return -1;
        // Cleared so that exactly one attribute read can be counted.
        portal_->clearRequests();
        ModalAnswer::when(QStringLiteral("frmGetSHXI"), cancelPicker);
        // Pressing the button opens frmGetSHXI, which the registered answer cancels at once.
        button(w, qPrintable(it->name))->click();
        const auto reads = portal_->requestsTo("_vti_login/_vti_detail_field_s.asp");
        // Any other number of reads, or a read of another table, gives -2. No data row expects -2,
        // so the comparison in loadListsTheFirstPage fails.
        if (reads.size() != 1 || param(reads.first(), "STABLE") != u"SHXI") return -2;
        const QString condition = param(reads.first(), "STOTHER");
        const QString prefix = QStringLiteral("HAYE_ID=3 and xuze=");
        bool ok = false;
        // For "HAYE_ID=3 and xuze=1" the text after the prefix is "1", so the result is 1. The
        // value counts only when the prefix really matches and the rest parses as a number.
        const int kind = condition.mid(prefix.size()).toInt(&ok);
        return condition.startsWith(prefix) && ok ? kind : -2;
    }
    // Saves are the GET requests to _vti_add.asp. The long texts travel as POSTs to the same page,
    // which posts() collects.
    QList<RequestLogEntry> saves() const {
        QList<RequestLogEntry> out;
        for (const RequestLogEntry &e : portal_->requestsTo("_vti_product/_vti_add.asp"))
            if (e.method == u"GET") out << e;
        return out;
    }
    // POSTs to _vti_add.asp. addAndSave shows one for JISH and one for LIUY after each good save.
    QList<RequestLogEntry> posts() const {
        QList<RequestLogEntry> out;
        for (const RequestLogEntry &e : portal_->requestsTo("_vti_product/_vti_add.asp"))
            if (e.method == u"POST") out << e;
        return out;
    }
    // Reads the local copy of a portal record by R_ID. Each row is [QIYE_ID, XIMU, JIGEX, JISH,
    // NOTH], so index 2 is the price and index 4 the published flag.
    QList<QVariantList> localRows(const QString &table, qint64 rid) {
        GetData db;
        // Only the exact name FUWU reads the service table; any other name reads XIMU.
        auto rs = table == u"FUWU"
                      ? db.GetFUWU(QStringLiteral("SELECT * FROM FUWU WHERE R_ID=?"), {rid})
                      : db.GetXIMU(QStringLiteral("SELECT * FROM XIMU WHERE R_ID=?"), {rid});
        QList<QVariantList> out;
        for (; !rs->eof(); rs->moveNext())
            out << QVariantList{rs->value("QIYE_ID"), rs->value("XIMU"), rs->value("JIGEX"),
                                rs->value("JISH"), rs->value("NOTH")};
        return out;
    }

private slots:
    // Runs once for the whole run, before the first init().
    void initTestCase() { TestEnv::init(); }
    // Each test starts from the seed data and a fresh DATA.MDB.
    void init() {
        // Each test gets its own emulator, so changes such as the DELETE in
        // failedLoadKeepsTheRecordShown do not reach the next test.
        portal_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
        TestEnv::resetState();
        SettingsStore::remove("DialupInterfaces");
        // The local store is created after the shared state is reset, so each test starts from a
        // fresh DATA.MDB.
        program_ = std::make_unique<TempProgramDir>(true, false);
        // All portal pages are resolved against the emulator's root. Tests that use their own
        // server change this and, where needed, set it back.
        Config::WebRoot = portal_->webRoot();
        Config::AccessType = 1;
        testSession().FetchMode = 2;
        // A page size of 10 is what loadListsTheFirstPage expects in STPAGESIZE and in its item
        // count. The paging tests lower it to 1.
        Config::PageSize = 10;
        login(1);
        // Drops the login request, so each test sees only the requests its windows make.
        portal_->clearRequests();
    }
    void cleanup() {
        // Windows are unloaded while DATA.MDB and the emulator still exist. After that the program
        // directory goes, then the emulator.
        TestEnv::unloadForms();
        program_.reset();
        portal_.reset();
    }

    // One row per portal window. kind is the attribute set (xuze) its attribute editor asks for,
    // or -1 when it has none, and paged tells whether it reads page counts and pages or one whole
    // listing.
    void loadListsTheFirstPage_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("paged");
        QTest::newRow("goods") << "FrmXIMU_WEB"
                               << "商品登记"
                               << "XIMU" << 0 << "商品名称" << true;
        QTest::newRow("brands") << "FrmMUMU_WEB"
                                << "品牌登记"
                                << "MUMU" << 2 << "商品名称" << true;
        // No attribute editor: -1.
        QTest::newRow("pictures") << "FrmTUPI_WEB"
                                  << "图片登记"
                                  << "TUPI" << -1 << "名称" << false;
        QTest::newRow("services") << "FrmFUWU_WEB"
                                  << "服务登记"
                                  << "FUWU" << 1 << "商品名称" << true;
    }
    // Checks the first listing of each window: its title and headers, a clean state with 保存 off,
    // the request pattern, the rows against the portal table, and the attribute set.
    void loadListsTheFirstPage() {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QFETCH(QString, table);
        QFETCH(int, kind);
        QFETCH(QString, column);
        QFETCH(bool, paged);
        RecordEditor *w = open(window);
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(list(w)->headerItem()->text(0), column);
        QCOMPARE(list(w)->headerItem()->text(1), QStringLiteral("浏览"));
        QVERIFY(!w->isDirty());
        // Nothing is shown yet, so there is nothing to save.
        QVERIFY(!key(w, "Update")->isEnabled());

        const auto reads = portal_->requests();
        QVERIFY(!reads.isEmpty());
        const RequestLogEntry &listing = reads.last();
        // Paged windows make two requests: a page count from _vti_detail_page.asp, then page 1
        // from _vti_detail_onepage.asp with the page size 10. The pictures window makes one
        // _vti_detail_field_s.asp request and has no load-more button.
        if (paged) {
            QCOMPARE(reads.size(), 2);
            QCOMPARE(reads.at(0).page, QStringLiteral("_vti_product/_vti_detail_page.asp"));
            QCOMPARE(names(reads.at(0)), QStringList({"STABLE", "STOTHER", "STPAGESIZE"}));
            QCOMPARE(param(reads.at(0), "STABLE"), table);
            // The listing is limited to the session's own firm, QIYE_ID=1 here.
            QCOMPARE(param(reads.at(0), "STOTHER"), QStringLiteral("QIYE_ID=1"));
            QCOMPARE(listing.page, QStringLiteral("_vti_product/_vti_detail_onepage.asp"));
            QCOMPARE(names(listing), QStringList({"STABLE", "STRDATA", "STOTHER", "STPAGE",
                                                  "STPAGESIZE", "STORDER"}));
            QCOMPARE(param(listing, "STPAGE"), QStringLiteral("1"));
            QCOMPARE(param(listing, "STPAGESIZE"), QStringLiteral("10"));
        } else {
            QCOMPARE(reads.size(), 1);
            QCOMPARE(listing.page, QStringLiteral("_vti_product/_vti_detail_field_s.asp"));
            QCOMPARE(names(listing), QStringList({"STABLE", "STRDATA", "STOTHER", "STORDER"}));
            QVERIFY(!more(w));
        }
        // The same four list fields go out in both patterns, with published records ordered by
        // NOTH, then ID.
        QCOMPARE(param(listing, "STRDATA"), QStringLiteral("id,ximu,diji,noth,"));
        QCOMPARE(param(listing, "STORDER"), QStringLiteral("NOTH,ID"));

        // The firm's records only, each with its name and published flag.
        const qint64 total = portal_->countRows(table.toLower(), QStringLiteral("qiye_id=1"));
        QVERIFY(total > 0);
        QCOMPARE(list(w)->topLevelItemCount(), int(std::min<qint64>(total, 10)));
        // Each item is matched to its portal row by id: column 0 holds the name, the check box
        // follows noth, and the owner is firm 1.
        for (int i = 0; i < list(w)->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = list(w)->topLevelItem(i);
            const auto row =
                portal_->rows(QStringLiteral("SELECT ximu, noth, qiye_id FROM %1 WHERE id=?")
                                  .arg(table.toLower()),
                              {RecordEditor::itemId(item)});
            QCOMPARE(row.size(), 1);
            QCOMPARE(item->text(0), row.at(0).at(0).toString());
            QCOMPARE(item->checkState(0) == Qt::Checked, row.at(0).at(1).toBool());
            QCOMPARE(row.at(0).at(2).toInt(), 1);
        }

        // The attribute editor lists the window's attribute set.
        QCOMPARE(attributeSetAsked(w), kind);
    }

    // Each menu item of the main window and the window it is expected to open.
    void menuItemsLoadTheWindows_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::newRow("goods") << "mnuXimu_WEB"
                               << "FrmXIMU_WEB";
        QTest::newRow("brands") << "mnuMumu_WEB"
                                << "FrmMUMU_WEB";
        QTest::newRow("pictures") << "mnuTupi_WEB"
                                  << "FrmTUPI_WEB";
        QTest::newRow("services") << "mnuFuwu_WEB"
                                  << "FrmFUWU_WEB";
    }
    void menuItemsLoadTheWindows() {
        QFETCH(QString, item);
        QFETCH(QString, window);
        // The main window lives on the stack, so the editor is unloaded before the end of the
        // test.
        MDIFrmMAIN main;
        main.show();
        main.menuItem(item)->trigger();
        auto *w = qobject_cast<RecordEditor *>(Forms::get(window));
        QVERIFY(w);
        // frame() is the MDI subwindow that holds the editor inside the main window's area.
        QVERIFY(w->frame()->isVisible());
        QVERIFY(
            main.mdiArea()->subWindowList().contains(qobject_cast<QMdiSubWindow *>(w->frame())));
        QVERIFY(list(w)->topLevelItemCount() > 0);
        // A second choice while it is loaded does nothing.
        portal_->clearRequests();
        // A second choice of the same item must return the same instance without a new listing
        // request.
        main.menuItem(item)->trigger();
        QCOMPARE(Forms::get(window), w);
        QVERIFY(portal_->requests().isEmpty());
        Forms::unload(window);
    }

    // The brand button: the brand picker for trade 4, which stays loaded
    // after the window closes; the manufacturer picker for other trades,
    // unloaded with the window.
    void brandOrMakerByTrade_data() {
        // staysLoaded tells whether the picker is still loaded after the goods window closes.
        QTest::addColumn<int>("trade");
        QTest::addColumn<QString>("picker");
        QTest::addColumn<bool>("staysLoaded");
        QTest::newRow("trade 4") << 4 << "frmGetMUMU" << true;
        QTest::newRow("trade 3") << 3 << "frmGetCYXX" << false;
    }
    void brandOrMakerByTrade() {
        QFETCH(int, trade);
        QFETCH(QString, picker);
        QFETCH(bool, staysLoaded);
        testSession().OwnTradeId = trade;
        // OwnTradeId is set before the window opens, so the window is built for that trade's
        // picker.
        RecordEditor *w = open(QStringLiteral("FrmXIMU_WEB"));
        click(w, itemOf(w, 2));
        QVERIFY(!w->isDirty());
        bool answered = false;
        // The answer picks the first row of whichever picker the trade opens. answered proves that
        // this picker, and not the other, appeared.
        ModalAnswer::when(picker, pickFirstRow, &answered);
        button(w, "Command2")->click();
        QVERIFY(answered);
        QVERIFY(w->isDirty());
        const QString tag = Tag::of(box(w, 7));
        // A picked value is tagged "<id> ID", unlike the bare id that a loaded record leaves in a
        // box's tag.
        QVERIFY(tag.endsWith(QStringLiteral(" ID")));
        portal_->clearRequests();
        press(w, "Update");
        // KeyedList::idOf turns the tag back into the number sent as CHYE_ID, and the box text
        // goes as CHYE. value(0) gives an empty entry when no save was made, so the comparison
        // fails instead of crashing.
        QCOMPARE(param(saves().value(0), "CHYE_ID"), QString::number(KeyedList::idOf(tag)));
        QCOMPARE(param(saves().value(0), "CHYE"), box(w, 7)->text());
        // After a good save the local XIMU table holds exactly one copy with R_ID 2.
        QCOMPARE(localRows(QStringLiteral("XIMU"), 2).size(), 1);
        Forms::unload(QStringLiteral("FrmXIMU_WEB"));
        QCOMPARE(Forms::isLoaded(picker), staysLoaded);
        Forms::unload(picker);
    }

    void pickersNeedATrade() {
        // With no trade in the session, all three picker buttons are disabled when the window
        // opens.
        testSession().OwnTradeId = 0;
        RecordEditor *w = open(QStringLiteral("FrmXIMU_WEB"));
        for (const char *name : {"Command1", "Command2", "Command3"})
            QVERIFY2(!button(w, name)->isEnabled(), name);
    }

    // The attribute editor starts from box 9 and lists the window's set; a
    // cancel leaves the box and the record unchanged.
    void attributeEditorCancelled() {
        RecordEditor *w = open(QStringLiteral("FrmFUWU_WEB"));
        click(w, itemOf(w, 1));
        // Box 9 holds the record's attribute text, and the editor receives it as its tag.
        const QString before = box(w, 9)->text();
        QVERIFY(!before.isEmpty());
        QString given;
        ModalAnswer::when(QStringLiteral("frmGetSHXI"), [&](QWidget *editor) {
            given = Tag::of(editor);
            cancelPicker(editor);
        });
        portal_->clearRequests();
        button(w, "Command3")->click();
        QCOMPARE(given, before);
        // HAYE_ID=3 comes from the session's trade, and xuze=1 is the services window's set.
        QCOMPARE(
            param(portal_->requestsTo("_vti_login/_vti_detail_field_s.asp").value(0), "STOTHER"),
            QStringLiteral("HAYE_ID=3 and xuze=1"));
        QCOMPARE(box(w, 9)->text(), before);
        QVERIFY(!w->isDirty());
        Forms::unload(QStringLiteral("FrmFUWU_WEB"));
        // Unlike the brand picker, the attribute editor does not outlive the window.
        QVERIFY(!Forms::isLoaded(QStringLiteral("frmGetSHXI")));
    }

    // A brand takes the picked province; a new brand starts without the ids
    // of the record shown before it, as its names are empty.
    void brandProvinceAndNewBrandIds() {
        // Brands can be added only from member level 2 (see addRightsByLevel), and this test
        // presses Add.
        testSession().MemberLevel = 2;
        RecordEditor *w = open(QStringLiteral("FrmMUMU_WEB"));
        click(w, itemOf(w, 2));
        // After a load the tag is the bare id "4", while a pick writes "1 ID". The save code has
        // to accept both forms.
        QCOMPARE(Tag::of(box(w, 7)), QStringLiteral("4"));
        ModalAnswer::when(QStringLiteral("frmGetSHEN"), pickFirstRow);
        button(w, "Command1")->click();
        QCOMPARE(Tag::of(box(w, 6)), QStringLiteral("1 ID"));
        QCOMPARE(box(w, 6)->text(), QStringLiteral("北京市"));
        press(w, "Add");
        QVERIFY(box(w, 6)->text().isEmpty());
        portal_->clearRequests();
        press(w, "Update");
        const RequestLogEntry save = saves().value(0);
        // The new brand was added without a pick, so every id goes out as 0 and every name as
        // empty text. GESH 1 is the new record's pack size.
        QCOMPARE(param(save, "SHEN_ID"), QStringLiteral("0"));
        QCOMPARE(param(save, "AREA_ID"), QStringLiteral("0"));
        QCOMPARE(param(save, "LEBI_ID"), QStringLiteral("0"));
        QCOMPARE(param(save, "SHEN"), QString());
        QCOMPARE(param(save, "AREA"), QString());
        QCOMPARE(param(save, "GESH"), QStringLiteral("1"));
        QCOMPARE(status(w), QStringLiteral("保存成功！！！"));
        Forms::unload(QStringLiteral("FrmMUMU_WEB"));
        QVERIFY(Forms::isLoaded(QStringLiteral("frmGetSHEN"))); // kept with its list
        Forms::unload(QStringLiteral("frmGetSHEN"));
    }

    // The area picker lists the areas of the province the brand window shows:
    // the record's, or the one picked since; a province another window picked
    // before does not count, and a new brand has none.
    void brandAreasFollowTheProvinceShown() {
        testSession().MemberLevel = 2;
        // The province picker is first called outside the brand window and answers 上海市, id 9. The
        // window must not take this pick as its own province.
        ModalAnswer::when(QStringLiteral("frmGetSHEN"), pickRowNamed(QStringLiteral("上海市")));
        QCOMPARE(PickerCall::pick(QStringLiteral("frmGetSHEN")).value_or(Pick{}).id, qint64(9));
        RecordEditor *w = open(QStringLiteral("FrmMUMU_WEB"));
        click(w, itemOf(w, 2));
        // The record shown is in province 1, with its tag in the bare form.
        QCOMPARE(Tag::of(box(w, 6)), QStringLiteral("1"));
        QStringList offered;
        // Opens the area picker, copies column 0 of its list, then cancels it. It returns a copy
        // of what was offered.
        const auto areasOffered = [&] {
            offered.clear();
            ModalAnswer::when(QStringLiteral("frmGetAREA"), [&](QWidget *picker) {
                auto *l = picker->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
                for (int i = 0; i < l->topLevelItemCount(); ++i)
                    offered << l->topLevelItem(i)->text(0);
                cancelPicker(picker);
            });
            button(w, "Command2")->click();
            return offered;
        };
        // Province 1 has five areas, the fourth of which is 海淀区. That shows the list came from the
        // record's province and not from province 9, the one picked outside the window.
        QCOMPARE(areasOffered().value(3), QStringLiteral("海淀区"));
        QCOMPARE(offered.size(), 5);

        ModalAnswer::when(QStringLiteral("frmGetSHEN"), pickRowNamed(QStringLiteral("上海市")));
        // Picking 上海市 in the window sets box 6 to "9 ID", so the next area list is province 9's.
        button(w, "Command1")->click();
        QCOMPARE(Tag::of(box(w, 6)), QStringLiteral("9 ID"));
        ModalAnswer::when(QStringLiteral("frmGetAREA"), pickRowNamed(QStringLiteral("徐汇区")));
        button(w, "Command2")->click();
        QCOMPARE(box(w, 7)->text(), QStringLiteral("徐汇区"));
        QCOMPARE(Tag::of(box(w, 7)), QStringLiteral("7 ID"));

        press(w, "Add");
        // The new brand has no province, so the picker opens with an empty list.
        QCOMPARE(areasOffered(), QStringList());
        QStringList provinces;
        // The requests were not cleared in this test, so this collects every area read since the
        // window opened: one per opening of the area picker, in order. The read with SHEN_ID=0 is
        // the empty one.
        for (const RequestLogEntry &e : portal_->requestsTo("_vti_login/_vti_detail_field_s.asp"))
            if (param(e, "STABLE") == u"AREA") provinces << param(e, "STOTHER");
        QCOMPARE(provinces, (QStringList{"SHEN_ID=1", "SHEN_ID=9", "SHEN_ID=0"}));
        Forms::unload(QStringLiteral("FrmMUMU_WEB"));
        // The area picker is kept loaded, like the province picker.
        QVERIFY(Forms::isLoaded(QStringLiteral("frmGetAREA"))); // kept with its list
    }

    // Leaving the price box with a text that is no number shows the message
    // and takes the focus back.
    void leavingThePriceBox() {
        RecordEditor *w = open(QStringLiteral("FrmXIMU_WEB"));
        click(w, itemOf(w, 1));
        // The window must be active for focus changes inside it to produce the focus-out that
        // checks the price.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w->frame()));
        box(w, 3)->setFocus();
        // Box 3 is the price box. 十元 cannot be read as a number.
        box(w, 3)->setText(QStringLiteral("十元"));
        MsgBox::clearLog();
        box(w, 4)->setFocus();
        // The focus comes back later through the event loop, so the comparison polls.
        QTRY_COMPARE(QApplication::focusWidget(), box(w, 3));
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().at(0).text, QStringLiteral("必须是数值,请重新输入"));
        // A number passes. After a short wait the focus stays in box 4 and no second message is
        // logged.
        box(w, 3)->setText(QStringLiteral("10"));
        box(w, 4)->setFocus();
        QTest::qWait(20);
        QCOMPARE(QApplication::focusWidget(), box(w, 4));
        QCOMPARE(MsgBox::log().size(), 1);
    }

    // A save with the price and the pack size empty, started from another
    // tab: the message is about the first of them, and the member is taken
    // to it on the tab "基本".
    void saveTakesTheMemberToTheFirstEmptyBox() {
        RecordEditor *w = open(QStringLiteral("FrmXIMU_WEB"));
        click(w, itemOf(w, 1));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w->frame()));
        // Box 3 (price) and box 5 (pack size) are both cleared. The message must name the price,
        // the first of them.
        box(w, 3)->clear();
        box(w, 5)->clear();
        // Tab 1 with focus in box 8 makes the save start away from the tab 基本 that holds both
        // boxes.
        w->SSTab1->setCurrentIndex(1);
        longBox(w, 8)->setFocus();
        portal_->clearRequests();
        {
            // ModalBoxes collects the boxes shown while it exists and answers them. Its scope ends
            // before the tab and focus are checked.
            ModalBoxes boxes;
            press(w, "Update");
            QCOMPARE(boxes.seen(), QStringList{QStringLiteral("必须是数值,请重新输入")});
        }
        // The failed check switched back to tab 0, where the price box is.
        QCOMPARE(w->SSTab1->currentIndex(), 0);
        // Back in the window (the platform here does not hand activation back
        // by itself once the box is gone), the focus is in the price box.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w->frame()));
        QTRY_COMPARE(QApplication::focusWidget(), box(w, 3));
        // The refusal happens before any request goes out, and the status says the save failed.
        QVERIFY(saves().isEmpty());
        QCOMPARE(status(w), QStringLiteral("保存失败！！！"));
    }

    // Without a connection a click, a tick, a toolbar key or a picker button
    // does nothing and says so, once each.
    void offlineClicksSaySo() {
        RecordEditor *w = open(QStringLiteral("FrmXIMU_WEB"));
        // The item is taken while still online, because the list cannot be reread later.
        QTreeWidgetItem *item = itemOf(w, 2);
        // Command1 is enabled beforehand, so any later no-op comes from being offline, not from a
        // disabled button.
        QVERIFY(button(w, "Command1")->isEnabled());
        // The root moves away from the emulator and the client is switched offline, so no request
        // can reach the emulator by accident.
        Config::WebRoot = QStringLiteral("HTTP://192.0.2.1/");
        OnlineClient::goOffline();
        portal_->clearRequests();
        {
            ModalBoxes boxes;
            click(w, item);
            QTreeWidget *l = list(w);
            // The style computes where it draws the check box for this row. The option needs the
            // row's rectangle and the check-indicator feature for subElementRect to return that
            // area.
            QStyleOptionViewItem option;
            option.initFrom(l->viewport());
            option.rect = l->visualItemRect(item);
            option.features |= QStyleOptionViewItem::HasCheckIndicator;
            const QRect check =
                l->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, l);
            QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, check.center());
            press(w, "Add");
            button(w, "Command1")->click();
            // Four actions (a text click, a tick, Add, a picker button) give exactly four
            // identical messages, one each.
            QCOMPARE(boxes.seen(), QStringList(4, QStringLiteral("网络连接失败！！！")));
        }
        // None of the four actions reached the emulator, so the record stays unshown, the window
        // stays clean and the picker was never loaded.
        QVERIFY(portal_->requests().isEmpty());
        QVERIFY(!w->recordShown());
        QVERIFY(!w->isDirty());
        QVERIFY(!Forms::isLoaded(QStringLiteral("frmGetLEBI")));
    }

    // The bar between the list and the tabs: dropped far left, the list
    // keeps 630 twips, and the load-more button stays in its corner.
    void splitterKeepsTheList() {
        // A page size of 1 makes the services listing take three pages, so the load-more button is
        // visible over the list.
        Config::PageSize = 1;
        RecordEditor *w = open(QStringLiteral("FrmFUWU_WEB"));
        auto *bar = w->findChild<QWidget *>(QStringLiteral("Splitter"));
        QVERIFY(bar);
        // Press at x=3 on the bar, move to x=-400, release there: a drop well left of the list's
        // minimum.
        mouse(bar, QEvent::MouseButtonPress, 3, Qt::LeftButton, Qt::LeftButton);
        mouse(bar, QEvent::MouseMove, -400, Qt::NoButton, Qt::LeftButton);
        mouse(bar, QEvent::MouseButtonRelease, -400, Qt::LeftButton, Qt::NoButton);
        // Both sides go through the same twips-to-pixel rounding, so a 630-twip list compares
        // equal whatever the screen's scale.
        QCOMPARE(Twips::fromPx(list(w)->width()), Twips::fromPx(Twips::toPx(630)));
        // The button is placed after the layout runs, so the check polls until the button's centre
        // lies inside the list.
        QTRY_VERIFY(list(w)->geometry().contains(more(w)->geometry().center()));
        QVERIFY(w->SSTab1->geometry().left() > list(w)->geometry().right());
    }

    // After every layout the first tab shows and the boxes follow the width.
    void layoutShowsTheFirstTab() {
        RecordEditor *w = open(QStringLiteral("FrmXIMU_WEB"));
        // Tab 2 is selected first, so the return to tab 0 shows that the layout reset it.
        w->SSTab1->setCurrentIndex(2);
        const int before = box(w, 1)->width();
        // Growing the window by 150 pixels must widen box 1 by exactly 150. Both checks poll
        // because the layout follows the resize event.
        w->resize(w->width() + 150, w->height() + 40);
        QTRY_COMPARE(w->SSTab1->currentIndex(), 0);
        QTRY_COMPARE(box(w, 1)->width(), before + 150);
    }

    // Three pages: the tips read 33%, 66%, 100%; the next press hides the
    // button without a request.
    void loadMoreThroughThreePages() {
        // One record per page and three service records give three pages.
        Config::PageSize = 1;
        RecordEditor *w = open(QStringLiteral("FrmFUWU_WEB"));
        QToolButton *button = more(w);
        QVERIFY(button->isVisible());
        // The tip is the share of pages loaded, here 1 of 3.
        QCOMPARE(button->toolTip(), QStringLiteral("33%"));
        QCOMPARE(list(w)->topLevelItemCount(), 1);
        // Each press loads one more page: 2 of 3 reads 66% and 3 of 3 reads 100%.
        for (const char *tip : {"66%", "100%"}) {
            button->click();
            QCOMPARE(button->toolTip(), QString::fromLatin1(tip));
        }
        QCOMPARE(list(w)->topLevelItemCount(), 3);
        const auto pages = portal_->requestsTo("_vti_product/_vti_detail_onepage.asp");
        QCOMPARE(pages.size(), 3);
        // The third page request asks for STPAGE 3.
        QCOMPARE(param(pages.at(2), "STPAGE"), QStringLiteral("3"));
        portal_->clearRequests();
        // With every page loaded, a press only hides the button and makes no request.
        button->click();
        QVERIFY(!button->isVisible());
        QVERIFY(portal_->requests().isEmpty());
    }

    // A click loads the record into its boxes: the field list, the tags of
    // the picked fields, the trade name and the picture.
    void clickLoadsTheRecord() {
        // Pictures are shown only with this setting on (see pictureByLevelAndSetting).
        Config::ViewPict = 1;
        RecordEditor *w = open(QStringLiteral("FrmXIMU_WEB"));
        portal_->clearRequests();
        click(w, itemOf(w, 2));
        // Loading one record is a single field_s read with the goods field list and the condition
        // id=2.
        const auto reads = portal_->requestsTo("_vti_product/_vti_detail_field_s.asp");
        QCOMPARE(reads.size(), 1);
        QCOMPARE(param(reads.at(0), "STRDATA"),
                 QStringLiteral("id,ximu_no,ximu,jigex,zhko,gesh,lebi_id,lebi,chye_id,chye,jish,"
                                "shxi,liuy,"));
        QCOMPARE(param(reads.at(0), "STOTHER"), QStringLiteral("id=2"));
        QCOMPARE(w->recordShown(), itemOf(w, 2));
        // Box 0 shows the session's trade name, not a field of the record.
        QCOMPARE(box(w, 0)->text(), QStringLiteral("图书出版"));
        QCOMPARE(box(w, 2)->text(), QStringLiteral("三国演义"));
        // Box 6 keeps the record's category id as a bare tag, and box 7 shows the brand name.
        QCOMPARE(Tag::of(box(w, 6)), QStringLiteral("2"));
        QCOMPARE(box(w, 7)->text(), QStringLiteral("商务印书馆"));
        QCOMPARE(longBox(w, 8)->toPlainText(),
                 QStringLiteral("《三国演义》是一部值得一读的好书。\n本书由商务印书馆出版。"));
        QVERIFY(!w->isDirty());
        // With a record shown, 保存 is enabled even though nothing has changed yet.
        QVERIFY(key(w, "Update")->isEnabled());
        // The picture page is the root in lower case plus _vti_image.asp with the table and id, in
        // the form the view reports its location.
        QCOMPARE(w->findChild<PageView *>("WebBrowserPICT")->LocationURL().toString(),
                 portal_->webRoot().toLower() + "_vti_product/_vti_image.asp?stable=ximu&id=2");
    }

    // picture expects an image URL and blank expects about:blank. Exactly one of the two holds in
    // each row.
    void pictureByLevelAndSetting_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("viewPict");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("blank");
        // Goods show a picture only with ViewPict on and member level 1 or more. The pictures
        // window ignores the setting and needs only level 1.
        QTest::newRow("goods, shown") << "FrmXIMU_WEB" << 1 << 1 << true << false;
        QTest::newRow("goods, level 0") << "FrmXIMU_WEB" << 1 << 0 << false << true;
        QTest::newRow("goods, setting off") << "FrmXIMU_WEB" << 0 << 2 << false << true;
        QTest::newRow("pictures, setting off") << "FrmTUPI_WEB" << 0 << 1 << true << false;
        QTest::newRow("pictures, level 0") << "FrmTUPI_WEB" << 1 << 0 << false << true;
    }
    void pictureByLevelAndSetting() {
        QFETCH(QString, window);
        QFETCH(int, viewPict);
        QFETCH(int, level);
        QFETCH(bool, picture);
        QFETCH(bool, blank);
        Config::ViewPict = viewPict;
        testSession().MemberLevel = level;
        RecordEditor *w = open(window);
        click(w, itemOf(w, 1));
        QCOMPARE(w->recordShown(), itemOf(w, 1));
        const QString at = w->findChild<PageView *>("WebBrowserPICT")->LocationURL().toString();
        QCOMPARE(at.contains(QStringLiteral("_vti_image.asp?stable=")), picture);
        QCOMPARE(at == u"about:blank", blank);
    }

    // Add is allowed for goods and services from level 0, for pictures from level 1 and for brands
    // from level 2.
    void addRightsByLevel_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("canAdd");
        QTest::newRow("goods 0") << "FrmXIMU_WEB" << 0 << true;
        QTest::newRow("services 0") << "FrmFUWU_WEB" << 0 << true;
        QTest::newRow("pictures 0") << "FrmTUPI_WEB" << 0 << false;
        QTest::newRow("pictures 1") << "FrmTUPI_WEB" << 1 << true;
        QTest::newRow("brands 1") << "FrmMUMU_WEB" << 1 << false;
        QTest::newRow("brands 2") << "FrmMUMU_WEB" << 2 << true;
    }
    void addRightsByLevel() {
        QFETCH(QString, window);
        QFETCH(int, level);
        QFETCH(bool, canAdd);
        testSession().MemberLevel = level;
        RecordEditor *w = open(window);
        QCOMPARE(key(w, "Add")->isEnabled(), canAdd);
        // Pressed even when disabled. A refused Add leaves the list's records with none shown; an
        // allowed one shows the new record.
        press(w, "Add");
        // The left side is true only when the press showed nothing, so it must equal !canAdd.
        QCOMPARE(list(w)->topLevelItemCount() > 0 && !w->recordShown(), !canAdd);
        // Existing records can be edited and saved at every level.
        click(w, list(w)->topLevelItem(0));
        QVERIFY(key(w, "Update")->isEnabled());
    }

    // Add, then 保存: the save request with its values in order under id 0,
    // the answered id as the new key, both texts posted under it, and the
    // local copy where the window keeps one.
    void addAndSave_data() {
        // fields is the full ordered list of parameter names of the save. The row names the table
        // sent first, the box for the name and for the introduction, and the local table, empty
        // when the window keeps no local copy.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("nameBox");
        QTest::addColumn<int>("introBox");
        QTest::addColumn<QString>("localTable");
        // The values sent after the name of the new record's table, its
        // structure number and condition, owner id and owner name.
        QTest::addColumn<QStringList>("values");
        // For goods the trailing values line up as LEBI_ID 0, CHYE_ID 0, XIMU_NO NO, XIMU, GESH 1,
        // LEBI, CHYE and SHXI empty, JIGEX 0, ZHKO 1 and NOTH True.
        QTest::newRow("goods") << "FrmXIMU_WEB"
                               << "ximu" << QStringList{"stable", "structn", "stother", "QIYE_ID",
                                                        "QIYE",   "LEBI_ID", "CHYE_ID", "XIMU_NO",
                                                        "XIMU",   "GESH",    "LEBI",    "CHYE",
                                                        "SHXI",   "JIGEX",   "ZHKO",    "NOTH"}
                               << "新添商品" << 2 << 8 << "XIMU"
                               << QStringList{"0", "0", "NO", "新添商品 A", "1",   "",
                                              "",  "",  "0",  "1",          "True"};
        QTest::newRow("brands") << "FrmMUMU_WEB"
                                << "mumu"
                                << QStringList{"stable",  "structn", "stother", "QIYE_ID", "QIYE",
                                               "SHEN_ID", "AREA_ID", "LEBI_ID", "XIMU_NO", "XIMU",
                                               "GESH",    "SHEN",    "AREA",    "LEBI",    "SHXI",
                                               "JIGEX",   "ZHKO",    "NOTH"}
                                << "新添品牌" << 2 << 10 << QString()
                                << QStringList{"0", "0", "0", "NO", "新添品牌 A", "1",   "",
                                               "",  "",  "",  "0",  "说明",       "True"};
        // The pictures save has no structn, and only its name, an empty ZHKO and NOTH True are
        // compared at the end.
        QTest::newRow("pictures") << "FrmTUPI_WEB"
                                  << "tupi" << QStringList{"stable", "stother", "QIYE_ID", "QIYE",
                                                           "XIMU",   "ZHKO",    "NOTH"}
                                  << "新添图片" << 1 << 8 << QString()
                                  << QStringList{"新添图片 A", "", "True"};
        // The services table name goes out as FUWU in capitals, while the SQL checks use
        // table.toLower().
        QTest::newRow("services") << "FrmFUWU_WEB"
                                  << "FUWU"
                                  << QStringList{"stable", "structn", "stother", "QIYE_ID",
                                                 "QIYE",   "XIMU_NO", "XIMU",    "SHXI",
                                                 "JIGEX",  "ZHKO",    "NOTH"}
                                  << "新添服务" << 2 << 8 << "FUWU"
                                  << QStringList{"NO", "新添服务 A", "", "0", "说明", "True"};
    }
    void addAndSave() {
        QFETCH(QString, window);
        QFETCH(QString, table);
        QFETCH(QStringList, fields);
        QFETCH(QString, name);
        QFETCH(int, nameBox);
        QFETCH(int, introBox);
        QFETCH(QString, localTable);
        QFETCH(QStringList, values);
        // Level 2 allows Add in all four windows.
        testSession().MemberLevel = 2;
        RecordEditor *w = open(window);
        const int before = list(w)->topLevelItemCount();
        press(w, "Add");
        // Add appends exactly one row, which becomes the record shown.
        QCOMPARE(list(w)->topLevelItemCount(), before + 1);
        QTreeWidgetItem *added = w->recordShown();
        QVERIFY(added);
        QCOMPARE(added->text(0), name);
        QCOMPARE(added->checkState(0), Qt::Checked);
        // The new row is checked, named after its window and has no key yet. The save gives it
        // one.
        QVERIFY(KeyedList::key(added).isEmpty());
        QCOMPARE(box(w, nameBox)->text(), name);
        QVERIFY(w->isDirty());
        box(w, nameBox)->setText(name + QStringLiteral(" A"));
        longBox(w, introBox)->setPlainText(QStringLiteral("介绍一\n介绍二"));
        portal_->clearRequests();
        press(w, "Update");

        QCOMPARE(status(w), QStringLiteral("保存成功！！！"));
        QVERIFY(!w->isDirty());
        const auto save = saves();
        QCOMPARE(save.size(), 1);
        QCOMPARE(names(save.at(0)), fields);
        // A new record is saved under id 0 for the session's firm.
        QCOMPARE(param(save.at(0), "stother"), QStringLiteral("id=0 and qiye_id=1"));
        QCOMPARE(param(save.at(0), "QIYE_ID"), QStringLiteral("1"));
        QCOMPARE(param(save.at(0), "QIYE"), kFirm);
        QStringList sent;
        for (const auto &p : save.at(0).params)
            sent << p.second;
        // The first value sent is the table name exactly as given.
        QCOMPARE(sent.mid(0, 1), QStringList{table});
        // Only windows that send structn are expected to send 18.
        if (fields.contains(QStringLiteral("structn")))
            QCOMPARE(param(save.at(0), "structn"), QStringLiteral("18"));
        // Compares only the tail of the values, after table, structure number, condition and
        // owner. For pictures that is the last three values.
        QCOMPARE(sent.mid(sent.size() - values.size()), values);
        // The emulator's largest id for firm 1 is the record just saved. The row's key must become
        // "<id> ID".
        const qint64 id =
            portal_
                ->scalar(
                    QStringLiteral("SELECT max(id) FROM %1 WHERE qiye_id=1").arg(table.toLower()))
                .toLongLong();
        QCOMPARE(KeyedList::key(added), QString::number(id) + QStringLiteral(" ID"));
        QCOMPARE(added->text(0), name + QStringLiteral(" A"));
        QCOMPARE(portal_
                     ->scalar(QStringLiteral("SELECT ximu FROM %1 WHERE id=?").arg(table.toLower()),
                              {id})
                     .toString(),
                 name + QStringLiteral(" A"));

        // Two text posts follow the save, JISH first, then LIUY, under the id the portal answered
        // rather than id 0.
        const auto texts = posts();
        QCOMPARE(texts.size(), 2);
        const QString condition = QStringLiteral("id=%1 and qiye_id=1").arg(id);
        QCOMPARE(names(texts.at(0)), QStringList({"stable", "stother", "JISH"}));
        QCOMPARE(param(texts.at(0), "stother"), condition);
        QCOMPARE(names(texts.at(1)), QStringList({"stable", "stother", "LIUY"}));
        QCOMPARE(param(texts.at(1), "stother"), condition);
        // The emulator stores the line break as <br>. awkwardTextsRoundTrip checks that a load
        // turns it back.
        QCOMPARE(portal_
                     ->scalar(QStringLiteral("SELECT jish FROM %1 WHERE id=?").arg(table.toLower()),
                              {id})
                     .toString(),
                 QStringLiteral("介绍一<br>介绍二")); // the portal's stored form

        // Brands and pictures keep no local copy.
        if (localTable.isEmpty()) return;
        const auto rows = localRows(localTable, id);
        QCOMPARE(rows.size(), 1);
        // The local row carries the session's local id 7, the name, price 0 and published 1.
        QCOMPARE(rows.at(0).at(0).toInt(), 7); // OwnLocalId
        QCOMPARE(rows.at(0).at(1).toString(), name + QStringLiteral(" A"));
        QCOMPARE(rows.at(0).at(2).toDouble(), 0.0);
        QCOMPARE(rows.at(0).at(4).toInt(), 1);
        // A second save writes the same local row, found by R_ID.
        box(w, 3)->setText(QStringLiteral("12.5"));
        press(w, "Update");
        QCOMPARE(status(w), QStringLiteral("保存成功！！！"));
        const auto again = localRows(localTable, id);
        QCOMPARE(again.size(), 1);
        QCOMPARE(again.at(0).at(2).toDouble(), 12.5);
    }

    // A new goods record after a record was shown: its discount is a number
    // and it carries neither the category nor the brand id of the record
    // before it, in the save and in the local copy.
    void newGoodsStartClean() {
        RecordEditor *w = open(QStringLiteral("FrmXIMU_WEB"));
        // Record 2 leaves category tag "2" and a brand tag in boxes 6 and 7 before Add.
        click(w, itemOf(w, 2));
        QCOMPARE(Tag::of(box(w, 6)), QStringLiteral("2"));
        QVERIFY(!Tag::of(box(w, 7)).isEmpty());
        press(w, "Add");
        // A new goods record starts with discount 1 and empty category and brand tags.
        QCOMPARE(box(w, 4)->text(), QStringLiteral("1"));
        QVERIFY(Tag::of(box(w, 6)).isEmpty());
        QVERIFY(Tag::of(box(w, 7)).isEmpty());
        portal_->clearRequests();
        press(w, "Update");
        QCOMPARE(status(w), QStringLiteral("保存成功！！！"));
        const RequestLogEntry save = saves().value(0);
        // Empty tags are sent as id 0, not as the ids of the record shown before.
        QCOMPARE(param(save, "LEBI_ID"), QStringLiteral("0"));
        QCOMPARE(param(save, "CHYE_ID"), QStringLiteral("0"));
        QCOMPARE(param(save, "ZHKO"), QStringLiteral("1"));
        const qint64 id = RecordEditor::itemId(w->recordShown());
        // The emulator's SQL joins the three stored values with | into one string for a single
        // comparison.
        QCOMPARE(portal_
                     ->scalar("SELECT lebi_id || '|' || chye_id || '|' || zhko FROM ximu "
                              "WHERE id=?",
                              {id})
                     .toString(),
                 QStringLiteral("0|0|1"));
        // The local copy also holds 0 for both ids.
        GetData db;
        auto rs = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU WHERE R_ID=?"), {id});
        QVERIFY(!rs->eof());
        QCOMPARE(rs->value("LEBI_ID").toInt(), 0);
        QCOMPARE(rs->value("CHYE_ID").toInt(), 0);
    }

    // Texts with markup characters, quotes, line breaks and 5,000 characters
    // come back as they were typed.
    void awkwardTextsRoundTrip() {
        RecordEditor *w = open(QStringLiteral("FrmXIMU_WEB"));
        click(w, itemOf(w, 1));
        // Markup, both quote kinds, &, #, % and = are all characters that could break a URL query
        // or an HTML answer.
        const QString name = QStringLiteral("<b>\"红\" & '楼' #1% = 梦</b>");
        QString intro = QStringLiteral("第一行 <i>\n\"第二行\"\n");
        // Appends three characters at a time until at least 5000, then cuts to exactly 5000.
        while (intro.size() < 5000)
            intro += QStringLiteral("长文本");
        intro.truncate(5000);
        const QString message = QStringLiteral("a > b\n<script>x</script>");
        box(w, 2)->setText(name);
        longBox(w, 8)->setPlainText(intro);
        longBox(w, 10)->setPlainText(message);
        press(w, "Update");
        QCOMPARE(status(w), QStringLiteral("保存成功！！！"));
        // Showing record 2 and then record 1 again forces a fresh load, so the comparisons read
        // what the portal gave back, not what stayed in the boxes.
        click(w, itemOf(w, 2));
        QCOMPARE(box(w, 2)->text(), QStringLiteral("三国演义"));
        click(w, itemOf(w, 1));
        QCOMPARE(box(w, 2)->text(), name);
        QCOMPARE(longBox(w, 8)->toPlainText(), intro);
        QCOMPARE(longBox(w, 10)->toPlainText(), message);
        // The list row's name is updated with the saved text too.
        QCOMPARE(itemOf(w, 1)->text(0), name);
    }

    // Leaving a changed record: Yes saves it under its own id, then shows
    // the clicked one; No drops the change; Cancel stays on the changed
    // record, which a later save stores under its own id.
    void leaveChangedRecord_data() {
        // savesNow is the number of saves the answer triggers; shownAfter and dirtyAfter describe
        // the window afterwards.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("savesNow");
        QTest::addColumn<qint64>("shownAfter");
        QTest::addColumn<bool>("dirtyAfter");
        QTest::newRow("yes") << int(QMessageBox::Yes) << 1 << qint64(2) << false;
        QTest::newRow("no") << int(QMessageBox::No) << 0 << qint64(2) << false;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << 0 << qint64(1) << true;
    }
    void leaveChangedRecord() {
        QFETCH(int, answer);
        QFETCH(int, savesNow);
        QFETCH(qint64, shownAfter);
        QFETCH(bool, dirtyAfter);
        RecordEditor *w = open(QStringLiteral("FrmXIMU_WEB"));
        click(w, itemOf(w, 1));
        // Box 4 is the discount (ZHKO). The change makes record 1 dirty.
        box(w, 4)->setText(QStringLiteral("0.7"));
        QVERIFY(w->isDirty());
        portal_->clearRequests();
        MsgBox::clearLog();
        // The queued answer is taken by the next message box, here the question about leaving the
        // changed record.
        MsgBox::queueAnswer(QMessageBox::StandardButton(answer));
        click(w, itemOf(w, 2));
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().at(0).text, QStringLiteral("数据尚未保存，是否保存"));
        QCOMPARE(saves().size(), savesNow);
        if (savesNow) {
            // Yes stores the change under record 1, not under the record that was clicked.
            QCOMPARE(param(saves().at(0), "stother"), QStringLiteral("id=1 and qiye_id=1"));
            QCOMPARE(param(saves().at(0), "ZHKO"), QStringLiteral("0.7"));
            QCOMPARE(posts().size(), 2); // the texts go with every save
            QCOMPARE(status(w), QStringLiteral("保存成功！！！"));
        }
        QCOMPARE(w->recordShown(), itemOf(w, shownAfter));
        QCOMPARE(w->isDirty(), dirtyAfter);
        // Only Cancel leaves the change in place. The rest checks that a later 保存 still stores it
        // under id 1.
        if (answer != QMessageBox::Cancel) return;
        QCOMPARE(box(w, 4)->text(), QStringLiteral("0.7"));
        press(w, "Update");
        QCOMPARE(saves().size(), 1);
        QCOMPARE(param(saves().at(0), "stother"), QStringLiteral("id=1 and qiye_id=1"));
    }

    // Every action that puts another record into the boxes asks about the
    // changes of the record shown first, in a real modal box: Yes stores
    // them under the record shown, No drops them, Cancel keeps them, the
    // record shown and the list as they were (a tick is taken back).
    void replacingChangesAsksFirst_data() {
        // Six rows: a tick and Add, each answered Yes, No and Cancel.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        for (const char *action : {"tick", "add"}) {
            // addRow formats the row names, such as "tick, no".
            QTest::addRow("%s, yes", action) << action << int(QMessageBox::Yes);
            QTest::addRow("%s, no", action) << action << int(QMessageBox::No);
            QTest::addRow("%s, cancel", action) << action << int(QMessageBox::Cancel);
        }
    }
    void replacingChangesAsksFirst() {
        QFETCH(QString, action);
        QFETCH(int, answer);
        RecordEditor *w = open(QStringLiteral("FrmXIMU_WEB"));
        QTreeWidgetItem *first = itemOf(w, 1);
        QTreeWidgetItem *other = itemOf(w, 2);
        click(w, first);
        // The other record's portal name, to compare after it is shown.
        const QString otherName =
            portal_->scalar(QStringLiteral("SELECT ximu FROM ximu WHERE id=2")).toString();
        const Qt::CheckState otherChecked = other->checkState(0);
        const int items = list(w)->topLevelItemCount();
        box(w, 4)->setText(QStringLiteral("0.7"));
        portal_->clearRequests();
        {
            // The answer is given in a real modal box, which ModalBoxes answers with the given
            // button.
            ModalBoxes boxes({QMessageBox::StandardButton(answer)});
            // setCheckState toggles the other row's box from code, which the window treats as a
            // tick on it.
            if (action == u"tick")
                other->setCheckState(0, otherChecked == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            else
                press(w, "Add");
            QCOMPARE(boxes.seen(), QStringList{QStringLiteral("数据尚未保存，是否保存")});
        }
        const bool yes = answer == QMessageBox::Yes;
        QCOMPARE(saves().size(), yes ? 1 : 0);
        if (yes) {
            QCOMPARE(param(saves().at(0), "stother"), QStringLiteral("id=1 and qiye_id=1"));
            QCOMPARE(param(saves().at(0), "ZHKO"), QStringLiteral("0.7"));
            QCOMPARE(status(w), QStringLiteral("保存成功！！！"));
        }
        // Cancel must undo the tick itself and keep the record shown, the edit, the row count and
        // the current item.
        if (answer == QMessageBox::Cancel) {
            QCOMPARE(w->recordShown(), first);
            QCOMPARE(box(w, 4)->text(), QStringLiteral("0.7"));
            QVERIFY(w->isDirty());
            QCOMPARE(other->checkState(0), otherChecked);
            QCOMPARE(list(w)->topLevelItemCount(), items);
            QCOMPARE(list(w)->currentItem(), first);
            // The edits are still the record shown's: 保存 stores them there.
            press(w, "Update");
            QCOMPARE(saves().size(), 1);
            QCOMPARE(param(saves().at(0), "stother"), QStringLiteral("id=1 and qiye_id=1"));
            QCOMPARE(param(saves().at(0), "ZHKO"), QStringLiteral("0.7"));
            return;
        }
        // The other record (or the new one) is shown and counts as changed.
        QVERIFY(w->isDirty());
        if (action == u"tick") {
            QCOMPARE(w->recordShown(), other);
            QCOMPARE(box(w, 2)->text(), otherName);
            QVERIFY(other->checkState(0) != otherChecked);
        } else {
            QCOMPARE(list(w)->topLevelItemCount(), items + 1);
            QCOMPARE(w->recordShown()->text(0), QStringLiteral("新添商品"));
            QCOMPARE(box(w, 4)->text(), QStringLiteral("1"));
        }
        // The portal holds 0.7 for record 1 exactly when the answer was Yes.
        QCOMPARE(portal_->scalar(QStringLiteral("SELECT zhko FROM ximu WHERE id=1")).toString() ==
                     QStringLiteral("0.7"),
                 yes);
    }

    // Without changes nothing is asked: a tick and Add go straight on.
    void unchangedRecordIsLeftWithoutQuestion() {
        // Services allow Add at the default level 1.
        RecordEditor *w = open(QStringLiteral("FrmFUWU_WEB"));
        click(w, itemOf(w, 1));
        QVERIFY(!w->isDirty());
        MsgBox::clearLog();
        press(w, "Add");
        QCOMPARE(w->recordShown()->text(0), QStringLiteral("新添服务"));
        QVERIFY(MsgBox::log().isEmpty());
    }

    // Another member's login closes every window that shows the earlier
    // member's own records (the same member logging in again keeps them);
    // opened again, the window lists the new member's records only.
    void anotherMembersLoginClosesTheWindow_data() {
        // An empty table marks windows whose reopened list is not checked. Local and non-record
        // windows are among them.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("table"); // the portal table listed; empty: not checked
        QTest::newRow("goods") << "FrmXIMU_WEB"
                               << "ximu";
        QTest::newRow("brands") << "FrmMUMU_WEB"
                                << "mumu";
        QTest::newRow("pictures") << "FrmTUPI_WEB"
                                  << "tupi";
        QTest::newRow("services") << "FrmFUWU_WEB"
                                  << "fuwu";
        QTest::newRow("local goods") << "FrmXIMU"
                                     << "";
        QTest::newRow("local services") << "FrmFUWU"
                                        << "";
        QTest::newRow("surveys") << "FrmQUST_WEB"
                                 << "";
        QTest::newRow("forum") << "frmPUBL_WEB"
                               << "";
        QTest::newRow("news") << "frmXIWE_WEB"
                              << "";
        QTest::newRow("documents") << "frmDOCU_WEB"
                                   << "";
    }
    void anotherMembersLoginClosesTheWindow() {
        QFETCH(QString, window);
        QFETCH(QString, table);
        MDIFrmMAIN main;
        main.show();
        QVERIFY(logInAs(QStringLiteral("10001"), QStringLiteral("demo123")));
        // Some of these windows are no RecordEditor. For them w stays null and no record is
        // edited.
        QVERIFY(Forms::load(window));
        auto *w = qobject_cast<RecordEditor *>(Forms::get(window));
        if (w) {
            click(w, list(w)->topLevelItem(0));
            // Leaves an unsaved edit in box 2.
            box(w, 2)->setText(QStringLiteral("改了一半"));
        }
        MsgBox::clearLog();
        // The same member logging in again must neither close the window nor ask about the edit.
        QVERIFY(logInAs(QStringLiteral("10001"), QStringLiteral("demo123")));
        QVERIFY(Forms::isLoaded(window));
        QVERIFY(MsgBox::log().isEmpty());
        portal_->clearRequests();
        // The edits are asked about first; answered No, they are not stored.
        if (w) MsgBox::queueAnswer(QMessageBox::No);
        QVERIFY(logInAs(QStringLiteral("10002"), QStringLiteral("test456")));
        QCOMPARE(MsgBox::log().size(), w ? 1 : 0);
        // The second member's firm id is 2, which the reopened list and the save condition expect.
        QCOMPARE(session().OwnFirmId, 2);
        QVERIFY(!Forms::isLoaded(window));
        QVERIFY(saves().isEmpty()); // the earlier member's edits are not stored
        if (table.isEmpty()) return;
        // Reopened, the window reads from the portal afresh, and every listed row must belong to
        // firm 2.
        w = open(window);
        QVERIFY(w);
        QVERIFY(list(w)->topLevelItemCount() > 0);
        for (int i = 0; i < list(w)->topLevelItemCount(); ++i) {
            const qint64 id = RecordEditor::itemId(list(w)->topLevelItem(i));
            QCOMPARE(
                portal_
                    ->scalar(QStringLiteral("SELECT qiye_id FROM %1 WHERE id=?").arg(table), {id})
                    .toInt(),
                2);
        }
        // A save goes out under the new member's record and is stored.
        click(w, list(w)->topLevelItem(0));
        const qint64 id = RecordEditor::itemId(w->recordShown());
        box(w, 1)->setText(QStringLiteral("NEW-2"));
        press(w, "Update");
        QCOMPARE(status(w), QStringLiteral("保存成功！！！"));
        // The requests were not cleared after this save, so last() is the save just made, and it
        // is limited to firm 2.
        QCOMPARE(param(saves().last(), "stother"), QStringLiteral("id=%1 and qiye_id=2").arg(id));
    }

    // A portal that answers 0 refuses the record: the key stays, nothing is
    // posted or copied locally, and the record stays changed.
    void refusedSaveKeepsTheKey() {
        RecordEditor *w = open(QStringLiteral("FrmXIMU_WEB"));
        click(w, itemOf(w, 1));
        // 1.5 makes the emulator refuse the record and answer 0.
        box(w, 5)->setText(QStringLiteral("1.5")); // the portal keeps whole pack sizes only
        portal_->clearRequests();
        press(w, "Update");
        QCOMPARE(saves().size(), 1);
        QCOMPARE(status(w), QStringLiteral("保存失败！！！"));
        QVERIFY(w->isDirty());
        // The key stays "1 ID" and is not replaced by the answer 0.
        QCOMPARE(KeyedList::key(itemOf(w, 1)), QStringLiteral("1 ID"));
        QVERIFY(posts().isEmpty());
        // No local copy exists for record 1, nor for an id of 0 taken from the refusal.
        QVERIFY(localRows(QStringLiteral("XIMU"), 1).isEmpty());
        QVERIFY(localRows(QStringLiteral("XIMU"), 0).isEmpty());
    }

    // index is the field box given a text that cannot be read as a number. The empty pack size
    // counts as one.
    void nonNumericIsRefused_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::newRow("goods price") << "FrmXIMU_WEB" << 3 << "abc";
        QTest::newRow("goods pack size") << "FrmXIMU_WEB" << 5 << "";
        QTest::newRow("services price") << "FrmFUWU_WEB" << 3 << "12元";
        QTest::newRow("brands price") << "FrmMUMU_WEB" << 3 << "x1";
    }
    void nonNumericIsRefused() {
        QFETCH(QString, window);
        QFETCH(int, index);
        QFETCH(QString, text);
        RecordEditor *w = open(window);
        click(w, list(w)->topLevelItem(0));
        box(w, index)->setText(text);
        portal_->clearRequests();
        MsgBox::clearLog();
        press(w, "Update");
        // Each case shows the number message once, sends no save, reports failure and keeps the
        // change.
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().at(0).text, QStringLiteral("必须是数值,请重新输入"));
        QVERIFY(saves().isEmpty());
        QCOMPARE(status(w), QStringLiteral("保存失败！！！"));
        QVERIFY(w->isDirty());
    }

    // A tick on another record loads that record and marks it changed; the
    // save stores it with its own fields and the new check state.
    void tickLoadsTheTickedRecord() {
        RecordEditor *w = open(QStringLiteral("FrmFUWU_WEB"));
        click(w, itemOf(w, 1));
        QTreeWidgetItem *other = itemOf(w, 2);
        // Record 2 starts published, so the tick unpublishes it.
        QCOMPARE(other->checkState(0), Qt::Checked);
        other->setCheckState(0, Qt::Unchecked);
        QCOMPARE(w->recordShown(), other);
        QCOMPARE(box(w, 2)->text(), QStringLiteral("送书上门"));
        QVERIFY(w->isDirty());
        portal_->clearRequests();
        press(w, "Update");
        QCOMPARE(saves().size(), 1);
        QCOMPARE(param(saves().at(0), "stother"), QStringLiteral("id=2 and qiye_id=1"));
        QCOMPARE(param(saves().at(0), "XIMU"), QStringLiteral("送书上门"));
        // The new check state goes out as NOTH False and is copied locally as 0.
        QCOMPARE(param(saves().at(0), "NOTH"), QStringLiteral("False"));
        QCOMPARE(localRows(QStringLiteral("FUWU"), 2).value(0).value(4).toInt(), 0);
    }

    // A mouse click on a check box is a tick, not a record click: no
    // question, the ticked record is loaded and marked changed.
    void mouseTickIsNoRecordClick() {
        RecordEditor *w = open(QStringLiteral("FrmXIMU_WEB"));
        QTreeWidgetItem *item = itemOf(w, 2);
        // The check box area is found through the style, the same way as in offlineClicksSaySo.
        QTreeWidget *l = list(w);
        QStyleOptionViewItem option;
        option.initFrom(l->viewport());
        option.rect = l->visualItemRect(item);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            l->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, l);
        MsgBox::clearLog();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, box.center());
        // Record 2 started checked, so one click unchecks it and loads it.
        QCOMPARE(item->checkState(0), Qt::Unchecked);
        QCOMPARE(w->recordShown(), item);
        QVERIFY(w->isDirty());
        QVERIFY(MsgBox::log().isEmpty());
        // Exactly one field_s read happened, the load of the ticked record. No record was shown
        // before, so no question could come up either.
        QCOMPARE(portal_->requestsTo("_vti_product/_vti_detail_field_s.asp").size(), 1);
    }

    // A record whose load brings nothing back is not shown: the boxes and
    // the record shown stay, so a save cannot write one record's fields
    // over another.
    void failedLoadKeepsTheRecordShown() {
        RecordEditor *w = open(QStringLiteral("FrmFUWU_WEB"));
        click(w, itemOf(w, 1));
        // Record 2 is removed from the portal after the listing, so its load finds no row.
        QVERIFY(portal_->exec(QStringLiteral("DELETE FROM fuwu WHERE id=2")));
        click(w, itemOf(w, 2));
        QCOMPARE(w->recordShown(), itemOf(w, 1));
        // Record 1 is still shown with its own name, 图书包装.
        QCOMPARE(box(w, 2)->text(), QStringLiteral("图书包装"));
        box(w, 4)->setText(QStringLiteral("每两件"));
        portal_->clearRequests();
        press(w, "Update");
        // The edit is stored under id 1, and record 2 is not brought back by the save.
        QCOMPARE(param(saves().value(0), "stother"), QStringLiteral("id=1 and qiye_id=1"));
        QCOMPARE(portal_->countRows(QStringLiteral("fuwu"), QStringLiteral("id=2")), 0);
    }

    // A text post that does not arrive fails the save: the record keeps the
    // id the portal gave it, stays changed, and no local copy is written.
    void failedTextPostFailsTheSave() {
        // A local server stands in for the portal. Each body is GBK text that starts with
        // start_pos and holds an HTML table, the form the editor reads.
        HttpTestServer server([](const HttpTestRequest &r) {
            HttpTestResponse a;
            // Every POST, which is where the text posts go, fails with status 500.
            if (r.method == "POST")
                a.status = 500;
            else if (r.path().endsWith("_vti_add.asp"))
                a.body = Gbk::encode("start_pos<table><tr><td>9</td></tr></table>");
            else if (r.path().endsWith("_vti_detail_field_s.asp"))
                a.body = Gbk::encode("start_pos<table><tr><td>5</td><td>N1</td><td>甲</td>"
                                     "<td>3</td><td>说明</td><td>介绍</td><td></td><td></td>"
                                     "</tr></table>");
            else if (r.path().endsWith("_vti_detail_onepage.asp"))
                a.body = Gbk::encode("start_pos<table><tr><td>5</td><td>甲</td><td>0</td><td>True</"
                                     "td></tr></table>");
            else
                a.body = Gbk::encode("start_pos<table><tr><td>1</td></tr></table>");
            return a;
        });
        // The window reads from this server, while the session opened in init() stays as it is.
        Config::WebRoot = "HTTP://127.0.0.1:" + QString::number(server.port()) + "/";
        RecordEditor *w = open(QStringLiteral("FrmFUWU_WEB"));
        click(w, list(w)->topLevelItem(0));
        QCOMPARE(box(w, 2)->text(), QStringLiteral("甲"));
        box(w, 2)->setText(QStringLiteral("乙"));
        // The save GET succeeds and gives key 9. The posts then fail, so the save as a whole
        // fails.
        press(w, "Update");
        QCOMPARE(status(w), QStringLiteral("保存失败！！！"));
        QVERIFY(w->isDirty());
        // The record keeps the id 9 it was given, so a retry can save under it and need not add a
        // second record.
        QCOMPARE(KeyedList::key(w->recordShown()), QStringLiteral("9 ID"));
        QVERIFY(localRows(QStringLiteral("FUWU"), 9).isEmpty());
        // At least one POST was attempted, so the failure came from the post and not from an
        // earlier step.
        int postsSent = 0;
        for (const HttpTestRequest &r : server.requests())
            postsSent += r.method == "POST";
        QVERIFY(postsSent >= 1);
    }

    // Closing with changes: Cancel keeps the window, a failed save keeps it
    // open with the failure shown, Yes with a good save closes it.
    void closeQuestion() {
        RecordEditor *w = open(QStringLiteral("FrmXIMU_WEB"));
        click(w, itemOf(w, 1));
        // A pack size of 2.5 is not whole, so the emulator refuses it, as in
        // refusedSaveKeepsTheKey.
        box(w, 5)->setText(QStringLiteral("2.5"));
        // Cancel on the close question keeps the window with its changes.
        MsgBox::queueAnswer(QMessageBox::Cancel);
        press(w, "Exit");
        QVERIFY(Forms::isLoaded(QStringLiteral("FrmXIMU_WEB")));
        // Yes tries the save, which fails, so the window stays open with the failure in the status
        // bar.
        MsgBox::queueAnswer(QMessageBox::Yes);
        press(w, "Exit");
        QVERIFY(Forms::isLoaded(QStringLiteral("FrmXIMU_WEB")));
        QCOMPARE(status(w), QStringLiteral("保存失败！！！"));
        // A whole pack size saves, and Yes then closes the window after one save and its two text
        // posts.
        box(w, 5)->setText(QStringLiteral("3"));
        portal_->clearRequests();
        MsgBox::queueAnswer(QMessageBox::Yes);
        press(w, "Exit");
        QVERIFY(!Forms::isLoaded(QStringLiteral("FrmXIMU_WEB")));
        QCOMPARE(saves().size(), 1);
        QCOMPARE(posts().size(), 2);
        QCOMPARE(portal_->scalar(QStringLiteral("SELECT gesh FROM ximu WHERE id=1")).toInt(), 3);
    }

    // An answer that repeats a key lists the record once; a record request
    // that fails shows nothing and keeps the window clean; an empty listing
    // and a portal that cannot be reached leave an empty list.
    void oddListings() {
        // The server answers a page count of 1 and one page with three rows, two of which share id
        // 5. Every other request gets status 500.
        HttpTestServer server([](const HttpTestRequest &r) {
            HttpTestResponse a;
            if (r.path().endsWith("_vti_detail_page.asp"))
                a.body = Gbk::encode("start_pos<table><tr><td>1</td></tr></table>");
            else if (r.path().endsWith("_vti_detail_onepage.asp"))
                a.body = Gbk::encode("start_pos<table>"
                                     "<tr><td>5</td><td>甲</td><td>0</td><td>True</td></tr>"
                                     "<tr><td>5</td><td>重复</td><td>0</td><td>False</td></tr>"
                                     "<tr><td>6</td><td>乙</td><td>1</td><td>False</td></tr>"
                                     "</table>");
            else
                a.status = 500;
            return a;
        });
        Config::WebRoot = "HTTP://127.0.0.1:" + QString::number(server.port()) + "/";
        RecordEditor *w = open(QStringLiteral("FrmFUWU_WEB"));
        // Only one row per key is listed, and the first one wins: 甲, checked from True, then 乙.
        QCOMPARE(list(w)->topLevelItemCount(), 2);
        QCOMPARE(list(w)->topLevelItem(0)->text(0), QStringLiteral("甲"));
        QCOMPARE(list(w)->topLevelItem(0)->checkState(0), Qt::Checked);
        QCOMPARE(list(w)->topLevelItem(1)->text(0), QStringLiteral("乙"));
        // The load of 乙 fails with 500, so nothing is shown, box 2 stays empty and the window
        // stays clean.
        click(w, list(w)->topLevelItem(1));
        QVERIFY(!w->recordShown());
        QVERIFY(box(w, 2)->text().isEmpty());
        QVERIFY(!w->isDirty());
        Forms::unload(QStringLiteral("FrmFUWU_WEB"));
        // Back to the emulator for the two remaining cases.
        Config::WebRoot = portal_->webRoot();

        // Firm 99 has no rows in the emulator, so the listing comes back empty.
        testSession().OwnFirmId = 99; // no records
        w = open(QStringLiteral("FrmFUWU_WEB"));
        QCOMPARE(list(w)->topLevelItemCount(), 0);
        // An empty list hides load-more and leaves 保存 disabled.
        QVERIFY(!more(w)->isVisible());
        QVERIFY(!key(w, "Update")->isEnabled());
        Forms::unload(QStringLiteral("FrmFUWU_WEB"));

        // Nothing answers at this root, so the goods listing fails and the list stays empty.
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:1/");
        w = open(QStringLiteral("FrmXIMU_WEB"));
        QCOMPARE(list(w)->topLevelItemCount(), 0);
        QVERIFY(!more(w)->isVisible());
    }
};

// Creates the application object and runs each private slot in turn, with init() and cleanup()
// around each test and one run per data row.
QTEST_MAIN(TestPortalEditors)
#include "tst_portaleditors.moc"
