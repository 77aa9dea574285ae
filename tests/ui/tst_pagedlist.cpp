// The paged-list helper: counter, page count, load-more button and tool tip.
#include "base/config.h"
#include "ui/pagedlist.h"
#include "testenv.h"

#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

class TestPagedList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::init(); }

    // The percent is page × 100 / count, truncated: 2 of 3 gives 66, not 67. A count of 0 gives an
    // empty text. In the last row, 2147483647 × 100 overflows 32 bits but fits in qint64, so the
    // result is still 100%.
    void percentText_data() {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 of 3") << qint64(1) << qint64(3) << "33%";
        QTest::newRow("2 of 3") << qint64(2) << qint64(3) << "66%";
        QTest::newRow("3 of 3") << qint64(3) << qint64(3) << "100%";
        QTest::newRow("1 of 4") << qint64(1) << qint64(4) << "25%";
        QTest::newRow("29 of 100") << qint64(29) << qint64(100) << "29%";
        QTest::newRow("no count") << qint64(1) << qint64(0) << "";
        QTest::newRow("large") << qint64(2147483647) << qint64(2147483647) << "100%";
    }
    void percentText() {
        QFETCH(qint64, page);
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(PagedList::percentText(page, count), text);
    }

    void loadMoreToTheEnd() {
        QWidget window;
        window.resize(400, 400);
        auto *list = new QTreeWidget(&window);
        list->setGeometry(10, 10, 300, 200);
        QList<qint64> loaded;
        // loaded records each page number the callback is asked for, so the order of loads can be
        // checked at the end.
        PagedList pages(list, "Command5", [&](qint64 page) { loaded << page; });
        Config::PageSize = 7;
        pages.restart();
        pages.setPageCount(3);
        // Page 1 is loaded here, before any press; each press then asks for the next page.
        pages.loadCurrentPage();
        pages.showButtonByCount();
        window.show();
        // The button is found by the object name given to the constructor.
        QToolButton *button = window.findChild<QToolButton *>("Command5");
        QVERIFY(button);
        QCOMPARE(pages.pageSize(), 7);
        QCOMPARE(button->arrowType(), Qt::DownArrow);
        QCOMPARE(button->toolTip(), QStringLiteral("33%"));
        QVERIFY(button->isVisible());
        // In the list's lower right corner, inside it.
        QVERIFY(list->geometry().contains(button->geometry()));
        // Right and bottom edges within 10 pixels of the list's own place the button in its lower
        // right corner.
        QVERIFY(button->geometry().right() > list->geometry().right() - 10);
        QVERIFY(button->geometry().bottom() > list->geometry().bottom() - 10);

        button->click();
        QCOMPARE(button->toolTip(), QStringLiteral("66%"));
        // At 3 of 3 the tip reads 100% and the button stays visible, because one more press is
        // still needed to find that nothing follows.
        button->click();
        QCOMPARE(button->toolTip(), QStringLiteral("100%"));
        QVERIFY(button->isVisible());
        // This press, past the last page, only hides the button: loaded stays {1, 2, 3} and
        // pageNo() stays 3.
        button->click();
        QVERIFY(!button->isVisible());
        QCOMPARE(loaded, (QList<qint64>{1, 2, 3}));
        QCOMPARE(pages.pageNo(), 3);

        // The button follows the list when it is resized.
        list->setGeometry(20, 30, 200, 100);
        QVERIFY(list->geometry().contains(button->geometry()));
    }

    // A list with more rows and wider columns than it shows has both scroll
    // bars; the button stays clear of them, so their arrows can be pressed.
    void buttonLeavesTheScrollBarsFree() {
        QWidget window;
        window.resize(400, 400);
        auto *list = new QTreeWidget(&window);
        list->setGeometry(10, 10, 300, 200);
        list->setHeaderLabels({QStringLiteral("编号"), QStringLiteral("书名称")});
        PagedList pages(list, "Command5", [](qint64) {});
        pages.restart();
        pages.setPageCount(2);
        pages.showButtonByCount();
        window.show();
        // The window must be exposed before rows are added, so the view lays out real scroll bars.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < 40; ++i)
            new QTreeWidgetItem(list, {QString::number(i), QStringLiteral("红楼梦")});
        list->setColumnWidth(0, 400);
        list->setColumnWidth(1, 400);
        QScrollBar *vbar = list->verticalScrollBar();
        QScrollBar *hbar = list->horizontalScrollBar();
        // The bars appear only after the view has processed its layout events, hence the retrying
        // check.
        QTRY_VERIFY(vbar->isVisible() && hbar->isVisible());
        QToolButton *button = pages.button();
        // buttonRect is taken once and used only in the failure message; the check itself maps the
        // button again on each retry, since the button may still be moving.
        const QRect buttonRect(button->mapTo(&window, QPoint(0, 0)), button->size());
        for (QScrollBar *bar : {vbar, hbar}) {
            const QRect barRect(bar->mapTo(&window, QPoint(0, 0)), bar->size());
            QTRY_VERIFY2(
                !barRect.intersects(QRect(button->mapTo(&window, QPoint(0, 0)), button->size())),
                qPrintable(QStringLiteral("bar %1,%2 %3x%4, button %5,%6")
                               .arg(barRect.x())
                               .arg(barRect.y())
                               .arg(barRect.width())
                               .arg(barRect.height())
                               .arg(buttonRect.x())
                               .arg(buttonRect.y())));
        }
        QVERIFY(list->geometry().contains(button->geometry()));

        // Without rows the bars go and the button is back in the corner.
        list->clear();
        list->setColumnWidth(0, 50);
        list->setColumnWidth(1, 50);
        // Bars hide asynchronously after the rows go, and the button returns to the corner only
        // after that, so both checks retry.
        QTRY_VERIFY(!vbar->isVisible() && !hbar->isVisible());
        QTRY_VERIFY(button->geometry().right() > list->geometry().right() - 10);
        QVERIFY(button->geometry().bottom() > list->geometry().bottom() - 10);
    }

    // With one page, showButtonByCount() hides the button, since there is nothing more to load.
    void oneOrNoPage() {
        QWidget window;
        auto *list = new QTreeWidget(&window);
        int loads = 0;
        PagedList pages(list, "Command2", [&](qint64) { ++loads; });
        pages.restart();
        pages.setPageCount(1);
        pages.showButtonByCount();
        QVERIFY(pages.button()->isHidden());
        // A button left visible (the pickers) hides at the first press.
        pages.button()->show();
        // With no pages, a press hides the button and never calls the load callback.
        pages.setPageCount(0);
        pages.loadMore();
        QVERIFY(pages.button()->isHidden());
        QCOMPARE(loads, 0);
    }

    // loadMore() asks the gate first: while it returns false, nothing loads and pageNo() stays 1.
    // Once it returns true, the same press loads page 2.
    void gateStopsThePress() {
        QWidget window;
        auto *list = new QTreeWidget(&window);
        int loads = 0;
        bool open = false;
        PagedList pages(list, "Command5", [&](qint64) { ++loads; });
        pages.setGate([&] { return open; });
        pages.restart();
        pages.setPageCount(2);
        pages.loadMore();
        QCOMPARE(loads, 0);
        QCOMPARE(pages.pageNo(), 1);
        open = true;
        pages.loadMore();
        QCOMPARE(loads, 1);
        QCOMPARE(pages.pageNo(), 2);
    }
};

QTEST_MAIN(TestPagedList)
#include "tst_pagedlist.moc"
