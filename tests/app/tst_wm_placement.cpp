// Where windows open under a real window manager (Xvfb and openbox, scripts/with-wm.sh). The
// test runs on screens of 1280x1024 and 1024x768, each also with QT_SCALE_FACTOR=1.5
// (tests/app/CMakeLists.txt): the main window fits the screen's free area, every child window
// opens whole inside the main window's visible area, every top-level window and dialog whole
// on the screen, and choosing the menu item of an open window brings it back into view.
#include "app/mdifrmmain.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "modalanswer.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "portalsetup.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

#include <memory>

namespace {
void settle() {
    QTest::qWait(400);
}

QString text(const QRect &r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect freeArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The part of the MDI area a child window can be seen in, in the area's coordinates.
QRect visiblePart(const MDIFrmMAIN &main) {
    return main.mdiArea()->viewport()->rect();
}
} // namespace

class TestWmPlacement : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    std::unique_ptr<EmulatorFixture> portal_;
    std::unique_ptr<MDIFrmMAIN> main_;

    // The window of a menu item, opened as the member opens it.
    FormBase *choose(const QString &item, const QString &window) {
        main_->menuItem(item)->trigger();
        FormBase *form = Forms::get(window);
        if (!form || !QTest::qWaitForWindowExposed(form->frame())) return nullptr;
        settle();
        return form;
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        qInfo("screen %s, scale %s", qPrintable(text(QGuiApplication::primaryScreen()->geometry())),
              qgetenv("QT_SCALE_FACTOR").constData());
    }
    void init() {
        QVERIFY2(PortalSetUp::start(program_, portal_), qPrintable(portal_->error()));
        QVERIFY(DemoMember::logIn(*portal_));
        testSession().LoginMode = 1;
        testSession().LoggedIn = true;
        main_ = std::make_unique<MDIFrmMAIN>();
        main_->show();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
        settle();
    }
    void cleanup() {
        ModalAnswer::cancelAll();
        TestEnv::unloadForms();
        main_.reset();
        PortalSetUp::stop(program_, portal_);
    }

    // The main window with its frame and its status bar lies on the screen.
    void mainWindowFitsTheScreen() {
        QVERIFY2(freeArea().contains(main_->frameGeometry()),
                 qPrintable(text(main_->frameGeometry()) + " on " + text(freeArea())));
        QStatusBar *status = main_->statusBar();
        const QRect bar(status->mapToGlobal(QPoint(0, 0)), status->size());
        QVERIFY2(freeArea().contains(bar), qPrintable(text(bar)));
    }

    // The catalogue windows opened one after another, then the purchase orders: each opens
    // whole inside the visible part of the main window, title bar and frame included.
    void childWindowsOpenInside() {
        const QList<QPair<QString, QString>> windows = {
            {"mnuXimu_WEB", "FrmXIMU_WEB"}, {"mnuMumu_WEB", "FrmMUMU_WEB"},
            {"mnuTupi_WEB", "FrmTUPI_WEB"}, {"mnuFuwu_WEB", "FrmFUWU_WEB"},
            {"mnuXimu", "FrmXIMU"},         {"mnuFuwu", "FrmFUWU"},
            {"mnuGOHU_JH", "FrmQueryGH_JH"}};
        for (const auto &[item, window] : windows) {
            FormBase *form = choose(item, window);
            QVERIFY2(form, qPrintable(window));
            QWidget *frame = form->frame();
            QVERIFY(qobject_cast<QMdiSubWindow *>(frame));
            QVERIFY2(visiblePart(*main_).contains(frame->geometry()),
                     qPrintable(window + ": " + text(frame->geometry()) + " in " +
                                text(visiblePart(*main_))));
        }
    }

    // Choosing the item of a window that is open, minimised or covered by others restores it,
    // brings it whole into view and makes it the active window.
    void chosenAgainComesBack_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("minimise");
        QTest::newRow("local services, minimised") << "mnuFuwu"
                                                   << "FrmFUWU" << true;
        QTest::newRow("goods, covered") << "mnuXimu_WEB"
                                        << "FrmXIMU_WEB" << false;
        QTest::newRow("purchase orders, minimised") << "mnuGOHU_JH"
                                                    << "FrmQueryGH_JH" << true;
    }
    void chosenAgainComesBack() {
        QFETCH(QString, item);
        QFETCH(QString, window);
        QFETCH(bool, minimise);
        FormBase *form = choose(item, window);
        QVERIFY(form);
        auto *frame = qobject_cast<QMdiSubWindow *>(form->frame());
        if (minimise) frame->showMinimized();
        // Another window over it, and it pushed partly out of sight.
        QVERIFY(choose(QStringLiteral("mnuMumu_WEB"), QStringLiteral("FrmMUMU_WEB")));
        if (!minimise) frame->move(visiblePart(*main_).width() - 40, 10);
        settle();
        main_->menuItem(item)->trigger();
        settle();
        QCOMPARE(Forms::get(window), form);
        QVERIFY(!frame->isMinimized());
        QVERIFY(frame->isVisible());
        QCOMPARE(main_->mdiArea()->activeSubWindow(), frame);
        QVERIFY2(visiblePart(*main_).contains(frame->geometry()),
                 qPrintable(text(frame->geometry()) + " in " + text(visiblePart(*main_))));
    }

    // Top-level windows and dialogs open whole on the screen, with their frames.
    void topLevelWindowsOnTheScreen_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::newRow("login") << "mnuLogin_QY"
                               << "frmLogin_qy";
        QTest::newRow("registration") << "mnuRegister_QY"
                                      << "FrmRegister_QY";
        QTest::newRow("messages") << "mnuPeer"
                                  << "frmPeer";
        QTest::newRow("purchase statistics") << "mnuQueryJIHU"
                                             << "FrmQueryJIHU";
        QTest::newRow("settings") << "Internet"
                                  << "FrmINTERNET";
        QTest::newRow("calculator") << "mnuCalc"
                                    << "Calculator";
        QTest::newRow("news") << "mnuXiwe_WEB"
                              << "frmXIWE_WEB";
    }
    void topLevelWindowsOnTheScreen() {
        QFETCH(QString, item);
        QFETCH(QString, window);
        main_->menuItem(item)->trigger();
        QWidget *form = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == window && w->isVisible()) form = w;
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowExposed(form));
        settle();
        QVERIFY2(freeArea().contains(form->frameGeometry()),
                 qPrintable(text(form->frameGeometry()) + " on " + text(freeArea())));
        // Nothing of it is cut: what the screen shows at its lower right corner is the window.
        const QPoint corner = form->mapToGlobal(QPoint(form->width() - 3, form->height() - 3));
        QWidget *seen = QApplication::widgetAt(corner);
        QCOMPARE(seen ? seen->window() : nullptr, form);
    }
};

QTEST_MAIN(TestWmPlacement)
#include "tst_wm_placement.moc"
