// Where windows open under a real window manager (Xvfb and openbox, scripts/with-wm.sh). The
// test runs on screens of 1280x1024 and 1024x768, each also with QT_SCALE_FACTOR=1.5
// (tests/app/CMakeLists.txt): the main window fits the screen's free area, every child window
// opens whole inside the main window's visible area, every top-level window and dialog whole
// on the screen, and choosing the menu item of an open window brings it back into view. An
// order window opened again from its query window comes back restored, whole and active; a
// wizard recalled from off the screen lands whole on it; both land whole also when the window
// manager moved or minimised them just before (xdotool stands in for the window manager's own
// tools); a second start of the program brings the main window and a top-level window back
// whole on the screen after the window manager moved them off it or minimised them; a child
// window made smaller than its design, by the program or by the member, keeps every box whole,
// its area scrolling between its tool bar and its status bar, which stay in place (a save's
// result in sight); the file dialog's side panel shows its entries whole.
#include "app/mdifrmmain.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "modalanswer.h"
#include "modalboxes.h"
#include "orders/orderwindow.h"
#include "platform/filedialogs.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/singleinstance.h"
#include "portalsetup.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "wmstate.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <functional>
#include <memory>

namespace {
QString text(const QRect &r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect freeArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The part of box the member can see: its rectangle cut by each widget
// around it up to its window.
QRect seenPart(const QWidget *box) {
    QRect seen = box->rect();
    QPoint offset;
    for (const QWidget *w = box; !w->isWindow(); w = w->parentWidget()) {
        offset += w->pos();
        seen &= w->parentWidget()->rect().translated(-offset);
    }
    return seen;
}

// The scroll area a child window is held in; nullptr when it is not held.
QScrollArea *heldIn(const QWidget *form) {
    const QWidget *view = form->parentWidget();
    return view ? qobject_cast<QScrollArea *>(view->parentWidget()) : nullptr;
}

// A widget's rectangle in the visible part of the area holding it.
QRect inView(const QScrollArea *area, const QWidget *w) {
    return QRect(w->mapTo(area->viewport(), QPoint()), w->size());
}

// The part of the visible area between the tool bar and the status bar.
QRect roomBetween(const QScrollArea *area, const QWidget *tools, const QWidget *status) {
    const QRect view = area->viewport()->rect();
    return QRect(QPoint(view.left(), inView(area, tools).bottom() + 1),
                 QPoint(view.right(), inView(area, status).top() - 1));
}

// The span of length `want` at the start or the end of [from, from + length),
// and how far a scroll bar moves to bring it into [lo, hi).
int stepInto(int from, int length, int lo, int hi, bool atEnd) {
    const int want = std::min(length, hi - lo);
    const int start = atEnd ? from + length - want : from;
    if (start < lo) return start - lo;
    if (start + want > hi) return start + want - hi;
    return 0;
}

// Scrolls the area as a member does until box lies between the tool bar and
// the status bar; a box larger than the room there: its top-left part, or
// with atEnd its bottom-right part.
void scrollBetweenBars(QScrollArea *area, const QWidget *box, const QWidget *tools,
                       const QWidget *status, bool atEnd) {
    const QRect r = inView(area, box);
    const QRect room = roomBetween(area, tools, status);
    QScrollBar *v = area->verticalScrollBar();
    v->setValue(v->value() + stepInto(r.top(), r.height(), room.top(), room.bottom() + 1, atEnd));
    QScrollBar *h = area->horizontalScrollBar();
    h->setValue(h->value() + stepInto(r.left(), r.width(), room.left(), room.right() + 1, atEnd));
    QCoreApplication::processEvents();
}

// What keeps box from being brought whole between the bars (a box larger
// than the room there: its top-left and its bottom-right part, as much as
// the room holds); empty when nothing does.
QString unreachablePart(QScrollArea *area, QWidget *box, const QWidget *tools,
                        const QWidget *status) {
    for (const bool atEnd : {false, true}) {
        scrollBetweenBars(area, box, tools, status, atEnd);
        const QRect room = roomBetween(area, tools, status);
        const QRect r = inView(area, box);
        const QSize part = r.size().boundedTo(room.size());
        const QRect wanted =
            atEnd ? QRect(r.bottomRight() - QPoint(part.width() - 1, part.height() - 1), part)
                  : QRect(r.topLeft(), part);
        if (part.isEmpty() || !room.contains(wanted) ||
            !seenPart(box).contains(wanted.translated(-r.topLeft())))
            return box->objectName() + ": " + text(r) + " in " + text(room) +
                   (atEnd ? QStringLiteral(" (its end)") : QString());
    }
    return QString();
}

// The caption of a box: the label on its row nearest to its left; none when there is none.
const QWidget *captionBeside(const QWidget *box) {
    const QLabel *best = nullptr;
    const QRect r = box->geometry();
    for (const QLabel *l : box->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (!l->isHidden() && l->geometry().left() < r.left() &&
            l->geometry().top() <= r.center().y() && l->geometry().bottom() >= r.center().y() &&
            (!best || l->x() > best->x()))
            best = l;
    return best;
}

// The boxes of a window's first page (text boxes, captions, picker buttons), without
// those of its tool bar and status bar.
QList<QWidget *> boxesOf(QWidget *form, const QWidget *tools, const QWidget *status) {
    QList<QWidget *> boxes;
    for (QWidget *w : form->findChildren<QWidget *>())
        if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
             qobject_cast<QLabel *>(w) || qobject_cast<QToolButton *>(w)) &&
            w->isVisibleTo(form) && !w->objectName().isEmpty() && !tools->isAncestorOf(w) &&
            !status->isAncestorOf(w))
            boxes << w;
    return boxes;
}

// What is wrong with the way the area holds form: a scroll bar in a direction that is not
// short (what the window's layout needs fits the visible part), a direction cut without a
// bar, a window squeezed below what it needs, or a box cut by the visible part's edge in a
// direction without a bar (behind the other bar).
QStringList holdingFaults(const QScrollArea *scroll, QWidget *form, const QWidget *tools,
                          const QWidget *status) {
    QStringList faults;
    const QSize need = form->minimumSizeHint();
    const QRect view = scroll->viewport()->rect();
    const bool across = scroll->horizontalScrollBar()->isVisible();
    const bool down = scroll->verticalScrollBar()->isVisible();
    const QString at = QStringLiteral(" (needs %1x%2, shows %3x%4, window %5x%6)")
                           .arg(need.width())
                           .arg(need.height())
                           .arg(view.width())
                           .arg(view.height())
                           .arg(form->width())
                           .arg(form->height());
    if (!need.isValid()) faults << QStringLiteral("no need known") + at;
    if (across && need.width() <= view.width()) faults << QStringLiteral("horizontal bar") + at;
    if (down && need.height() <= view.height()) faults << QStringLiteral("vertical bar") + at;
    if (form->width() < need.width() || form->height() < need.height())
        faults << QStringLiteral("squeezed") + at;
    if ((!across && form->width() != view.width()) || (!down && form->height() != view.height()))
        faults << QStringLiteral("not filling or cut") + at;
    for (QWidget *box : boxesOf(form, tools, status)) {
        const QRect r = inView(scroll, box);
        if ((!across && (r.left() < 0 || r.right() > view.right())) ||
            (!down && (r.top() < 0 || r.bottom() > view.bottom())))
            faults << box->objectName() + ": " + text(r) + " in " + text(view);
    }
    return faults;
}

constexpr int Order = 601;

// What the member does with the window manager's own tools, from outside the program: the
// program learns of it only when the window manager's notes reach its event loop. Each
// returns once the X server holds the window moved or minimised (xdotool's --sync), so that
// what follows meets the window manager done with it, and the program not yet told.
// Moves window to at (in the program's pixels) as the window manager's own tools do.
bool outsideMoveTo(QWidget *window, const QPoint &at) {
    const QPoint to = at * window->devicePixelRatioF();
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("windowmove"), QStringLiteral("--sync"),
                              QString::number(window->winId()), QString::number(to.x()),
                              QString::number(to.y())}) == 0;
}
bool outsideMove(QWidget *window) {
    // Past the lower right corner of the screen.
    return outsideMoveTo(window, window->screen()->geometry().bottomRight() + QPoint(100, 100));
}
bool outsideMinimise(QWidget *window) {
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("windowminimize"), QStringLiteral("--sync"),
                              QString::number(window->winId())}) == 0;
}

// A click of the member's through the X server (xdotool), count times delay ms apart at point
// at of widget w, seen by the window manager as it sees any click.
bool xClick(const QWidget *w, const QPoint &at, int button, int count = 1, int delay = 80) {
    const QPoint global = w->mapToGlobal(at) * w->devicePixelRatioF();
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(global.x()),
                              QString::number(global.y()), QStringLiteral("click"),
                              QStringLiteral("--repeat"), QString::number(count),
                              QStringLiteral("--delay"), QString::number(delay),
                              QString::number(button)}) == 0;
}

// Counts the events of one type that an object receives.
class EventCount : public QObject {
public:
    EventCount(QObject *watched, QEvent::Type type) : type_(type) {
        watched->installEventFilter(this);
    }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == type_) ++count_;
        return false;
    }

private:
    QEvent::Type type_;
    int count_ = 0;
};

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
        if (!form || !QTest::qWaitForWindowExposed(form->frame()) || !WmState::settled())
            return nullptr;
        return form;
    }

    // Puts a purchase order of the demo member on the portal and lists it in 商品进货订单:
    // the query window, or none when it did not open.
    FormBase *listPurchaseOrder() {
        if (!portal_->exec(
                "INSERT INTO gohu (id, gohu_no, ghrq, gosh_id, gosh, kehu_id, kehu, sh, fh) "
                "VALUES (?, 'G-601', ?, 2, '华文书局', ?, '凯瑞达演示书店', 0, 0)",
                {Order, QDate::currentDate().toString(Qt::ISODate), EmulatorFixture::DemoId}))
            return nullptr;
        FormBase *query = choose(QStringLiteral("mnuGOHU_JH"), QStringLiteral("FrmQueryGH_JH"));
        if (query) query->findChild<QAbstractButton *>(QStringLiteral("Command1"))->click();
        return query;
    }

    // Takes a statistics wizard to its last page: its 完成 key.
    static QAbstractButton *lastPage(FormBase *wizard) {
        for (int step = 0; step < 5; ++step)
            wizard->findChild<QAbstractButton *>(QStringLiteral("cmdNav_3"))->click();
        return wizard->findChild<QAbstractButton *>(QStringLiteral("cmdNav_4"));
    }

    // Opens the first order the query window lists: its row clicked, then double-clicked or
    // 查看订单明细 chosen.
    static void openListedOrder(FormBase *query, bool doubleClick) {
        auto *orders = query->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
        const QPoint at = orders->visualItemRect(orders->topLevelItem(0)).center();
        QTest::mouseClick(orders->viewport(), Qt::LeftButton, {}, at);
        if (doubleClick)
            QTest::mouseDClick(orders->viewport(), Qt::LeftButton, {}, at);
        else
            query->findChild<QAction *>(QStringLiteral("mnuDetailGOHU"))->trigger();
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
        QVERIFY(WmState::settled());
    }
    void cleanup() {
        SingleInstance::release();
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
        QVERIFY(WmState::settled());
        main_->menuItem(item)->trigger();
        QVERIFY(WmState::settled());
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
        QVERIFY(WmState::settled());
        QVERIFY2(freeArea().contains(form->frameGeometry()),
                 qPrintable(text(form->frameGeometry()) + " on " + text(freeArea())));
        // Nothing of it is cut: what the screen shows at its lower right corner is the window.
        const QPoint corner = form->mapToGlobal(QPoint(form->width() - 3, form->height() - 3));
        QWidget *seen = QApplication::widgetAt(corner);
        QCOMPARE(seen ? seen->window() : nullptr, form);
    }

    // An open purchase order, minimised or moved off the screen, comes back
    // restored, whole on the screen and active when its row is double-clicked
    // again or "查看订单明细" is chosen; it keeps the order it shows.
    void orderWindowOpenedAgainComesBack_data() {
        QTest::addColumn<bool>("minimise");
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("minimised, double click") << true << true;
        QTest::newRow("minimised, 查看订单明细") << true << false;
        QTest::newRow("off the screen, double click") << false << true;
        QTest::newRow("off the screen, 查看订单明细") << false << false;
    }
    void orderWindowOpenedAgainComesBack() {
        QFETCH(bool, minimise);
        QFETCH(bool, doubleClick);
        FormBase *query = listPurchaseOrder();
        QVERIFY(query);
        QVERIFY(query->findChild<QTreeWidget *>(QStringLiteral("ListView1"))->topLevelItem(0));
        const auto open = [&] { openListedOrder(query, doubleClick); };
        open();
        auto *order = Forms::get<OrderWindow>(QStringLiteral("FrmGOHU_JH"));
        QVERIFY(order);
        QVERIFY(QTest::qWaitForWindowActive(order));
        QVERIFY(WmState::settled());
        QCOMPARE(order->openedOrderId(), Order);

        if (minimise) {
            order->showMinimized();
            QTRY_VERIFY(order->isMinimized());
        } else {
            order->move(freeArea().right() - 30, freeArea().bottom() - 20);
        }
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        QVERIFY(WmState::settled());

        open();
        QCOMPARE(Forms::get<OrderWindow>(QStringLiteral("FrmGOHU_JH")), order);
        QVERIFY(QTest::qWaitForWindowActive(order));
        QVERIFY(WmState::settled());
        QVERIFY(!order->isMinimized());
        QVERIFY2(freeArea().contains(order->frameGeometry()),
                 qPrintable(text(order->frameGeometry()) + " on " + text(freeArea())));
        QCOMPARE(order->openedOrderId(), Order);
    }

    // A purchase order left behind the main window comes back active when its row in the
    // query window is double-clicked again or 查看订单明细 is chosen: the window manager holds
    // it active and the keyboard focus is in it, no longer in the query window's list. Also
    // straight from the order, dragged aside so that its row shows: while it is still active,
    // or just after a click on the main window, the member double-clicks the row (at a quick
    // and at a slow pace) or chooses 查看订单明细 at once, without a click and a pause between.
    void orderWindowBroughtBackTakesTheFocus_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<int>("delay");
        for (const char *left : {"covered", "minimised", "moved off the screen"}) {
            QTest::addRow("%s, double click", left) << QString::fromLatin1(left) << true << 80;
            QTest::addRow("%s, 查看订单明细", left) << QString::fromLatin1(left) << false << 80;
        }
        for (const char *left :
             {"active beside the list", "beside the list, main window clicked"}) {
            for (const int delay : {80, 200})
                QTest::addRow("%s, double click %d ms", left, delay)
                    << QString::fromLatin1(left) << true << delay;
            QTest::addRow("%s, 查看订单明细", left) << QString::fromLatin1(left) << false << 80;
        }
    }
    void orderWindowBroughtBackTakesTheFocus() {
        QFETCH(QString, left);
        QFETCH(bool, doubleClick);
        QFETCH(int, delay);
        FormBase *query = listPurchaseOrder();
        QVERIFY(query);
        auto *list = query->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
        QVERIFY(list->topLevelItem(0));
        openListedOrder(query, doubleClick);
        auto *order = Forms::get<OrderWindow>(QStringLiteral("FrmGOHU_JH"));
        QVERIFY(order);
        QVERIFY(QTest::qWaitForWindowActive(order));
        QVERIFY(WmState::settled());
        const QPoint row = list->visualItemRect(list->topLevelItem(0)).center();
        if (left.contains(QStringLiteral("beside"))) {
            // The member drags the order aside, right of the row (partly off the screen), and
            // goes on at once.
            const QPoint rowAt = list->viewport()->mapToGlobal(row);
            QVERIFY2(outsideMoveTo(order, QPoint(rowAt.x() + 30, order->y())),
                     "xdotool (scripts/install-deps.sh)");
            QTRY_VERIFY(!order->frameGeometry().contains(rowAt));
            QCOMPARE(WmState::activeWindow(), order->winId());
            if (left.contains(QStringLiteral("main window clicked"))) {
                // A click on the query window's own pane, beside its list.
                auto *pane = query->findChild<QWidget *>(QStringLiteral("SSTab1"));
                const QPoint at = pane->rect().center();
                QVERIFY(!order->frameGeometry().contains(pane->mapToGlobal(at)));
                QVERIFY(xClick(pane, at, 1));
            }
        } else {
            // The member leaves the order (the window manager's tools), goes back to the query
            // window and clicks the order's row there.
            if (left == QStringLiteral("minimised"))
                QVERIFY2(outsideMinimise(order), "xdotool (scripts/install-deps.sh)");
            else if (left == QStringLiteral("moved off the screen"))
                QVERIFY2(outsideMove(order), "xdotool (scripts/install-deps.sh)");
            main_->raise();
            main_->activateWindow();
            QTRY_COMPARE(WmState::activeWindow(), main_->winId());
            QVERIFY(QTest::qWaitForWindowActive(main_.get()));
            QVERIFY(WmState::settled());
            QVERIFY2(xClick(list->viewport(), row, 1), "xdotool (scripts/install-deps.sh)");
            QTRY_COMPARE(WmState::activeWindow(), main_->winId());
            QTRY_COMPARE(QApplication::focusWidget(), list);
            QVERIFY(WmState::settled());
        }

        // What the gesture reached: the list, and the main window active on the way (the
        // order was left), whatever the order's window shows afterwards.
        const EventCount doubleClicks(list->viewport(), QEvent::MouseButtonDblClick);
        QList<QWindow *> focused{QGuiApplication::focusWindow()};
        const QObject watch;
        connect(qApp, &QGuiApplication::focusWindowChanged, &watch,
                [&focused](QWindow *w) { focused << w; });
        if (doubleClick) {
            QVERIFY(xClick(list->viewport(), row, 1, 2, delay));
            QTRY_VERIFY(doubleClicks.count() > 0);
        } else {
            QVERIFY(xClick(list->viewport(), row, 3));
            auto *menu = query->findChild<QMenu *>(QStringLiteral("mnuGetx"));
            QTRY_VERIFY(menu->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            auto *detail = query->findChild<QAction *>(QStringLiteral("mnuDetailGOHU"));
            QVERIFY(xClick(menu, menu->actionGeometry(detail).center(), 1));
        }
        QTRY_COMPARE_WITH_TIMEOUT(WmState::activeWindow(), order->winId(), 5000);
        QVERIFY(focused.contains(main_->windowHandle()));
        // The program's own note of the activation, the focus in the order, and then,
        // once nothing moves any more, the window manager still holding the order active.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), order, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(order->isAncestorOf(QApplication::focusWidget()), 10000);
        QVERIFY(WmState::settled());
        QCOMPARE(WmState::activeWindow(), order->winId());
        QCOMPARE(QApplication::activeWindow(), order);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus && order->isAncestorOf(focus),
                 qPrintable(focus ? focus->objectName() : QStringLiteral("no focus")));
        QVERIFY(focus->hasFocus());
        QCOMPARE(order->openedOrderId(), Order);
    }

    // A statistics wizard after 完成 and a purchase order opened from its query window,
    // minimised or moved off the screen through the window manager and brought back (the
    // menu item chosen again; the order's row double-clicked, or 查看订单明细), land whole on
    // the screen, frame included, each time; also when brought back at once, before the
    // window manager's note of the move has reached the program.
    void broughtBackAfterTheWindowManagerMovedIt_data() {
        QTest::addColumn<bool>("wizard");
        QTest::addColumn<bool>("minimiseFirst");
        QTest::newRow("statistics wizard, minimised first") << true << true;
        QTest::newRow("statistics wizard, moved first") << true << false;
        QTest::newRow("purchase order, minimised first, double click") << false << true;
        QTest::newRow("purchase order, moved first, 查看订单明细") << false << false;
    }
    void broughtBackAfterTheWindowManagerMovedIt() {
        QFETCH(bool, wizard);
        QFETCH(bool, minimiseFirst);
        QWidget *window = nullptr;
        std::function<void()> bringBack;
        if (wizard) {
            FormBase *form = choose(QStringLiteral("mnuQueryJIHU"), QStringLiteral("FrmQueryJIHU"));
            QVERIFY(form);
            QAbstractButton *finish = lastPage(form);
            QVERIFY(finish->isEnabled());
            finish->click();
            QVERIFY(WmState::settled());
            QCOMPARE(Forms::get(QStringLiteral("FrmQueryJIHU")), form);
            window = form;
            bringBack = [this] { main_->menuItem(QStringLiteral("mnuQueryJIHU"))->trigger(); };
        } else {
            FormBase *query = listPurchaseOrder();
            QVERIFY(query);
            QVERIFY(query->findChild<QTreeWidget *>(QStringLiteral("ListView1"))->topLevelItem(0));
            const bool doubleClick = minimiseFirst;
            bringBack = [query, doubleClick] { openListedOrder(query, doubleClick); };
            bringBack();
            window = Forms::get<OrderWindow>(QStringLiteral("FrmGOHU_JH"));
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QVERIFY(WmState::settled());
        }
        const auto whole = [&](const char *after) {
            // Judged once the window manager's notes have come in: until then the program's
            // record of the window is what it was before. The bound only guards a hang.
            QVERIFY(WmState::settled());
            QTRY_VERIFY2_WITH_TIMEOUT(
                !window->isMinimized() && freeArea().contains(window->frameGeometry()),
                qPrintable(QString::fromUtf8(after) + ": " + text(window->frameGeometry()) +
                           " on " + text(freeArea())),
                5000);
        };
        const auto minimised = [&] {
            QVERIFY2(outsideMinimise(window), "xdotool (scripts/install-deps.sh)");
            QTRY_VERIFY(window->isMinimized());
            bringBack();
            whole("brought back from minimised");
        };
        const auto moved = [&] {
            QVERIFY2(outsideMove(window), "xdotool (scripts/install-deps.sh)");
            // At once: the window manager's note of the move is still on its way.
            bringBack();
            whole("brought back right after a move off the screen");
            if (QTest::currentTestFailed()) return;
            QVERIFY2(outsideMove(window), "xdotool (scripts/install-deps.sh)");
            QTRY_VERIFY(!freeArea().contains(window->frameGeometry()));
            bringBack();
            whole("brought back after a move off the screen");
        };
        // The steps report their faults themselves; the next one runs only after a pass.
        const QList<std::function<void()>> steps =
            minimiseFirst ? QList<std::function<void()>>{minimised, moved}
                          : QList<std::function<void()>>{moved, minimised};
        for (const auto &step : steps) {
            step();
            if (QTest::currentTestFailed()) return;
        }
    }

    // The report a statistics wizard shows, moved off the screen (and minimised) through the
    // window manager, comes back whole on the screen when 完成 is pressed again.
    void reportShownAgainComesBackWhole_data() {
        QTest::addColumn<bool>("minimise");
        QTest::newRow("moved off the screen") << false;
        QTest::newRow("moved off the screen, then minimised") << true;
    }
    void reportShownAgainComesBackWhole() {
        QFETCH(bool, minimise);
        FormBase *wizard = choose(QStringLiteral("mnuQueryJIHU"), QStringLiteral("FrmQueryJIHU"));
        QVERIFY(wizard);
        QAbstractButton *finish = lastPage(wizard);
        finish->click();
        QWidget *report = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("rptGOKU_LEBI_preview") && w->isVisible())
                report = w;
        QVERIFY(report);
        QVERIFY(QTest::qWaitForWindowExposed(report));
        QVERIFY(WmState::settled());
        QVERIFY2(outsideMove(report), "xdotool (scripts/install-deps.sh)");
        QTRY_VERIFY(!freeArea().contains(report->frameGeometry()));
        if (minimise) {
            QVERIFY2(outsideMinimise(report), "xdotool (scripts/install-deps.sh)");
            QTRY_VERIFY(report->isMinimized());
        }
        // The main window's menu brings the wizard back (the window manager minimises a
        // window's dialogs with it).
        main_->menuItem(QStringLiteral("mnuQueryJIHU"))->trigger();
        QVERIFY(WmState::settled());
        finish->click();
        QVERIFY(WmState::settled());
        QTRY_VERIFY2_WITH_TIMEOUT(
            !report->isMinimized() && freeArea().contains(report->frameGeometry()),
            qPrintable(text(report->frameGeometry()) + " on " + text(freeArea())), 5000);
    }

    // The main window and a statistics wizard moved off the screen through the window manager
    // (and then minimised) come back whole on the screen, frame included, when the program is
    // started a second time.
    void secondStartBringsWindowsBackWhole_data() {
        QTest::addColumn<bool>("minimise");
        QTest::newRow("moved off the screen") << false;
        QTest::newRow("moved off the screen, then minimised") << true;
    }
    void secondStartBringsWindowsBackWhole() {
        QFETCH(bool, minimise);
        QVERIFY(SingleInstance::acquire());
        FormBase *wizard = choose(QStringLiteral("mnuQueryJIHU"), QStringLiteral("FrmQueryJIHU"));
        QVERIFY(wizard);
        QVERIFY(wizard->isWindow());
        const QList<QWidget *> windows = {main_.get(), wizard};
        for (QWidget *window : windows) {
            QVERIFY2(outsideMove(window), "xdotool (scripts/install-deps.sh)");
            QTRY_VERIFY(!freeArea().contains(window->frameGeometry()));
        }
        if (minimise) {
            for (QWidget *window : windows)
                QVERIFY2(outsideMinimise(window), "xdotool (scripts/install-deps.sh)");
            for (QWidget *window : windows)
                QTRY_VERIFY(window->isMinimized());
        }
        // The second start asks from its own process; here a thread asks, while this event
        // loop answers as the running copy's does.
        bool answered = false;
        std::unique_ptr<QThread> second(
            QThread::create([&answered] { answered = SingleInstance::bringRunningCopyForward(); }));
        second->start();
        const auto joined = qScopeGuard([&second] { second->wait(); });
        QTRY_VERIFY_WITH_TIMEOUT(second->isFinished(), 10000);
        QVERIFY(answered);
        QVERIFY(WmState::settled());
        for (QWidget *window : windows)
            QTRY_VERIFY2_WITH_TIMEOUT(
                !window->isMinimized() && freeArea().contains(window->frameGeometry()),
                qPrintable(window->objectName() + ": " + text(window->frameGeometry()) + " on " +
                           text(freeArea())),
                5000);
    }

    // The purchase order brought back by a double click on its row, the statistics report by
    // 完成 pressed again and the main window by a second start of the program, each after the
    // window manager moved it off the screen, lie whole inside the screen's free area in the
    // screen's own pixels, frame included, as the X server holds them: at a scale factor the
    // program's own pixels are fractions of the screen's, and no rounding may push an edge past
    // the screen's. So does each where it first opened.
    void broughtBackInsideTheScreensPixels_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("purchase order") << "FrmGOHU_JH";
        QTest::newRow("statistics report") << "rptGOKU_LEBI_preview";
        QTest::newRow("main window") << "MDIFrmMAIN";
    }
    void broughtBackInsideTheScreensPixels() {
        QFETCH(QString, window);
        QWidget *shown = nullptr;
        std::function<void()> bringBack;
        if (window == QStringLiteral("FrmGOHU_JH")) {
            FormBase *query = listPurchaseOrder();
            QVERIFY(query);
            QVERIFY(query->findChild<QTreeWidget *>(QStringLiteral("ListView1"))->topLevelItem(0));
            bringBack = [query] { openListedOrder(query, true); };
            bringBack();
            shown = Forms::get<OrderWindow>(window);
        } else if (window == QStringLiteral("rptGOKU_LEBI_preview")) {
            FormBase *wizard =
                choose(QStringLiteral("mnuQueryJIHU"), QStringLiteral("FrmQueryJIHU"));
            QVERIFY(wizard);
            QAbstractButton *finish = lastPage(wizard);
            finish->click();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == window && w->isVisible()) shown = w;
            bringBack = [this, finish] {
                main_->menuItem(QStringLiteral("mnuQueryJIHU"))->trigger();
                QVERIFY(WmState::settled());
                finish->click();
            };
        } else {
            QVERIFY(SingleInstance::acquire());
            shown = main_.get();
            bringBack = [] {
                // The second start asks from its own process; here a thread asks, while this
                // event loop answers as the running copy's does.
                bool answered = false;
                std::unique_ptr<QThread> second(QThread::create(
                    [&answered] { answered = SingleInstance::bringRunningCopyForward(); }));
                second->start();
                const auto joined = qScopeGuard([&second] { second->wait(); });
                QTRY_VERIFY_WITH_TIMEOUT(second->isFinished(), 10000);
                QVERIFY(answered);
            };
        }
        QVERIFY(shown);
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const QRect screen = WmState::deviceFreeArea();
        QVERIFY2(!screen.isEmpty(), "xprop (scripts/install-deps.sh)");
        // Judged once the window manager's notes have come in; the bound only guards a hang.
        const auto inside = [&](const char *when) {
            QVERIFY(WmState::settled());
            QTRY_VERIFY2_WITH_TIMEOUT(screen.contains(WmState::deviceFrame(shown)),
                                      qPrintable(QString::fromUtf8(when) + ": " +
                                                 text(WmState::deviceFrame(shown)) + " on " +
                                                 text(screen)),
                                      5000);
        };
        inside("opened");
        if (QTest::currentTestFailed()) return;
        QVERIFY2(outsideMove(shown), "xdotool (scripts/install-deps.sh)");
        QTRY_VERIFY(!screen.contains(WmState::deviceFrame(shown)));
        bringBack();
        if (QTest::currentTestFailed()) return;
        inside("brought back");
    }

    // The statistics wizards recalled from their menu items after being moved
    // partly off the screen land whole on it, frame and title bar included.
    void wizardRecalledLandsWhole_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QPoint>("corner"); // where the wizard is moved, from the free area's
        QTest::newRow("purchases, below") << "mnuQueryJIHU"
                                          << "FrmQueryJIHU" << QPoint(0, -40);
        QTest::newRow("sales, lower right") << "mnuQueryXish"
                                            << "FrmQueryXISH" << QPoint(-40, -40);
        QTest::newRow("purchases, wholly below") << "mnuQueryJIHU"
                                                 << "FrmQueryJIHU" << QPoint(0, 100);
        QTest::newRow("sales, wholly right") << "mnuQueryXish"
                                             << "FrmQueryXISH" << QPoint(100, -300);
    }
    void wizardRecalledLandsWhole() {
        QFETCH(QString, item);
        QFETCH(QString, window);
        QFETCH(QPoint, corner);
        FormBase *wizard = choose(item, window);
        QVERIFY(wizard);
        const QPoint to(corner.x() != 0 ? freeArea().right() + corner.x() : wizard->x(),
                        freeArea().bottom() + corner.y());
        wizard->move(to);
        QVERIFY(WmState::settled());
        QVERIFY(!freeArea().contains(wizard->frameGeometry()));
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        QVERIFY(WmState::settled());
        main_->menuItem(item)->trigger();
        QVERIFY(QTest::qWaitForWindowActive(wizard));
        QVERIFY(WmState::settled());
        QVERIFY2(freeArea().contains(wizard->frameGeometry()),
                 qPrintable(text(wizard->frameGeometry()) + " on " + text(freeArea())));
    }

    // A child window made smaller than its design to fit the main window keeps
    // every box whole: its area scrolls to each one.
    void childMadeSmallerKeepsBoxesWhole() {
        FormBase *form = choose(QStringLiteral("mnuXimu"), QStringLiteral("FrmXIMU"));
        QVERIFY(form);
        auto *frame = qobject_cast<QMdiSubWindow *>(form->frame());
        QVERIFY(frame);
        QVERIFY(main_->mdiArea()->viewport()->rect().contains(frame->geometry()));
        auto *scroll = qobject_cast<QScrollArea *>(form->parentWidget()->parentWidget());
        QStringList cut;
        QList<QWidget *> boxes;
        for (QWidget *w : form->findChildren<QWidget *>())
            if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
                 qobject_cast<QLabel *>(w)) &&
                w->isVisibleTo(form) && !w->objectName().isEmpty())
                boxes << w;
        QVERIFY(boxes.size() > 10);
        for (QWidget *box : std::as_const(boxes)) {
            if (scroll) {
                // Scrolled as far as the whole box needs (a text box's own
                // wish would show only its cursor).
                const QRect r(box->mapTo(form, QPoint()), box->size());
                scroll->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 1,
                                      r.height() / 2 + 1);
            }
            if (seenPart(box) != box->rect())
                cut << box->objectName() + ": " + text(seenPart(box)) + " of " + text(box->rect());
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // The record editors and the local catalogues made smaller by the member
    // (the frame's corner dragged to 60 % of its size) keep every box of their
    // first page reachable: scrolling the box area brings each one whole
    // between the tool bar and the status bar, which stay whole at the top and
    // the bottom of the frame's visible part wherever it is scrolled to.
    void editorMadeSmallerKeepsBoxesReachable_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::newRow("商品登记") << "mnuXimu_WEB"
                                  << "FrmXIMU_WEB";
        QTest::newRow("品牌登记") << "mnuMumu_WEB"
                                  << "FrmMUMU_WEB";
        QTest::newRow("图片登记") << "mnuTupi_WEB"
                                  << "FrmTUPI_WEB";
        QTest::newRow("服务登记") << "mnuFuwu_WEB"
                                  << "FrmFUWU_WEB";
        QTest::newRow("商品登记(本地)") << "mnuXimu"
                                        << "FrmXIMU";
        QTest::newRow("服务登记(本地)") << "mnuFuwu"
                                        << "FrmFUWU";
    }
    void editorMadeSmallerKeepsBoxesReachable() {
        QFETCH(QString, item);
        QFETCH(QString, window);
        FormBase *form = choose(item, window);
        QVERIFY(form);
        auto *frame = qobject_cast<QMdiSubWindow *>(form->frame());
        QVERIFY(frame);
        frame->resize(frame->size() * 0.6);
        QVERIFY(WmState::settled());
        QScrollArea *scroll = heldIn(form);
        QVERIFY2(scroll, "the window is cut without a scroll area");
        QCOMPARE(scroll->objectName(), window + QStringLiteral("_area"));
        QCOMPARE(form->frame(), frame);
        auto *tools = form->findChild<QToolBar *>(QStringLiteral("Toolbar1"));
        auto *status = form->findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
        QVERIFY(tools && status);
        status->showMessage(QStringLiteral("保存成功！！！"));

        QList<QWidget *> boxes;
        for (QWidget *w : form->findChildren<QWidget *>())
            if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
                 qobject_cast<QLabel *>(w) || qobject_cast<QToolButton *>(w)) &&
                w->isVisibleTo(form) && !w->objectName().isEmpty() && !tools->isAncestorOf(w) &&
                !status->isAncestorOf(w))
                boxes << w;
        QVERIFY(boxes.size() >= 6);
        QStringList names;
        QStringList unreachable;
        QStringList barsAway;
        for (QWidget *box : std::as_const(boxes)) {
            names << box->objectName();
            const QString cut = unreachablePart(scroll, box, tools, status);
            if (!cut.isEmpty()) unreachable << cut;
            // The bars whole at the edges of what the frame shows, the
            // status bar's text in sight.
            const QRect view = scroll->viewport()->rect();
            const QRect top = inView(scroll, tools);
            const QRect bottom = inView(scroll, status);
            if (top.top() != 0 || !view.contains(top) || seenPart(tools) != tools->rect() ||
                bottom.bottom() != view.bottom() || !view.contains(bottom) ||
                seenPart(status) != status->rect() ||
                status->currentMessage() != QStringLiteral("保存成功！！！"))
                barsAway << box->objectName() + ": tool bar " + text(top) + ", status bar " +
                                text(bottom) + " in " + text(view);
        }
        // The goods editor's last boxes, cut first on a small screen.
        if (window == QStringLiteral("FrmXIMU_WEB"))
            for (const char *name : {"txtFields_5", "txtFields_6", "txtFields_7", "Command3"})
                QVERIFY2(names.contains(QLatin1String(name)), name);
        QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join(QStringLiteral("; "))));
        QVERIFY2(barsAway.isEmpty(), qPrintable(barsAway.join(QStringLiteral("; "))));
        // The frame cannot be made so small that no box fits between the bars.
        frame->resize(frame->width(), 40);
        QVERIFY(WmState::settled());
        const QRect top = inView(scroll, tools);
        const QRect bottom = inView(scroll, status);
        QVERIFY2(bottom.top() - top.bottom() > 2 * form->fontMetrics().height(),
                 qPrintable(text(top) + " over " + text(bottom)));
    }

    // A record editor's frame set around what its layout needs: at 95 % of its design and
    // at exactly what it needs the panes squeeze and no bar shows; a direction short by a
    // little scrolls alone; a bar that appears takes room from the other direction, which
    // then scrolls too where that leaves it short; at 60 % both scroll. No box is ever
    // behind a bar or cut at an edge that does not scroll, every box can be brought whole
    // between the tool bar and the status bar, and the frame grown back to its design
    // shows no bar.
    void editorFrameAgainstWhatItNeeds_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("across");
        QTest::addColumn<bool>("down");
        const struct {
            const char *caption, *item, *window;
        } windows[] = {{"商品登记", "mnuXimu_WEB", "FrmXIMU_WEB"},
                       {"服务登记", "mnuFuwu_WEB", "FrmFUWU_WEB"}};
        for (const auto &w : windows) {
            const auto row = [&](const char *size, bool across, bool down) {
                QTest::addRow("%s %s", w.caption, size)
                    << w.item << w.window << size << across << down;
            };
            row("95% of design", false, false);
            row("what it needs", false, false);
            row("height short", false, true);
            row("width short", true, false);
        }
        QTest::newRow("商品登记 height short, the bar makes the width short")
            << "mnuXimu_WEB"
            << "FrmXIMU_WEB"
            << "bar makes width short" << true << true;
        QTest::newRow("商品登记 60% of design") << "mnuXimu_WEB"
                                                << "FrmXIMU_WEB"
                                                << "60% of design" << true << true;
    }
    void editorFrameAgainstWhatItNeeds() {
        QFETCH(QString, item);
        QFETCH(QString, window);
        QFETCH(QString, size);
        QFETCH(bool, across);
        QFETCH(bool, down);
        FormBase *form = choose(item, window);
        QVERIFY(form);
        auto *frame = qobject_cast<QMdiSubWindow *>(form->frame());
        QScrollArea *scroll = heldIn(form);
        QVERIFY(frame && scroll);
        auto *tools = form->findChild<QToolBar *>(QStringLiteral("Toolbar1"));
        auto *status = form->findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
        QVERIFY(tools && status);
        // The frame around a visible part of a given size, with no bar shown.
        frame->showNormal();
        frame->resize(form->designSize() + frame->size() - scroll->size());
        QVERIFY(WmState::settled());
        QVERIFY2(!scroll->horizontalScrollBar()->isVisible() &&
                     !scroll->verticalScrollBar()->isVisible(),
                 "bars at the design size");
        const QSize chrome = frame->size() - scroll->viewport()->size();
        const QSize design = form->designSize();
        const QSize need = form->minimumSizeHint();
        QVERIFY2(need.isValid() && need.width() <= design.width() &&
                     need.height() <= design.height(),
                 qPrintable(QStringLiteral("needs %1x%2").arg(need.width()).arg(need.height())));
        const int barWidth = scroll->verticalScrollBar()->sizeHint().width();
        const int barHeight = scroll->horizontalScrollBar()->sizeHint().height();
        QSize shown;
        if (size == QLatin1String("95% of design"))
            shown = design * 0.95;
        else if (size == QLatin1String("what it needs"))
            shown = need;
        else if (size == QLatin1String("height short"))
            shown = QSize(need.width() + barWidth + 10, need.height() - 30);
        else if (size == QLatin1String("width short"))
            shown = QSize(need.width() - 30, need.height() + barHeight + 10);
        else if (size == QLatin1String("bar makes width short"))
            shown = QSize(need.width() + 2, need.height() - 30);
        else
            shown = design * 0.6;
        frame->resize(shown + chrome);
        QVERIFY(WmState::settled());
        const auto bars = [&] {
            return QStringLiteral("horizontal %1, vertical %2")
                .arg(scroll->horizontalScrollBar()->isVisible())
                .arg(scroll->verticalScrollBar()->isVisible());
        };
        QCOMPARE(bars(), QStringLiteral("horizontal %1, vertical %2").arg(across).arg(down));
        QStringList faults = holdingFaults(scroll, form, tools, status);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        for (QWidget *box : boxesOf(form, tools, status))
            if (const QString cut = unreachablePart(scroll, box, tools, status); !cut.isEmpty())
                faults << cut;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        // Grown back, the bars go.
        frame->resize(design + chrome);
        QVERIFY(WmState::settled());
        QCOMPARE(bars(), QStringLiteral("horizontal 0, vertical 0"));
        QCOMPARE(form->size(), design);
    }

    // 商品登记 at what it needs: the member drags the bar between the list and the record to
    // the right, the record pane keeps what it needs, so the window needs more width and
    // scrolls sideways; dragged back further left, the bar goes.
    void splitterDragDecidesBarsAgain() {
        FormBase *form = choose(QStringLiteral("mnuXimu_WEB"), QStringLiteral("FrmXIMU_WEB"));
        QVERIFY(form);
        auto *frame = qobject_cast<QMdiSubWindow *>(form->frame());
        QScrollArea *scroll = heldIn(form);
        QVERIFY(frame && scroll);
        auto *tools = form->findChild<QToolBar *>(QStringLiteral("Toolbar1"));
        auto *status = form->findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
        auto *bar = form->findChild<QWidget *>(QStringLiteral("Splitter"));
        QVERIFY(tools && status && bar);
        frame->resize(form->designSize() + frame->size() - scroll->size());
        QVERIFY(WmState::settled());
        const QSize chrome = frame->size() - scroll->viewport()->size();
        const QSize need = form->minimumSizeHint();
        frame->resize(need + QSize(0, scroll->horizontalScrollBar()->sizeHint().height() + 10) +
                      chrome);
        QVERIFY(WmState::settled());
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        const auto drag = [&](int by) {
            const QPoint at(bar->width() / 2, bar->height() / 2);
            QTest::mousePress(bar, Qt::LeftButton, {}, at);
            QTest::mouseMove(bar, at + QPoint(by, 0));
            QTest::mouseRelease(bar, Qt::LeftButton, {}, at + QPoint(by, 0));
            QVERIFY(WmState::settled());
        };
        drag(60);
        QVERIFY2(form->minimumSizeHint().width() > need.width() + 40,
                 qPrintable(QString::number(form->minimumSizeHint().width())));
        QVERIFY(scroll->horizontalScrollBar()->isVisible());
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        QStringList faults = holdingFaults(scroll, form, tools, status);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        drag(-70);
        QVERIFY2(form->minimumSizeHint().width() < need.width(),
                 qPrintable(QString::number(form->minimumSizeHint().width())));
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        faults = holdingFaults(scroll, form, tools, status);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // 商品登记 and 服务登记 in a main window made 700x500 pixels by its corner: opened there,
    // maximised there, or opened and maximised first and the main window made smaller
    // afterwards, they scroll exactly in the directions that are short, every box of 基本 can
    // be brought whole between the bars; the main window grown back takes the bars away
    // where its area holds what the editor needs.
    void editorInSmallMainWindow_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("openFirst");
        QTest::newRow("商品登记 opened in it") << "mnuXimu_WEB"
                                               << "FrmXIMU_WEB" << false;
        QTest::newRow("服务登记 opened in it") << "mnuFuwu_WEB"
                                               << "FrmFUWU_WEB" << false;
        QTest::newRow("商品登记 open before") << "mnuXimu_WEB"
                                              << "FrmXIMU_WEB" << true;
    }
    void editorInSmallMainWindow() {
        QFETCH(QString, item);
        QFETCH(QString, window);
        QFETCH(bool, openFirst);
        const QSize before = main_->size();
        const QSize small = QSize(700, 500) / main_->devicePixelRatioF();
        FormBase *form = nullptr;
        QMdiSubWindow *frame = nullptr;
        QScrollArea *scroll = nullptr;
        QToolBar *tools = nullptr;
        QStatusBar *status = nullptr;
        const auto open = [&] {
            form = choose(item, window);
            QVERIFY(form);
            frame = qobject_cast<QMdiSubWindow *>(form->frame());
            scroll = heldIn(form);
            QVERIFY(frame && scroll);
            tools = form->findChild<QToolBar *>(QStringLiteral("Toolbar1"));
            status = form->findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
            QVERIFY(tools && status);
        };
        const auto check = [&](const QString &when) {
            QStringList faults = holdingFaults(scroll, form, tools, status);
            for (QWidget *box : boxesOf(form, tools, status))
                if (const QString cut = unreachablePart(scroll, box, tools, status); !cut.isEmpty())
                    faults << cut;
            if (!faults.isEmpty()) faults.prepend(when + ":");
            return faults.join(QStringLiteral("; "));
        };
        const auto smaller = [&] {
            main_->resize(small);
            QVERIFY(WmState::settled());
            QVERIFY(main_->width() <= small.width() + 1);
        };
        if (openFirst) {
            open();
            if (QTest::currentTestFailed()) return;
            frame->showMaximized();
            QVERIFY(WmState::settled());
            smaller();
        } else {
            smaller();
            open();
            if (QTest::currentTestFailed()) return;
            QVERIFY(main_->mdiArea()->viewport()->rect().contains(frame->geometry()));
            const QString opened = check(QStringLiteral("opened"));
            QVERIFY2(opened.isEmpty(), qPrintable(opened));
            frame->showMaximized();
            QVERIFY(WmState::settled());
        }
        QVERIFY(frame->isMaximized());
        const QString maximised = check(QStringLiteral("maximised"));
        QVERIFY2(maximised.isEmpty(), qPrintable(maximised));
        main_->resize(before);
        QVERIFY(WmState::settled());
        const QString grown = check(QStringLiteral("grown back"));
        QVERIFY2(grown.isEmpty(), qPrintable(grown));
    }

    // Tab in the introduction box (a multi-line box) moves on to the next box instead of
    // typing a tab character, and Shift+Tab moves back out of it; the text stays as typed.
    void tabLeavesMultiLineBox_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("box");
        QTest::newRow("服务登记(本地) 介绍") << "mnuFuwu"
                                             << "FrmFUWU"
                                             << "txtFields_8";
        QTest::newRow("服务登记 介绍") << "mnuFuwu_WEB"
                                       << "FrmFUWU_WEB"
                                       << "txtFields_8";
    }
    void tabLeavesMultiLineBox() {
        QFETCH(QString, item);
        QFETCH(QString, window);
        QFETCH(QString, box);
        FormBase *form = choose(item, window);
        QVERIFY(form);
        auto *intro = form->findChild<QPlainTextEdit *>(box);
        QVERIFY(intro);
        if (auto *tabs = form->findChild<QTabWidget *>(QStringLiteral("SSTab1")))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(intro)) tabs->setCurrentIndex(i);
        QTRY_VERIFY(intro->isVisible());
        intro->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), intro);
        QTest::keyClicks(intro, QStringLiteral("intro"));
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            intro->setFocus(Qt::MouseFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), intro);
            QTest::keyClick(intro, key,
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QCoreApplication::processEvents();
            QVERIFY2(QApplication::focusWidget() != intro,
                     key == Qt::Key_Tab ? "Tab stays in the box" : "Shift+Tab stays in the box");
            QVERIFY(QApplication::focusWidget() &&
                    form->frame()->isAncestorOf(QApplication::focusWidget()));
        }
        QCOMPARE(intro->toPlainText(), QStringLiteral("intro"));
    }

    // In 商品登记 made smaller, Tab down through the boxes of 基本 and Backtab
    // back up bring each box that takes the focus whole between the tool bar
    // and the status bar.
    void tabBringsBoxesBetweenBars() {
        FormBase *form = choose(QStringLiteral("mnuXimu_WEB"), QStringLiteral("FrmXIMU_WEB"));
        QVERIFY(form);
        auto *frame = qobject_cast<QMdiSubWindow *>(form->frame());
        frame->resize(frame->size() * 0.6);
        QVERIFY(WmState::settled());
        QScrollArea *scroll = heldIn(form);
        QVERIFY(scroll);
        auto *tools = form->findChild<QToolBar *>(QStringLiteral("Toolbar1"));
        auto *status = form->findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
        // A record in the boxes, so that the number boxes may be left.
        auto *list = form->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
        QVERIFY(list && list->topLevelItemCount() > 0);
        scrollBetweenBars(scroll, list, tools, status, false);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->topLevelItem(0)).center());
        QVERIFY(WmState::settled());
        auto *first = form->findChild<QLineEdit *>(QStringLiteral("txtFields_1"));
        auto *last = form->findChild<QLineEdit *>(QStringLiteral("txtFields_7"));
        QVERIFY(first && last);
        scrollBetweenBars(scroll, first, tools, status, false);
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(10, first->height() / 2));
        QCOMPARE(QApplication::focusWidget(), first);
        QStringList hidden;
        const auto press = [&](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QCoreApplication::processEvents();
            QWidget *box = QApplication::focusWidget();
            const QRect r = inView(scroll, box);
            const QRect room = roomBetween(scroll, tools, status);
            // Its left part where it is wider than the room.
            if (!room.contains(
                    QRect(r.topLeft(), QSize(std::min(r.width(), room.width()), r.height()))))
                hidden << box->objectName() + ": " + text(r) + " in " + text(room);
            // Its caption beside it, whole.
            if (const QWidget *caption = captionBeside(box)) {
                const QRect c = inView(scroll, caption);
                if (!room.contains(c) || seenPart(caption) != caption->rect())
                    hidden << box->objectName() + "'s caption: " + text(c) + " in " + text(room);
            }
        };
        for (int i = 0; i < 12 && QApplication::focusWidget() != last; ++i)
            press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), last);
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
        for (int i = 0; i < 12 && QApplication::focusWidget() != first; ++i)
            press(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), first);
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral("; "))));
    }

    // 商品登记 made smaller: the member picks a record, scrolls down to its
    // box 个/包, types there, presses 保存 on the tool bar, which is in sight
    // and under the pointer, and reads the result in the status bar without
    // scrolling back.
    void saveResultInSightWhileScrolled() {
        FormBase *form = choose(QStringLiteral("mnuXimu_WEB"), QStringLiteral("FrmXIMU_WEB"));
        QVERIFY(form);
        auto *frame = qobject_cast<QMdiSubWindow *>(form->frame());
        frame->resize(frame->size() * 0.6);
        QVERIFY(WmState::settled());
        QScrollArea *scroll = heldIn(form);
        QVERIFY(scroll);
        auto *tools = form->findChild<QToolBar *>(QStringLiteral("Toolbar1"));
        auto *status = form->findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
        // Clicked where the member sees it.
        const auto clickSeen = [](QWidget *w, const QPoint &at) {
            QCOMPARE(QApplication::widgetAt(w->mapToGlobal(at)), w);
            QTest::mouseClick(w, Qt::LeftButton, {}, at);
        };
        auto *list = form->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
        QVERIFY(list && list->topLevelItemCount() > 0);
        scrollBetweenBars(scroll, list, tools, status, false);
        clickSeen(list->viewport(), list->visualItemRect(list->topLevelItem(0)).center());
        QVERIFY(WmState::settled());
        auto *pack = form->findChild<QLineEdit *>(QStringLiteral("txtFields_5"));
        QVERIFY(pack);
        QVERIFY(!pack->text().isEmpty());
        scrollBetweenBars(scroll, pack, tools, status, false);
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
        clickSeen(pack, QPoint(10, pack->height() / 2));
        pack->selectAll();
        QTest::keyClicks(pack, QStringLiteral("24"));
        QCOMPARE(pack->text(), QStringLiteral("24"));
        QWidget *save =
            tools->widgetForAction(tools->findChild<QAction *>(QStringLiteral("Update")));
        QVERIFY(save && save->isEnabled());
        clickSeen(save, save->rect().center());
        // The save's answer comes from the portal while the event loop runs.
        QTRY_COMPARE_WITH_TIMEOUT(status->currentMessage(), QStringLiteral("保存成功！！！"),
                                  20000);
        QVERIFY(WmState::settled());
        QCOMPARE(status->currentMessage(), QStringLiteral("保存成功！！！"));
        // The status bar is what the member sees there, whole.
        QCOMPARE(seenPart(status), status->rect());
        const QPoint middle = status->mapToGlobal(status->rect().center());
        QWidget *under = QApplication::widgetAt(middle);
        QVERIFY2(under == status || status->isAncestorOf(under),
                 qPrintable(under ? under->objectName() : QStringLiteral("nothing")));
    }

    // Closing the frame of 商品登记 once the member made it smaller (its
    // window now held in the scroll area) still asks the window's question:
    // Cancel keeps it open with its change, No closes it.
    void heldFrameClosedAsksFirst() {
        FormBase *form = choose(QStringLiteral("mnuXimu_WEB"), QStringLiteral("FrmXIMU_WEB"));
        QVERIFY(form);
        QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow *>(form->frame());
        frame->resize(frame->size() * 0.6);
        QVERIFY(WmState::settled());
        QVERIFY(heldIn(form));
        auto *list = form->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
        QVERIFY(list && list->topLevelItemCount() > 0);
        list->setCurrentItem(list->topLevelItem(0));
        emit list->itemClicked(list->topLevelItem(0), 0);
        form->findChild<QLineEdit *>(QStringLiteral("txtFields_2"))->setText(QStringLiteral("改"));
        QVERIFY(form->isDirty());
        {
            ModalBoxes boxes({QMessageBox::Cancel});
            frame->close();
            QCOMPARE(boxes.seen(), QStringList{QStringLiteral("数据尚未保存，是否保存")});
        }
        QVERIFY(WmState::settled());
        QCOMPARE(Forms::get(QStringLiteral("FrmXIMU_WEB")), form);
        QVERIFY(frame && frame->isVisible());
        QVERIFY(form->isDirty());
        {
            ModalBoxes boxes({QMessageBox::No});
            frame->close();
            QCOMPARE(boxes.seen(), QStringList{QStringLiteral("数据尚未保存，是否保存")});
        }
        QVERIFY(WmState::settled());
        QVERIFY(!Forms::get(QStringLiteral("FrmXIMU_WEB")));
        QTRY_VERIFY(!frame);
    }

    // The file dialog's side panel is wide enough for every entry, the home
    // folder of a long name too: nothing of it lies beyond its right edge and
    // it does not scroll sideways.
    void fileDialogSidePanelShowsItsEntries() {
        QTemporaryDir homes;
        const QString home = homes.filePath(QStringLiteral("zhangsan-trading-company"));
        QVERIFY(QDir().mkpath(home));
        const QByteArray homeBefore = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home));
        // Qt's dialog keeps the side panel's entries of its last use.
        QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
            .remove(QStringLiteral("FileDialog"));
        FileDialogs::setScripted(false);
        const auto scripted = qScopeGuard([] { FileDialogs::setScripted(true); });
        QStringList faults;
        bool answered = false;
        ModalAnswer::when(
            QStringLiteral("dlgFindDB"),
            [&](QWidget *w) {
                auto *side = w->findChild<QListView *>(QStringLiteral("sidebar"));
                QVERIFY(side);
                QVERIFY(QTest::qWaitForWindowExposed(w));
                QCoreApplication::processEvents();
                const QAbstractItemModel *model = side->model();
                for (int row = 0; row < model->rowCount(); ++row) {
                    const QModelIndex index = model->index(row, 0);
                    const int needed = side->sizeHintForIndex(index).width();
                    if (needed > side->viewport()->width())
                        faults << QStringLiteral("%1: %2 of %3")
                                      .arg(index.data().toString())
                                      .arg(needed)
                                      .arg(side->viewport()->width());
                }
                if (side->horizontalScrollBar()->maximum() > 0)
                    faults << QStringLiteral("scrolls by %1")
                                  .arg(side->horizontalScrollBar()->maximum());
                qobject_cast<QFileDialog *>(w)->reject();
            },
            &answered);
        FileDialogs::getOpenFileName(main_.get(), QStringLiteral("选择图片"), QString(), QString(),
                                     QStringLiteral("Access (*.jpg)"));
        qputenv("HOME", homeBefore);
        QVERIFY(answered);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestWmPlacement)
#include "tst_wm_placement.moc"
