// Windows opened again, and windows made smaller to fit, under a real window
// manager (Xvfb and openbox) on a small screen with the scale factor of a
// dense one (tests/platform/CMakeLists.txt): an order window opened again
// from its query window comes back restored, whole on the screen and active;
// a wizard recalled from off the screen lands whole on it; a child window
// made smaller than its design keeps every box whole, its area scrolling;
// and the file dialog's side panel shows its entries whole.
#include "app/mdifrmmain.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "modalanswer.h"
#include "orders/orderwindow.h"
#include "platform/filedialogs.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "portalsetup.h"
#include "sessionwriter.h"
#include "testenv.h"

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
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
constexpr int Order = 601;

// Lets the window manager carry out what was asked of it.
void settle() {
    QTest::qWait(400);
}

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
} // namespace

class TestWmForms : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    std::unique_ptr<EmulatorFixture> portal_;
    std::unique_ptr<MDIFrmMAIN> main_;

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
        FileDialogs::setScripted(true);
        MsgBox::queueAnswer(QMessageBox::No);
        TestEnv::unloadForms();
        main_.reset();
        PortalSetUp::stop(program_, portal_);
        MsgBox::clearLog();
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
        QVERIFY(portal_->exec(
            "INSERT INTO gohu (id, gohu_no, ghrq, gosh_id, gosh, kehu_id, kehu, sh, fh) "
            "VALUES (?, 'G-601', ?, 2, '华文书局', ?, '凯瑞达演示书店', 0, 0)",
            {Order, QDate::currentDate().toString(Qt::ISODate), EmulatorFixture::DemoId}));
        FormBase *query = choose(QStringLiteral("mnuGOHU_JH"), QStringLiteral("FrmQueryGH_JH"));
        QVERIFY(query);
        query->findChild<QAbstractButton *>(QStringLiteral("Command1"))->click();
        auto *orders = query->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
        QTreeWidgetItem *row = orders->topLevelItem(0);
        QVERIFY(row);
        const auto open = [&] {
            const QPoint at = orders->visualItemRect(row).center();
            QTest::mouseClick(orders->viewport(), Qt::LeftButton, {}, at);
            if (doubleClick)
                QTest::mouseDClick(orders->viewport(), Qt::LeftButton, {}, at);
            else
                query->findChild<QAction *>(QStringLiteral("mnuDetailGOHU"))->trigger();
        };
        open();
        auto *order = Forms::get<OrderWindow>(QStringLiteral("FrmGOHU_JH"));
        QVERIFY(order);
        QVERIFY(QTest::qWaitForWindowActive(order));
        settle();
        QCOMPARE(order->openedOrderId(), Order);

        if (minimise) {
            order->showMinimized();
            QTRY_VERIFY(order->isMinimized());
        } else {
            order->move(freeArea().right() - 30, freeArea().bottom() - 20);
        }
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        settle();

        open();
        QCOMPARE(Forms::get<OrderWindow>(QStringLiteral("FrmGOHU_JH")), order);
        QVERIFY(QTest::qWaitForWindowActive(order));
        settle();
        QVERIFY(!order->isMinimized());
        QVERIFY2(freeArea().contains(order->frameGeometry()),
                 qPrintable(text(order->frameGeometry()) + " on " + text(freeArea())));
        QCOMPARE(order->openedOrderId(), Order);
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
        settle();
        QVERIFY(!freeArea().contains(wizard->frameGeometry()));
        main_->activateWindow();
        settle();
        main_->menuItem(item)->trigger();
        QVERIFY(QTest::qWaitForWindowActive(wizard));
        settle();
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

QTEST_MAIN(TestWmForms)
#include "tst_wm_forms.moc"
