#include "platform/formbase.h"
#include "platform/twips.h"
#include "ui/splitpane.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

// A window of the worked size: toolbar 420 twips, status bar 300, client area
// 9000 x 6000, left pane 3000 wide.
struct Window {
    QWidget host;
    QWidget *toolbar = new QWidget(&host);
    QWidget *status = new QWidget(&host);
    QWidget *left = new QWidget(&host);
    QWidget *right = new QWidget(&host);
    QWidget *lower = nullptr;
    SplitPane *pane = nullptr;

    explicit Window(bool withLower = false, int width = 9000, int height = 6000) {
        toolbar->setFixedHeight(Twips::toPx(420));
        status->setFixedHeight(Twips::toPx(300));
        if (withLower) lower = new QWidget(&host);
        pane = new SplitPane(&host, {toolbar, status, left, right, lower}, 3000, 2000);
        host.resize(Twips::toPx(width), Twips::toPx(height));
        pane->Form_Resize();
    }
    // Geometry of a widget in twips.
    static QRect tw(const QWidget *w) {
        const QRect r = w->geometry();
        return QRect(Twips::fromPx(r.x()), Twips::fromPx(r.y()), Twips::fromPx(r.width()),
                     Twips::fromPx(r.height()));
    }
};

class TestSplitPane : public QObject {
    Q_OBJECT
private slots:
    void layoutOfTheWorkedExample() {
        Window w;
        QCOMPARE(w.pane->leftWidth(), 3000);
        // top 425, pane height 5270, left at 4, bar at 3004 (50 wide), right at
        // 3054, 5942 wide; positions are whole pixels (15 twips each).
        QCOMPARE(w.left->geometry(), Twips::rect(4, 425, 3000, 5270));
        QCOMPARE(w.right->geometry(), Twips::rect(3054, 425, 5942, 5270));
        QCOMPARE(w.pane->barLeft(), 3004);
        QCOMPARE(w.pane->splitter()->geometry(), Twips::rect(3004, 425, 50, 5270));
        QCOMPARE(w.pane->splitter()->objectName(), QStringLiteral("Splitter"));
        QCOMPARE(w.pane->dragPos(), SplitPane::NoDrag);
    }

    // What the layout needs of its window: with the window at that size, a pane whose
    // parts the window placed by hand (a plain widget, or a page of a tab control) is as
    // large as its parts were placed with the margin before them after them as well, also
    // after the window stretched the parts; a few pixels less and it is not. The window
    // reports it as its minimum size hint.
    void needKeepsHandPlacedPartsWhole_data() {
        QTest::addColumn<bool>("tabbed");
        QTest::newRow("plain pane") << false;
        QTest::newRow("page of a tab control") << true;
    }
    void needKeepsHandPlacedPartsWhole() {
        QFETCH(bool, tabbed);
        FormBase host;
        auto *toolbar = new QWidget(&host);
        auto *status = new QWidget(&host);
        toolbar->setFixedHeight(Twips::toPx(420));
        status->setFixedHeight(Twips::toPx(300));
        auto *left = new QWidget(&host);
        QWidget *right = nullptr;
        auto *page = new QWidget;
        if (tabbed) {
            auto *tabs = new QTabWidget(&host);
            tabs->addTab(page, QStringLiteral("基本"));
            tabs->addTab(new QLineEdit, QStringLiteral("介绍"));
            right = tabs;
        } else {
            page->setParent(&host);
            right = page;
        }
        auto *box = new QLineEdit(page);
        box->setGeometry(Twips::rect(960, 405, 3270, 300));
        const QSize extent(Twips::toPx(960 + 3270) + Twips::toPx(960),
                           Twips::toPx(405 + 300) + Twips::toPx(405));
        auto *pane = new SplitPane(&host, {toolbar, status, left, right, nullptr}, 3000);
        // The window stretches its parts with the pane, as the editors do.
        pane->setAfterLayout([&] { box->resize(std::max(10, page->width() - 70), box->height()); });
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QSize need = pane->need();
        QCOMPARE(host.minimumSizeHint(), need);
        host.resize(need);
        pane->Form_Resize();
        QVERIFY2(page->width() >= extent.width() && page->height() >= extent.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(page->width()).arg(page->height())));
        QCOMPARE(pane->need(), need);
        host.resize(need - QSize(5, 5));
        pane->Form_Resize();
        QVERIFY2(page->width() < extent.width() && page->height() < extent.height(),
                 qPrintable(QStringLiteral("%1x%2 of %3x%4")
                                .arg(page->width())
                                .arg(page->height())
                                .arg(extent.width())
                                .arg(extent.height())));
        QCOMPARE(pane->need(), need);
        // A wider left pane: the window needs as much more.
        host.resize(need + QSize(200, 0));
        pane->Form_Resize();
        pane->Splitter_MouseDown(1, 0);
        pane->Splitter_MouseUp(1500);
        QCOMPARE(pane->need().width(), need.width() + Twips::toPx(1500));
    }

    void releaseClamps_data() {
        QTest::addColumn<int>("dropAt"); // bar left at the release, in twips
        QTest::addColumn<bool>("inclusive");
        QTest::addColumn<int>("leftWidth");
        QTest::newRow("far left") << 100 << false << 630;
        QTest::newRow("at 630") << 630 << false << 630;
        QTest::newRow("at 630, inclusive window") << 630 << true << 626;
        QTest::newRow("just right of 630") << 631 << false << 627;
        QTest::newRow("middle") << 4000 << false << 3996;
        QTest::newRow("at width less 630") << 8370 << false << 8370;
        QTest::newRow("beyond the right edge") << 12000 << false << 8370;
    }
    void releaseClamps() {
        QFETCH(int, dropAt);
        QFETCH(bool, inclusive);
        QFETCH(int, leftWidth);
        Window w;
        w.pane->setLowerBoundInclusive(inclusive);
        // Grab at x = 10 within the bar; the bar's left jumps to its left + x.
        w.pane->Splitter_MouseDown(1, 10);
        const double x = dropAt - w.pane->barLeft();
        w.pane->Splitter_MouseMove(x);
        QCOMPARE(w.pane->barLeft(), dropAt);
        // The panes stay put during the drag.
        QCOMPARE(w.left->geometry(), Twips::rect(4, 425, 3000, 5270));
        w.pane->Splitter_MouseUp(x);
        QCOMPARE(w.pane->dragPos(), SplitPane::NoDrag);
        QCOMPARE(w.pane->leftWidth(), leftWidth);
        QCOMPARE(w.pane->barLeft(), leftWidth + 4);
        QCOMPARE(w.right->geometry().x(), Twips::toPx(leftWidth + 54));
    }

    void releaseWhereTheLastMoveWasStillClamps() {
        Window w;
        w.pane->Splitter_MouseDown(1, 20);
        w.pane->Splitter_MouseMove(-2800); // bar left 204
        QCOMPARE(w.pane->barLeft(), 204);
        // Same whole x as the last move: no second move, but clamp and layout.
        w.pane->Splitter_MouseUp(-2800.2);
        QCOMPARE(w.pane->barLeft(), 634);
        QCOMPARE(w.pane->leftWidth(), 630);
    }

    void otherButtonEndsTheDrag() {
        Window w;
        w.pane->Splitter_MouseDown(1, 10);
        w.pane->Splitter_MouseMove(1000); // bar at 4004
        w.pane->Splitter_MouseDown(2, 1000);
        QCOMPARE(w.pane->dragPos(), SplitPane::NoDrag);
        QCOMPARE(w.pane->leftWidth(), 4000);
        // Further moves do nothing.
        w.pane->Splitter_MouseMove(300);
        QCOMPARE(w.pane->barLeft(), 4004);
    }

    void moveWithoutDragChangesNothing() {
        Window w;
        w.pane->Splitter_MouseMove(500);
        w.pane->Splitter_MouseUp(500);
        QCOMPARE(w.pane->barLeft(), 3004);
        QCOMPARE(w.pane->leftWidth(), 3000);
    }

    void tooSmallWindowKeepsWhatCannotBePlaced() {
        Window w;
        const QRect rightBefore = w.right->geometry();
        // 2000 twips wide: the right pane would need a negative width.
        w.host.resize(Twips::toPx(2000), Twips::toPx(6000));
        QCOMPARE(w.right->geometry(), rightBefore);
        QCOMPARE(w.left->geometry(), Twips::rect(4, 425, 3000, 5270));
        // Narrower than the limit: a release keeps the width it had.
        w.host.resize(Twips::toPx(450), Twips::toPx(6000));
        w.pane->Splitter_MouseDown(1, 0);
        w.pane->Splitter_MouseUp(5000);
        QCOMPARE(w.pane->leftWidth(), 3000);
    }

    void realMouseDragOnTheBar() {
        Window w;
        w.host.show();
        QFrame *bar = w.pane->splitter();
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(1, 10));
        QCOMPARE(bar->palette().color(QPalette::Window), QColor(Qt::black));
        QMouseEvent move(QEvent::MouseMove, QPointF(101, 10), bar->mapToGlobal(QPointF(101, 10)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(0, 10));
        QVERIFY(bar->palette().color(QPalette::Window) != QColor(Qt::black));
        // Moved to pixel 101 of the bar: its left jumps there (3004 + 1515) and
        // the release at the pointer, now at the bar's left edge, keeps it.
        QCOMPARE(w.pane->leftWidth(), 3004 + 1515 - 4);
    }

    void lowerBarLayoutAndClamp_data() {
        QTest::addColumn<int>("dropAt");
        QTest::addColumn<int>("upperHeight");
        QTest::newRow("near the toolbar") << 900 << 630;
        QTest::newRow("middle") << 3000 << 3000 - 425;
        // ScaleHeight 6000 - 630 - toolbar 420 = 4950; then less the status bar.
        QTest::newRow("near the bottom") << 5000 << 6000 - 630 - 420 - 300;
    }
    void lowerBarLayoutAndClamp() {
        QFETCH(int, dropAt);
        QFETCH(int, upperHeight);
        Window w(true);
        QVERIFY(w.pane->splittes());
        QCOMPARE(w.pane->splittes()->objectName(), QStringLiteral("Splittes"));
        // The upper right pane keeps 2000; the lower one fills to the status bar.
        QCOMPARE(w.right->geometry(), Twips::rect(3054, 425, 5942, 2000));
        const int lowerTop = 2000 + 425 + 150 - 1;
        QCOMPARE(w.lower->geometry(), Twips::rect(3054, lowerTop, 5942, 6000 - lowerTop - 5 - 300));
        QCOMPARE(w.pane->lowerBarTop(), 2000 + 425 - 1);
        w.pane->Splittes_MouseDown(1, 0);
        const double y = dropAt - w.pane->lowerBarTop();
        w.pane->Splittes_MouseUp(y);
        QCOMPARE(w.pane->upperHeight(), upperHeight);
        QCOMPARE(w.right->geometry().height(), Twips::toPx(upperHeight));
    }

    void leftPlacerAndAfterLayoutRun() {
        Window w;
        QRect placed;
        int after = 0;
        w.pane->setLeftPlacer([&](int l, int t, int wd, int h) { placed = QRect(l, t, wd, h); });
        w.pane->setAfterLayout([&] { ++after; });
        w.pane->Form_Resize();
        QCOMPARE(placed, QRect(4, 425, 3000, 5270));
        QCOMPARE(after, 1);
    }
};

QTEST_MAIN(TestSplitPane)
#include "tst_splitpane.moc"
