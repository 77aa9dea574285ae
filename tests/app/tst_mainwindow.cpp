// Start-up, menu, tray press, window opening and shutdown of the main window.
#include "app/mdifrmmain.h"
#include "base/chmfile.h"
#include "base/config.h"
#include "base/gbk.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "base/transfercontrol.h"
#include "emulatorfixture.h"
#include "plainform.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/singleinstance.h"
#include "platform/tray.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {
// The 23 items whose state follows the login mode.
const QStringList kModeItems = {
    "mnuRegister_QY", "mnuPeer",      "mnuXIXI",     "mnuFuwu",     "mnuXimu",       "mnuFuwu_WEB",
    "mnuXimu_WEB",    "mnuDocu_WEB",  "mnuXiwe_WEB", "mnuQust_WEB", "mnuMumu_WEB",   "mnuForum_WEB",
    "mnuTupi_WEB",    "mnuHTTP_WEB",  "mnuDIHU_XS",  "mnuGOHU_XS",  "mnuQueryXish",  "mnuSelect",
    "mnuGOHU_JH",     "mnuQueryJIHU", "mnuView2",    "mnuView",     "mnuHelp_online"};
// Items the tray press leaves as they are in every mode. With the 23 mode items and mnuHelp they
// are the 31 enabled items counted before the first pop-up.
const QStringList kUntouched = {"mnuLogin_QY", "mnuHelpBrowser", "mnuDial",    "Internet",
                                "mnuCalc",     "mnuAbout",       "mnuTempExit"};

// A window with unsaved changes that asks before it closes, as the editors do.
class DirtyForm : public FormBase {
public:
    // Reports the form as a child window of the main window.
    bool isMdiChild() const override { return true; }
    // Asks with Yes, No and Cancel. Only Cancel returns false, which keeps the form loaded and, as
    // shutdownAsksDirtyWindows checks, stops the shutdown; Yes and No both let it close. The
    // answers come from MsgBox::queueAnswer.
    bool Form_QueryUnload() override {
        const auto answer = MsgBox::show(QStringLiteral("数据尚未保存，是否保存"),
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        return answer != QMessageBox::Cancel;
    }
};

// Object names of the system menu's enabled actions, with separators left out.
QSet<QString> enabledItems(MDIFrmMAIN &main) {
    QSet<QString> names;
    for (QAction *a : main.mnuSystem()->actions())
        if (!a->isSeparator() && a->isEnabled()) names.insert(a->objectName());
    return names;
}

} // namespace

// Drives MDIFrmMAIN's start-up, tray handler, menu items and shutdown, each test on a main window
// object of its own.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        TestEnv::init();
        // Registers a factory under "DirtyForm" so that Forms::show can create it by name, like
        // the designed windows.
        Forms::registerForm(QStringLiteral("DirtyForm"), [] { return new DirtyForm; });
    }
    // Runs before each test function, so each one starts from TestEnv's reset state rather than
    // from the settings a previous test stored.
    void init() { TestEnv::resetState(); }
    void cleanup() { TestEnv::unloadForms(); }

    void startupOrder() {
        MDIFrmMAIN main;
        // MDIForm_Initialize shows the splash window before MDIForm_Load runs.
        main.MDIForm_Initialize();
        QVERIFY(Forms::isLoaded("frmSplash"));
        QVERIFY(Forms::get("frmSplash")->isVisible());

        // First run: the settings dialog comes up modally before the load goes on.
        bool sawSettings = false;
        // MDIForm_Load waits in the modal settings dialog, so this timer fires inside the dialog's
        // event loop. It records which widget is modal and closes it with Command4. sawSettings is
        // captured by reference and written while this function is still inside MDIForm_Load.
        QTimer::singleShot(100, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            sawSettings = modal && modal->objectName() == "FrmINTERNET";
            if (modal) modal->findChild<QPushButton *>("Command4")->click();
        });
        QVERIFY(main.MDIForm_Load());
        QVERIFY(sawSettings);
        QVERIFY(!Forms::isLoaded("FrmINTERNET"));
        // Closing the first-run dialog in any way stores a server.
        QVERIFY(!SettingsStore::get("WebServer").isEmpty());
        QCOMPARE(Config::WebRoot, "HTTP://" + SettingsStore::get("WebServer") + "/");
        QVERIFY(TrayState::instance().isAdded());
        QCOMPARE(TrayState::instance().tip(), QStringLiteral("凯瑞达电子商务系统初始化"));

        // The load leaves timer1 running and the login window not yet loaded. Within three seconds
        // the timer loads and shows frmLogin_qy, unloads the splash and stops itself.
        QVERIFY(main.timer1()->isActive());
        QVERIFY(!Forms::isLoaded("frmLogin_qy"));
        QTRY_VERIFY_WITH_TIMEOUT(Forms::isLoaded("frmLogin_qy"), 3000);
        QVERIFY(Forms::get("frmLogin_qy")->isVisible());
        QVERIFY(!Forms::isLoaded("frmSplash"));
        QVERIFY(!main.timer1()->isActive());
    }

    void settingsReadAtStart() {
        // A stored WebServer means the first-run settings dialog does not come up during the load.
        SettingsStore::set("WebServer", "portal.example:81");
        SettingsStore::set("AccessType", "2");
        SettingsStore::set("Proxy", "HTTP=1.2.3.4:80");
        // From the stored "1x" the load takes FetchMode 1, and from "abc" it takes PageSize 0, as
        // checked below.
        SettingsStore::set("Unicode", "1x");
        SettingsStore::set("PageSize", "abc");
        // With AutoPeer "1" the load brings up the message window hidden, with its Timer3 running.
        SettingsStore::set("AutoPeer", "1");
        MDIFrmMAIN main;
        QVERIFY(main.MDIForm_Load());
        QVERIFY(!Forms::isLoaded("FrmINTERNET"));
        QCOMPARE(Config::WebRoot, QStringLiteral("HTTP://portal.example:81/"));
        QCOMPARE(Config::AccessType, 2);
        // AccessType and Proxy reach the inetQuotes object as well as Config.
        QCOMPARE(main.inetQuotes().accessType(), 2);
        QCOMPARE(main.inetQuotes().proxy(), QStringLiteral("HTTP=1.2.3.4:80"));
        QCOMPARE(session().FetchMode, 1);
        QCOMPARE(Config::PageSize, 0);
        // The message window is loaded hidden with its timer running.
        QVERIFY(Forms::isLoaded("frmPeer"));
        QVERIFY(!Forms::get("frmPeer")->isVisible());
        QVERIFY(Forms::get("frmPeer")->findChild<QTimer *>("Timer3")->isActive());
        // Stops the timer MDIForm_Load started, so it does not go on to open the login window.
        main.timer1()->stop();
    }

    void menuStateFollowsLoginMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("enabled");
        // Mode 1 enables all 23 mode items, mode 2 only five of them, and mode 0 none of them,
        // only mnuHelp.
        QTest::newRow("portal") << 1 << kModeItems;
        QTest::newRow("local") << 2
                               << QStringList{"mnuQueryJIHU", "mnuQueryXish", "mnuXIXI", "mnuFuwu",
                                              "mnuXimu"};
        QTest::newRow("none") << 0 << QStringList{"mnuHelp"};
    }
    void menuStateFollowsLoginMode() {
        QFETCH(int, mode);
        QFETCH(QStringList, enabled);
        MDIFrmMAIN main;
        // Before the first pop-up every item is enabled as designed.
        QCOMPARE(enabledItems(main).size(), kModeItems.size() + kUntouched.size() + 1);
        testSession().LoginMode = mode;
        // A left press reads the session's LoginMode, sets each item's state and pops up the menu.
        main.TrayIcon_MouseMove(MDIFrmMAIN::WM_LBUTTONDOWN);
        QSet<QString> expected(enabled.begin(), enabled.end());
        for (const QString &n : kUntouched)
            expected.insert(n);
        // So mnuHelp ends up enabled in all three modes.
        if (mode != 0) expected.insert("mnuHelp"); // untouched in modes 1 and 2
        QCOMPARE(enabledItems(main), expected);
        // The menu may appear only after events are processed, hence QTRY_VERIFY. Hiding it keeps
        // the pop-up out of the next data row.
        QTRY_VERIFY(main.mnuSystem()->isVisible());
        main.mnuSystem()->hide();
    }

    void trayPressesThatDoNothing() {
        MDIFrmMAIN main;
        testSession().LoginMode = 0;
        const auto before = enabledItems(main);
        // A right press neither changes the items nor shows the menu.
        main.TrayIcon_MouseMove(MDIFrmMAIN::WM_RBUTTONDOWN);
        QCOMPARE(enabledItems(main), before);
        QVERIFY(!main.mnuSystem()->isVisible());

        // While a modal dialog is up the tray shows the waiting picture.
        TrayAdd();
        // With the tray in its waiting state, a left press is ignored entirely.
        TrayWaiting();
        main.TrayIcon_MouseMove(MDIFrmMAIN::WM_LBUTTONDOWN);
        QCOMPARE(enabledItems(main), before);
        QVERIFY(!main.mnuSystem()->isVisible());

        // A mode outside 0..2 leaves every item as it was.
        TrayOffline();
        // Mode 7 is none of 0, 1 and 2, so every state stays as it was.
        testSession().LoginMode = 7;
        main.TrayIcon_MouseMove(MDIFrmMAIN::WM_LBUTTONDOWN);
        QCOMPARE(enabledItems(main), before);
        main.mnuSystem()->hide();
    }

    // Every item opens its window; choosing it again while the window is
    // loaded brings it back into view ("Load" items as well as "Show" items:
    // a loaded window is never out of reach of its item).
    void menuItemsOpenWindows_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        // Whether the window opens as a sub-window in the main window's area or as a separate
        // top-level window.
        QTest::addColumn<bool>("child");
        QTest::newRow("consumer orders") << "mnuDIHU_XS"
                                         << "FrmQueryDH_XS" << true;
        QTest::newRow("changing information") << "mnuView"
                                              << "FrmView" << false;
        QTest::newRow("purchase orders") << "mnuGOHU_JH"
                                         << "FrmQueryGH_JH" << true;
        QTest::newRow("purchase statistics") << "mnuQueryJIHU"
                                             << "FrmQueryJIHU" << false;
        QTest::newRow("messages") << "mnuPeer"
                                  << "frmPeer" << false;
        QTest::newRow("message history") << "mnuXIXI"
                                         << "frmXIXI" << true;
        QTest::newRow("help browser") << "mnuHelpBrowser"
                                      << "frmHELP" << true;
    }
    void menuItemsOpenWindows() {
        QFETCH(QString, item);
        QFETCH(QString, window);
        QFETCH(bool, child);
        MDIFrmMAIN main;
        main.show();
        main.menuItem(item)->trigger();
        FormBase *form = Forms::get(window);
        QVERIFY(form);
        QVERIFY(form->frame()->isVisible());
        // A child's frame is a QMdiSubWindow inside the area and not a window of its own; a
        // top-level form's frame is one.
        QCOMPARE(form->frame()->isWindow(), !child);
        if (child)
            QVERIFY(main.mdiArea()->subWindowList().contains(
                qobject_cast<QMdiSubWindow *>(form->frame())));
        // The form is hidden, not unloaded, so the second trigger has to find the loaded form and
        // show that same object again.
        form->hideForm();
        main.menuItem(item)->trigger();
        QCOMPARE(Forms::get(window), form);
        QVERIFY(form->frame()->isVisible());
        if (window == "frmXIXI")
            QVERIFY(Forms::isLoaded("frmPeer")); // the history also loads the message window
    }

    // A child window opens at a size where its contents can be seen, not as a
    // bare title bar.
    void childWindowsOpenAtUsableSize_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::newRow("message history") << "mnuXIXI"
                                         << "frmXIXI";
        QTest::newRow("local services") << "mnuFuwu"
                                        << "FrmFUWU";
        QTest::newRow("local goods") << "mnuXimu"
                                     << "FrmXIMU";
    }
    void childWindowsOpenAtUsableSize() {
        QFETCH(QString, item);
        QFETCH(QString, window);
        MDIFrmMAIN main;
        main.show();
        main.menuItem(item)->trigger();
        FormBase *form = Forms::get(window);
        QVERIFY(form);
        QVERIFY(form->frame()->isVisible());
        // 300 × 200 pixels is taken as the least size at which the contents can be seen.
        QVERIFY2(form->width() >= 300 && form->height() >= 200,
                 qPrintable(QStringLiteral("%1x%2").arg(form->width()).arg(form->height())));
    }

    void pageViewerItems() {
        MDIFrmMAIN main;
        Config::WebRoot = "HTTP://127.0.0.1:9/";
        testSession().OwnUserNo.clear();
        main.menuItem("mnuHTTP_WEB")->trigger();
        auto *input = Forms::get("frmHTTP_WEB")->findChild<QLineEdit *>("txtInput");
        // Before a login the preview address carries an empty member number.
        QCOMPARE(input->text(), QStringLiteral("HTTP://127.0.0.1:9/link/preview.asp?stuserno="));
        // The member number is appended as it stands, space included, with no encoding.
        testSession().OwnUserNo = "10 01";
        // Triggering again while frmHTTP_WEB is loaded changes the same window's address, so input
        // still points at its field.
        main.menuItem("mnuHTTP_WEB")->trigger();
        QCOMPARE(input->text(),
                 QStringLiteral("HTTP://127.0.0.1:9/link/preview.asp?stuserno=10 01"));
        // mnuHelp_online reuses the same frmHTTP_WEB window with the help page under the web root.
        main.menuItem("mnuHelp_online")->trigger();
        QCOMPARE(input->text(), QStringLiteral("HTTP://127.0.0.1:9/link/help.asp"));
    }

    void localHelp() {
        {
            // Each block gets its own program directory and main window, both destroyed at the
            // closing brace.
            TempProgramDir dir;
            MDIFrmMAIN main;
            main.menuItem("mnuHelp")->trigger();
            // The viewer is looked up among the application object's children first, then among
            // all top-level widgets.
            auto *viewer = qApp->findChild<QWidget *>("HelpViewer");
            if (!viewer)
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->objectName() == "HelpViewer") viewer = w;
            QVERIFY(viewer);
            QVERIFY(viewer->isVisible());
            auto *topic = viewer->findChild<QTextEdit *>("Topic");
            QVERIFY(topic->toPlainText().contains(QStringLiteral("凯瑞达电子商务 帮助")));
        }
        {
            // Without the help file: a message, and the program goes on.
            TempProgramDir dir(true, false);
            MDIFrmMAIN main;
            // Without help.chm the item logs one message naming the file, and the main window is
            // not shut down.
            main.menuItem("mnuHelp")->trigger();
            QCOMPARE(MsgBox::log().size(), 1);
            QVERIFY(MsgBox::log().first().text.contains("help.chm"));
            QVERIFY(!main.isShutDown());
        }
    }

    // The portal's help topics are offered beside the local help, and the
    // local help has a topic that says where.
    void helpBrowserBesideHelp() {
        MDIFrmMAIN main;
        const QList<QAction *> items = main.mnuSystem()->actions();
        // mnuHelpBrowser has to come directly after mnuHelp in the system menu.
        const qsizetype help = items.indexOf(main.menuItem("mnuHelp"));
        QVERIFY(help >= 0 && help + 1 < items.size());
        QCOMPARE(items.at(help + 1)->objectName(), QStringLiteral("mnuHelpBrowser"));
        QCOMPARE(items.at(help + 1)->text(), QStringLiteral("系统帮助"));

        TempProgramDir dir;
        // Opens help.chm in the program directory, finds the topic titled like the menu item, and
        // decodes its page from GBK before searching it.
        ChmFile chm;
        QVERIFY(chm.open(QDir(dir.path()).filePath("help.chm")));
        QString page;
        for (const ChmFile::Topic &t : chm.topics())
            if (t.name == QStringLiteral("系统帮助")) page = Gbk::decode(chm.read(t.local));
        QVERIFY(page.contains(QStringLiteral("选择“帮助”旁边的“系统帮助”")));
    }

    void shutdownAsksDirtyWindows() {
        // The portal emulator records the logout request that the shutdown sends.
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        SettingsStore::set("WebServer", portal.webServer());
        SettingsStore::set("Unicode", "2");
        MDIFrmMAIN main;
        QVERIFY(main.MDIForm_Load());
        // Stopping timer1 keeps the login window from opening during the shutdown checks.
        main.timer1()->stop();
        // The tray icon is added so that its removal at shutdown can be seen.
        TrayAdd();
        // Two windows are open but only DirtyForm asks before it closes, so each exit attempt logs
        // exactly one message.
        Forms::show("DirtyForm");
        Forms::show("FrmQueryGH_JH");

        // With Cancel, DirtyForm refuses to close and the whole shutdown stops before the tray is
        // removed or any logout is sent.
        MsgBox::queueAnswer(QMessageBox::Cancel);
        main.menuItem("mnuTempExit")->trigger();
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("数据尚未保存，是否保存"));
        QVERIFY(!main.isShutDown());
        QVERIFY(Forms::isLoaded("DirtyForm"));
        QVERIFY(TrayState::instance().isAdded());
        QVERIFY(portal.requestsTo("_vti_login/_vti_logout2.asp").isEmpty());

        // With No, DirtyForm closes and the shutdown finishes: every form is unloaded and the tray
        // icon removed.
        MsgBox::queueAnswer(QMessageBox::No);
        main.menuItem("mnuTempExit")->trigger();
        QVERIFY(main.isShutDown());
        QVERIFY(Forms::loadedNames().isEmpty());
        QVERIFY(!TrayState::instance().isAdded());
        // Nobody logged in: the logout still goes out, with an empty number.
        const auto logouts = portal.requestsTo("_vti_login/_vti_logout2.asp");
        QCOMPARE(logouts.size(), 1);
        // USER_NO is present with an empty value rather than missing from the request.
        QCOMPARE(logouts.first().value(u"USER_NO"), std::optional<QString>(QString()));
    }

    void secondCopyEndsWithoutWindow() {
        // This process takes the single-instance lock first, so the program started below is the
        // second copy.
        QVERIFY(SingleInstance::acquire());
        QProcess second;
        second.setProgram(TestEnv::binDir() + "/portal-client");
        second.start();
        // It has to end by itself within 20 seconds, normally and with exit code 0.
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // Gives the lock back so that later runs can take it again.
        SingleInstance::release();
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
