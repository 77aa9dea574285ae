// Where a report's preview opens under a real window manager: seen whole on
// the screen and centred on the main window.
#include "localdb/getdata.h"
#include "localdb/reportsource.h"
#include "platform/reportdocument.h"
#include "platform/reportpreview.h"
#include "platform/windowplacement.h"
#include "testenv.h"
#include "wmstate.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>

// Checks where a report's preview lands against a bare main window, reading frame geometries that
// come from the real window manager.
class TestWmReportPreview : public QObject {
    Q_OBJECT

private slots:
    // Frame geometry includes the window manager's decorations only on xcb, so every check below
    // would mean nothing on another platform.
    void initTestCase() {
        TestEnv::init();
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    // The second main window sits low and to the right, where a preview centred on it may reach
    // past the screen and has to be pulled back inside.
    void opensWholeOnTheMainWindow_data() {
        QTest::addColumn<QRect>("mainPlace");
        QTest::newRow("main window in the middle") << QRect(240, 200, 800, 600);
        QTest::newRow("main window at the bottom right") << QRect(700, 600, 500, 350);
    }
    void opensWholeOnTheMainWindow() {
        QFETCH(QRect, mainPlace);
        QWidget main;
        main.setWindowTitle(QStringLiteral("main"));
        main.setGeometry(mainPlace);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(WmState::settled());
        // The main window is named before the report is shown so the preview can be placed against
        // it; it is unset at the end because `main` is a local that is destroyed when the test
        // returns.
        WindowPlacement::setMainWindow(&main);

        Report::registerReport(QStringLiteral("rptPlaced"), [] {
            Report::Layout layout;
            layout.caption = QStringLiteral("位置报表");
            layout.detail.height = 300;
            layout.detail.items << Report::field(QRect(0, 0, 3000, 240), QStringLiteral("XIMU"));
            return layout;
        });
        GetData db;
        Report::Document &report = Report::get(QStringLiteral("rptPlaced"));
        report.setDataSource(LocalDb::reportData(db.GetXIMU(QStringLiteral("SELECT * FROM XIMU"))));
        report.show();
        // A QPointer turns null once the preview is deleted, which is what the wait after
        // closePreview relies on.
        QPointer<ReportPreview> preview = report.preview();
        QVERIFY(preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QVERIFY(WmState::settled());

        const QRect screen = preview->screen()->availableGeometry();
        const QRect outer = preview->frameGeometry();
        QVERIFY2(screen.contains(outer), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                        .arg(outer.x())
                                                        .arg(outer.y())
                                                        .arg(outer.width())
                                                        .arg(outer.height())));
        // Centred on the main window as far as the screen lets it be.
        QPoint expected = main.frameGeometry().center();
        // The centre may move only as far as keeps half the frame on each side. For example, with
        // a 600-wide frame on a screen whose left edge is 0 and right edge is 1279, x stays within
        // 300..979, so a main-window centre at 1100 is expected at 979.
        expected.setX(std::clamp(expected.x(), screen.left() + outer.width() / 2,
                                 screen.right() - outer.width() / 2));
        expected.setY(std::clamp(expected.y(), screen.top() + outer.height() / 2,
                                 screen.bottom() - outer.height() / 2));
        // A tolerance of 40 in x plus y lets the window manager shift the window slightly without
        // failing the test.
        const QPoint off = outer.center() - expected;
        QVERIFY2(off.manhattanLength() <= 40,
                 qPrintable(QStringLiteral("off by %1,%2").arg(off.x()).arg(off.y())));
        report.closePreview();
        QTRY_VERIFY(!preview);
        WindowPlacement::setMainWindow(nullptr);
    }
};

QTEST_MAIN(TestWmReportPreview)
#include "tst_wm_reportpreview.moc"
