// Start-up under a real window manager (Xvfb and openbox, scripts/with-wm.sh): the splash does
// not cover the first-run settings dialog, the login window opens centred on the main window,
// and the window bar names the program by its title.
#include "app/appstartup.h"
#include "app/mdifrmmain.h"
#include "modalanswer.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/singleinstance.h"
#include "testenv.h"
#include "wmstate.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {
QPoint centreOf(const QWidget *w) {
    return w->frameGeometry().center();
}

// Whether the login window's centre is within 40 pixels of the main window's.
bool centredOn(const QWidget *login, const QWidget *main) {
    return (centreOf(login) - centreOf(main)).manhattanLength() <= 40;
}

// Both centres, for a failure's message.
QString centres(const QWidget *login, const QWidget *main) {
    return QStringLiteral("login centre %1,%2 main centre %3,%4")
        .arg(centreOf(login).x())
        .arg(centreOf(login).y())
        .arg(centreOf(main).x())
        .arg(centreOf(main).y());
}

// The title the window manager shows for a window.
QString shownTitle(const QWidget *w) {
    const QString out =
        WmState::xTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()),
                                                 QStringLiteral("_NET_WM_NAME")})
            .trimmed();
    const qsizetype quote = out.indexOf(u'"');
    return quote < 0 ? out : out.mid(quote + 1).chopped(1);
}
} // namespace

class TestWmStartup : public QObject {
    Q_OBJECT
    std::optional<TempProgramDir> program_;

private slots:
    void initTestCase() {
        TestEnv::init();
        AppStartup::configureApplication();
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }
    void init() {
        TestEnv::resetState();
        program_.emplace();
    }
    void cleanup() {
        TestEnv::unloadForms();
        SingleInstance::release();
        program_.reset();
    }

    void firstStart() {
        MDIFrmMAIN main;
        main.MDIForm_Initialize();
        FormBase *splash = Forms::get(QStringLiteral("frmSplash"));
        QVERIFY(splash);
        QVERIFY(QTest::qWaitForWindowExposed(splash));

        bool sawDialog = false, splashShown = true, dialogSettled = false;
        QWidget *atServerBox = nullptr;
        QTimer::singleShot(0, [&] {
            FormBase *dialog = Forms::get(QStringLiteral("FrmINTERNET"));
            if (!dialog || !QTest::qWaitForWindowExposed(dialog)) return;
            auto *server = dialog->findChild<QLineEdit *>(QStringLiteral("TextWebServer"));
            // What the screen shows at the server box: the topmost window there, once the
            // window manager is done with the windows.
            const auto atServer = [server] {
                return QApplication::widgetAt(server->mapToGlobal(server->rect().center()));
            };
            dialogSettled = WmState::settled();
            // The test reads what is there below, whether or not it came.
            if (dialogSettled) (void)QTest::qWaitFor([&] { return atServer() == server; }, 10000);
            sawDialog = QApplication::activeModalWidget() == dialog;
            splashShown = splash->isVisible();
            atServerBox = atServer();
            dialog->findChild<QPushButton *>(QStringLiteral("Command4"))->click();
        });
        QVERIFY(main.MDIForm_Load());
        QVERIFY(dialogSettled);
        QVERIFY(sawDialog);
        QVERIFY(!splashShown);
        QCOMPARE(atServerBox ? atServerBox->objectName() : QString(),
                 QStringLiteral("TextWebServer"));

        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QTRY_VERIFY_WITH_TIMEOUT(Forms::isLoaded(QStringLiteral("frmLogin_qy")), 5000);
        FormBase *login = Forms::get(QStringLiteral("frmLogin_qy"));
        QVERIFY(QTest::qWaitForWindowExposed(login));
        QVERIFY(WmState::settled());
        QTRY_VERIFY2_WITH_TIMEOUT(centredOn(login, &main), qPrintable(centres(login, &main)),
                                  10000);
        QCOMPARE(shownTitle(&main), QStringLiteral("凯瑞达电子商务"));
        main.timer1()->stop();
    }

    // The main window in a corner of the screen: the login window opens over it, not in the
    // middle of the screen nor where the window manager would put it.
    void loginFromTheMenuCentredOnTheMainWindow() {
        MDIFrmMAIN main;
        main.setGeometry(40, 60, 900, 640);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(WmState::settled());
        main.menuItem(QStringLiteral("mnuLogin_QY"))->trigger();
        FormBase *login = Forms::get(QStringLiteral("frmLogin_qy"));
        QVERIFY(login);
        QVERIFY(QTest::qWaitForWindowExposed(login));
        QVERIFY(WmState::settled());
        QTRY_VERIFY2_WITH_TIMEOUT(centredOn(login, &main), qPrintable(centres(login, &main)),
                                  10000);
        const auto windowAtCentre = [login]() -> QWidget * {
            QWidget *at = QApplication::widgetAt(centreOf(login));
            return at ? at->window() : nullptr;
        };
        QTRY_COMPARE_WITH_TIMEOUT(windowAtCentre(), static_cast<QWidget *>(login), 10000);
    }

    // Each window bar shows the window's own caption and nothing appended.
    void titlesAsGiven_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("title");
        QTest::newRow("calculator") << "Calculator" << QStringLiteral("计算器");
        QTest::newRow("help browser") << "frmHELP" << QStringLiteral("系统帮助");
        QTest::newRow("settings") << "FrmINTERNET" << QStringLiteral("网络设置");
    }
    void titlesAsGiven() {
        QFETCH(QString, window);
        QFETCH(QString, title);
        FormBase *form = Forms::show(window);
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowExposed(form->frame()));
        QCOMPARE(shownTitle(form->frame()), title);
    }

    // A message box with a short text is still wide enough for its whole
    // caption beside the window bar's buttons.
    void messageBoxCaptionWhole() {
        MsgBox::setScripted(false);
        QString shown;
        int frameWidth = 0;
        bool answered = false, exposed = false, framed = false;
        ModalAnswer::when(
            QStringLiteral("MsgBox"),
            [&](QWidget *box) {
                exposed = QTest::qWaitForWindowExposed(box);
                // The frame the window manager drew around the box, read once it announced
                // it. The program's own record of the frame cannot stand in: a box measured
                // before the window manager framed it can keep a frame of 1x1 there.
                framed =
                    QTest::qWaitFor([box] { return !WmState::deviceFrame(box).isEmpty(); }, 20000);
                shown = shownTitle(box);
                frameWidth = qRound(WmState::deviceFrame(box).width() / box->devicePixelRatioF());
                qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
            },
            &answered);
        MsgBox::show(QStringLiteral("好"));
        MsgBox::setScripted(true);
        QVERIFY(answered);
        QVERIFY(exposed);
        QVERIFY(framed);
        QCOMPARE(shown, QStringLiteral("凯瑞达电子商务"));
        QFont bar = QApplication::font();
        bar.setBold(true);
        const int needed = QFontMetrics(bar).horizontalAdvance(shown) + 100;
        QVERIFY2(frameWidth >= needed,
                 qPrintable(QStringLiteral("frame %1 < %2").arg(frameWidth).arg(needed)));
    }
};

QTEST_MAIN(TestWmStartup)
#include "tst_wm_startup.moc"
