// The in-place editors of the order lines under a window manager, typed into
// with real key presses: Escape drops the entry, Return takes it.
#include "base/config.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "modalboxes.h"
#include "orders/frmgohu_jh.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "portalsetup.h"
#include "testenv.h"
#include "windowprobe.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
// The order window whose line editors are exercised; the tests find it and its child controls by
// this name.
const QString Window = QStringLiteral("FrmGOHU_JH");
// Id of the seeded portal order that the window opens in each test.
constexpr int Order = 5;
} // namespace

class TstWmOrderLines : public QObject, private WindowProbe<FrmGOHU_JH> {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    std::unique_ptr<EmulatorFixture> portal_;

    // Clicks the given column of the first line; the editor that opens.
    QLineEdit *clickCell(int column, const QString &editorName) const {
        QTreeWidgetItem *first = lines()->topLevelItem(0);
        // Aims 5 pixels inside the column's left edge, in viewport coordinates, at the vertical
        // middle of the first row; a hidden or missing editor gives null so the caller's QVERIFY
        // fails instead of crashing.
        const QPoint at(lines()->header()->sectionViewportPosition(column) + 5,
                        lines()->visualItemRect(first).center().y());
        QTest::mouseClick(lines()->viewport(), Qt::LeftButton, {}, at);
        auto *editor = window()->findChild<QLineEdit *>(editorName);
        return editor && editor->isVisible() ? editor : nullptr;
    }

public:
    TstWmOrderLines() : WindowProbe(Window) {}

private slots:
    void initTestCase() { TestEnv::init(); }
    // Each test gets its own seeded order with one line of 10 at 25, amount 250.
    void init() {
        QVERIFY2(PortalSetUp::start(program_, portal_), qPrintable(portal_->error()));
        QVERIFY(DemoMember::logIn(*portal_));
        QVERIFY(portal_->exec(
            "INSERT INTO gohu (id, gohu_no, ghrq, gosh_id, gosh, kehu_id, kehu, feyo, fhrq, "
            "jhhs, xshs, sh, fh, fhfs) VALUES (?, 'G2003105-7', '2003-01-05', 2, "
            "'BookWorld 音像城', 1, '凯瑞达演示书店', 0, '2003-01-09', 0, 0, 0, 0, '快件')",
            {Order}));
        QVERIFY(portal_->exec(
            "INSERT INTO goku (gohu_id, ximu_id, ximu, ximu_bh, shli, jige, jine, zhko, ynsh, "
            "baxi, ling, bazh, gesh, ximu_no, lebi) VALUES (?, 37, '月亮代表我的心', 'M001', "
            "10, 25, 250, 1, 250, 0, 10, '', 50, 'CD-0001', '流行音乐')",
            {Order}));
        QVERIFY(OrderWindow::open(Window, Order));
        // Real key presses go to the focused widget, so the window has to be active before
        // anything is typed.
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }
    void cleanup() {
        closeWithoutSaving();
        PortalSetUp::stop(program_, portal_);
        MsgBox::clearLog();
    }

    void escapeDropsTheEntry_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("editor");
        // Column index and the name of the editor that column opens; the three rows cover
        // quantity, price and discount.
        QTest::newRow("quantity") << 2 << "TxtInputSL";
        QTest::newRow("price") << 3 << "TxtInputJG";
        QTest::newRow("discount") << 5 << "TxtInputZK";
    }
    void escapeDropsTheEntry() {
        QFETCH(int, column);
        QFETCH(QString, editor);
        QTreeWidgetItem *first = lines()->topLevelItem(0);
        const QString before = first->text(column);
        QLineEdit *input = clickCell(column, editor);
        QVERIFY(input);
        QTRY_COMPARE(QApplication::focusWidget(), input);
        // Keys go to whatever widget has the focus, as they would for a real member, not straight
        // to the editor.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0.5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // The editor hides through the event loop, so the check polls instead of testing at once.
        QTRY_VERIFY(!input->isVisible());
        QCOMPARE(first->text(column), before);
        // Column 4 still reads the seeded amount of 250, so nothing was recomputed from the
        // dropped entry.
        QCOMPARE(first->text(4), QStringLiteral("250"));
        QVERIFY(!window()->isDirty());
        QVERIFY(Forms::isLoaded(Window));
        QVERIFY(MsgBox::log().isEmpty());
        // The same entry taken with Return changes the line.
        input = clickCell(column, editor);
        QVERIFY(input);
        QTRY_COMPARE(QApplication::focusWidget(), input);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0.5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!input->isVisible());
        // With Return the typed text lands in the cell and marks the window dirty.
        QCOMPARE(first->text(column), QStringLiteral("0.5"));
        QVERIFY(window()->isDirty());
    }

    // A refused entry is said once, however the member leaves the editor,
    // and the focus goes back to that editor; no other editor opens meanwhile.
    void refusedEntryIsSaidOnce_data() {
        QTest::addColumn<QString>("leaveBy");
        // Each row leaves a refused quantity editor in a different way: Return, a click on the
        // price cell, or Tab.
        QTest::newRow("return") << "return";
        QTest::newRow("click on another cell") << "click";
        QTest::newRow("tab") << "tab";
    }
    void refusedEntryIsSaidOnce() {
        QFETCH(QString, leaveBy);
        QLineEdit *input = clickCell(2, QStringLiteral("TxtInputSL"));
        QVERIFY(input);
        QTRY_COMPARE(QApplication::focusWidget(), input);
        QTest::keyClicks(input, QStringLiteral("abc"));
        {
            // More answers are given than the one box expected, so an extra box would be answered
            // and appear in seen() instead of blocking the test.
            ModalBoxes boxes({QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok});
            if (leaveBy == u"return")
                QTest::keyClick(input, Qt::Key_Return);
            else if (leaveBy == u"tab")
                QTest::keyClick(input, Qt::Key_Tab);
            else
                clickCell(3, QStringLiteral("TxtInputJG"));
            // Every box the leaving raises is shown and answered inside it.
            QCOMPARE(boxes.seen(), QStringList{"必须是数值,请重新输入"});
        }
        QTRY_COMPARE(QApplication::focusWidget(), input);
        QVERIFY(!window()->findChild<QLineEdit *>(QStringLiteral("TxtInputJG"))->isVisible());
        // The refused text stays in the editor so the member can correct it.
        QCOMPARE(input->text(), QStringLiteral("abc"));
    }

    // A save while a line editor is still open takes its entry first: one
    // that is refused stops the save with the focus kept in the editor; one
    // that passes goes into the line and the totals before anything is sent.
    void saveTakesTheOpenEntry() {
        QLineEdit *input = clickCell(2, QStringLiteral("TxtInputSL"));
        QVERIFY(input);
        QTRY_COMPARE(QApplication::focusWidget(), input);
        // "1x" is not a number, so the Save has to stop on it.
        QTest::keyClicks(input, QStringLiteral("1x"));
        const QString add = QStringLiteral("_vti_product/_vti_add.asp");
        portal_->clearRequests();
        {
            ModalBoxes boxes;
            key("Save");
            QCOMPARE(boxes.seen(), QStringList{"必须是数值,请重新输入"});
        }
        // The refused entry stopped the save before any order was sent to the portal.
        QVERIFY(portal_->requestsTo(add).isEmpty());
        QVERIFY(input->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), input);
        // Selecting all makes "12" replace "1x" instead of being appended to it.
        input->selectAll();
        QTest::keyClicks(input, QStringLiteral("12"));
        key("Save");
        QCOMPARE(window()->findChild<QLabel *>(QStringLiteral("StatusBar1"))->text(),
                 QStringLiteral("订单保存成功！！！"));
        QVERIFY(!input->isVisible());
        // 12 at the seeded price of 25 gives 300; with discount 1 the amount due equals the
        // amount, so the new quantity reached the line and its totals.
        QCOMPARE(portal_->rows("SELECT shli, jine, ynsh FROM goku WHERE gohu_id=?", {Order}),
                 (QList<QVariantList>{{12.0, 300.0, 300.0}}));
        // With a single line, the header's quantity, amount and total equal that line's figures.
        QCOMPARE(portal_->rows("SELECT shli, jine, heji FROM gohu WHERE id=?", {Order}),
                 (QList<QVariantList>{{12.0, 300.0, 300.0}}));
        QVERIFY(!window()->isDirty());
    }
};

QTEST_MAIN(TstWmOrderLines)
#include "tst_wm_orderlines.moc"
