// The keyboard and double clicks in the pickers, the supplier goods picker
// and the goods search under a real window manager, against the portal
// emulator: keys go where a user's keys go, to the focused widget of the
// active window.
#include "base/config.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "lookup/frmgetximu.h"
#include "lookup/frmselect.h"
#include "modalanswer.h"
#include "onlineclient.h"
#include "pickertest.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "ui/keyedlist.h"
#include "ui/tag.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace PickerTest;

namespace {
// A key to the widget with the keyboard focus, which must lie in window.
bool keyToFocus(QWidget *window, Qt::Key key) {
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !(focus == window || window->isAncestorOf(focus))) return false;
    QTest::keyClick(focus, key);
    return true;
}

// A double click as the window system reports one: a click, then the
// second press reported as a double click, and its release.
void doubleClick(QWidget *viewport, const QPoint &at) {
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    const QPoint global = viewport->mapToGlobal(at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &twice);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

// A window shown again is not always given the focus by the window manager
// when the last input came from the test rather than the X server; a user's
// click would have: the test asks for it.
bool becomesActive(QWidget *w) {
    w->activateWindow();
    return QTest::qWaitFor([w] {
        return QApplication::activeWindow() == w && QApplication::focusWidget() != nullptr;
    });
}

struct PickerCase {
    QString picker;
    PickerCall::Accepts accepts;
    const char *list;
};
PickerCase pickerCase(const QString &picker) {
    if (picker == u"frmGetLEBI") return {picker, PickerCall::Accepts::IdBox, "TreeView1"};
    if (picker == u"frmGetMUMU" || picker == u"frmGetCYXX")
        return {picker, PickerCall::Accepts::IdBox, "ListView1"};
    return {picker, PickerCall::Accepts::BothBoxes, "ListView1"};
}
} // namespace

class TestWmPickerKeys : public QObject {
    Q_OBJECT
    static constexpr int KeyFirm = 97;
    std::unique_ptr<EmulatorFixture> portal_;

    // The picker call of a caller window; act runs inside the modal show
    // once the picker is the active window.
    bool pick(TestCaller *caller, const QString &picker, std::function<void(QWidget *)> act,
              bool *active) {
        *active = false;
        ModalAnswer::when(picker, [act, active](QWidget *w) {
            *active = becomesActive(w);
            act(w);
            // Keys that went astray leave the picker up: it is cancelled, so
            // the test fails instead of waiting for ever.
            if (w->isVisible()) {
                qWarning("still open (active %d); the focus is on %s", int(*active),
                         QApplication::focusWidget()
                             ? qPrintable(QApplication::focusWidget()->objectName())
                             : "nothing");
                click(w, "commandT");
            }
        });
        return PickerCall::pickInto(picker, caller->txtTarget, pickerCase(picker).accepts,
                                    &caller->flags);
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        portal_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
        // Rows the search boxes look for: a brand, a manufacturer of trade 3
        // and goods of one supplier, each with a row before the wanted one.
        int id = 9700;
        for (const char *name : {"键检一号", "键检二号"}) {
            const QString text = QString::fromUtf8(name);
            QVERIFY(
                portal_->exec("INSERT INTO mumu (id, ximu, noth) VALUES (?, ?, 1)", {id, text}));
            QVERIFY(
                portal_->exec("INSERT INTO cyxx (id, qiye, haye_id) VALUES (?, ?, 3)", {id, text}));
            QVERIFY(portal_->exec("INSERT INTO ximu (id, qiye_id, qiye, ximu, jigex, noth) "
                                  "VALUES (?, ?, '键检', ?, 1, 1)",
                                  {id, KeyFirm, text}));
            ++id;
        }
    }
    void init() {
        TestEnv::resetState();
        OnlineClient::connect(*portal_);
        testSession().OwnTradeId = 3;
        testSession().OwnTradeName = QStringLiteral("图书出版");
        Config::PageSize = 12;
        MsgBox::clearLog();
    }
    void cleanup() {
        ModalAnswer::cancelAll();
        TestEnv::unloadForms();
    }

    void pickers_data() {
        QTest::addColumn<QString>("picker");
        QTest::newRow("provinces") << "frmGetSHEN";
        QTest::newRow("trades") << "frmGetHAYE";
        QTest::newRow("brands, paged") << "frmGetMUMU";
        QTest::newRow("manufacturers, paged") << "frmGetCYXX";
        QTest::newRow("category tree") << "frmGetLEBI";
    }
    // The list has the focus when the picker shows; the first arrow marks
    // the first row, the next moves on, Return takes the marked row; at the
    // next showing a double click takes its row.
    void pickers() {
        QFETCH(QString, picker);
        const PickerCase c = pickerCase(picker);
        TestCaller *caller = TestCaller::open();
        bool active = false;
        bool keysArrived = false;
        QString second;
        QVERIFY(pick(
            caller, picker,
            [&](QWidget *w) {
                QTreeWidget *l = list(w, c.list);
                keysArrived = keyToFocus(w, Qt::Key_Down) && keyToFocus(w, Qt::Key_Down);
                if (l->currentItem()) second = l->currentItem()->text(0);
                keyToFocus(w, Qt::Key_Return);
            },
            &active));
        QVERIFY(active);
        QVERIFY(keysArrived);
        QTreeWidget *l = list(Forms::get(picker), c.list);
        // The second row from the top, counted over a tree's open nodes.
        QTreeWidgetItem *expected = l->itemBelow(l->topLevelItem(0));
        QVERIFY(expected);
        QCOMPARE(second, expected->text(0));
        QCOMPARE(caller->txtTarget->text(), expected->text(0));

        QString doubled;
        QVERIFY(pick(
            caller, picker,
            [&](QWidget *w) {
                QTreeWidget *tree = list(w, c.list);
                QTreeWidgetItem *row = tree->itemBelow(tree->itemBelow(tree->topLevelItem(0)));
                doubled = row->text(0);
                tree->scrollToItem(row);
                doubleClick(tree->viewport(), tree->visualItemRect(row).center());
            },
            &active));
        QCOMPARE(caller->txtTarget->text(), doubled);
        QVERIFY(!Forms::get(picker)->isVisible());
    }

    void escapeCancels_data() { pickers_data(); }
    void escapeCancels() {
        QFETCH(QString, picker);
        TestCaller *caller = TestCaller::open();
        caller->txtTarget->setText("earlier");
        bool active = false, keysArrived = false;
        QVERIFY(!pick(
            caller, picker, [&](QWidget *w) { keysArrived = keyToFocus(w, Qt::Key_Escape); },
            &active));
        QVERIFY(active);
        QVERIFY(keysArrived);
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("earlier"));
        QVERIFY(!Forms::get(picker)->isVisible());
    }

    // Return in the search box of a picker with one searches, as its button
    // "搜索" does: the picker stays open with the found row marked and the
    // list focused; Return there then takes that row (the paged pickers) or
    // accepts (the supplier goods picker).
    void searchBoxReturnSearches_data() {
        QTest::addColumn<QString>("picker");
        QTest::newRow("brands") << "frmGetMUMU";
        QTest::newRow("manufacturers") << "frmGetCYXX";
        QTest::newRow("supplier goods") << "frmGetXIMU";
    }
    void searchBoxReturnSearches() {
        QFETCH(QString, picker);
        // Every row on the first page, the wanted one among them.
        Config::PageSize = 1000;
        const bool supplier = picker == u"frmGetXIMU";
        bool active = false, typedInBox = false, openAfterSearch = false, listFocused = false;
        QString found;
        auto act = [&](QWidget *w) {
            active = becomesActive(w);
            auto *box = w->findChild<QLineEdit *>(QStringLiteral("Text1"));
            box->setFocus(Qt::OtherFocusReason);
            typedInBox = QTest::qWaitFor([box] { return box->hasFocus(); });
            box->setText(QStringLiteral("键检二"));
            keyToFocus(w, Qt::Key_Return);
            openAfterSearch = w->isVisible();
            QTreeWidget *l = list(w);
            listFocused = QApplication::focusWidget() == l;
            if (l->currentItem() && l->currentItem()->isSelected())
                found = l->currentItem()->text(0);
            if (openAfterSearch) keyToFocus(w, Qt::Key_Return);
        };
        if (supplier) {
            frmGetXIMU *w = frmGetXIMU::open(KeyFirm);
            QVERIFY(w);
            ModalAnswer::when(picker, [&](QWidget *window) {
                act(window);
                if (window->isVisible()) w->commandT->click();
            });
            w->showModal();
            QVERIFY(w->CheckOK->isChecked());
        } else {
            TestCaller *caller = TestCaller::open();
            QVERIFY(pick(caller, picker, act, &active));
            QCOMPARE(caller->txtTarget->text(), QStringLiteral("键检二号"));
        }
        QVERIFY(active);
        QVERIFY(typedInBox);
        QVERIFY(openAfterSearch);
        QVERIFY(listFocused);
        QCOMPARE(found, QStringLiteral("键检二号"));
        QVERIFY(MsgBox::log().isEmpty());
    }

    // In the supplier goods picker Return ends an editor into its cell and
    // keeps the picker open, Escape drops what was typed, Return on the list
    // accepts, and a double click on a goods name accepts as well.
    void supplierPickerKeys() {
        frmGetXIMU *w = frmGetXIMU::open(EmulatorFixture::DemoId);
        QVERIFY(w);
        Tag::set(w, QString());
        bool active = false, openAfterReturn = false, editorClosed = false, refusedKeptOpen = false;
        bool listHadFocus = false;
        QString priceAfterEscape;
        auto clickCell = [w](QTreeWidgetItem *row, int column) {
            QTreeWidget *l = w->ListView1;
            const int x = l->header()->sectionViewportPosition(column) + 5;
            QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                              QPoint(x, l->visualItemRect(row).center().y()));
        };
        ModalAnswer::when("frmGetXIMU", [&](QWidget *) {
            active = becomesActive(w);
            listHadFocus = QApplication::focusWidget() == w->ListView1;
            QTreeWidgetItem *first = w->ListView1->topLevelItem(0);
            const QString price = first->text(frmGetXIMU::Price);
            clickCell(first, frmGetXIMU::Quantity);
            QTest::keyClicks(QApplication::focusWidget(), "3");
            keyToFocus(w, Qt::Key_Return);
            openAfterReturn = w->isVisible();
            editorClosed = w->TxtInputSL->isHidden() && QApplication::focusWidget() == w->ListView1;
            clickCell(first, frmGetXIMU::Price);
            QTest::keyClicks(QApplication::focusWidget(), "abc");
            keyToFocus(w, Qt::Key_Return);
            refusedKeptOpen = w->isVisible() && w->TxtInputJG->isVisible();
            keyToFocus(w, Qt::Key_Escape);
            priceAfterEscape =
                first->text(frmGetXIMU::Price) == price ? QStringLiteral("kept") : first->text(2);
            QTreeWidgetItem *second = w->ListView1->topLevelItem(1);
            const QRect r = w->ListView1->visualItemRect(second);
            doubleClick(w->ListView1->viewport(), QPoint(10, r.center().y()));
            if (w->isVisible()) w->commandT->click();
        });
        w->showModal();
        QVERIFY(active);
        QVERIFY(listHadFocus);
        QVERIFY(openAfterReturn);
        QVERIFY(editorClosed);
        QVERIFY(refusedKeptOpen);
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("必须是数值,请重新输入"));
        QCOMPARE(priceAfterEscape, QStringLiteral("kept"));
        QVERIFY(w->CheckOK->isChecked());
        QCOMPARE(w->pickedRows().size(), 1);
        QCOMPARE(w->pickedRows().first(), w->ListView1->topLevelItem(0));
        QCOMPARE(w->ListView1->topLevelItem(0)->text(frmGetXIMU::Quantity), QStringLiteral("3"));
    }

    // Return on the list accepts as OK does.
    void supplierPickerReturnOnTheList() {
        frmGetXIMU *w = frmGetXIMU::open(EmulatorFixture::DemoId);
        QVERIFY(w);
        bool active = false, keysArrived = false;
        ModalAnswer::when("frmGetXIMU", [&](QWidget *) {
            active = becomesActive(w);
            keysArrived = QApplication::focusWidget() == w->ListView1 &&
                          keyToFocus(w, Qt::Key_Down) && keyToFocus(w, Qt::Key_Return);
            if (w->isVisible()) w->commandT->click();
        });
        w->showModal();
        QVERIFY(active);
        QVERIFY(keysArrived);
        QVERIFY(w->CheckOK->isChecked());
    }

    // Return in a box of a search tab searches, as "查找" does.
    void searchBoxesSearchOnReturn_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("condition");
        QTest::newRow("goods name") << 1 << 0 << "红楼"
                                    << "noth=true and ximu like '%红楼%'";
        QTest::newRow("goods attributes") << 1 << 2 << "作者"
                                          << "noth=true and shxi like '%作者%'";
        QTest::newRow("firm address") << 2 << 1 << "路"
                                      << "dizh like '%路%'";
        QTest::newRow("brand name") << 3 << 0 << "蓝"
                                    << "ximu like '%蓝%'";
    }
    void searchBoxesSearchOnReturn() {
        QFETCH(int, tab);
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QString, condition);
        auto *w = qobject_cast<FrmSelect *>(Forms::load("FrmSelect"));
        QVERIFY(w);
        QWidget *window = w->window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        w->SSTab1->setCurrentIndex(tab);
        const QList<QLineEdit *> boxes[] = {w->TxtField1, w->TxtField2, w->TxtField3};
        QLineEdit *edit = boxes[tab - 1].at(box);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        portal_->clearRequests();
        edit->insert(text); // typed (an input method would type the Chinese)
        QVERIFY(keyToFocus(window, Qt::Key_Return));
        QStringList sentConditions;
        for (const auto &r : portal_->requests())
            sentConditions << r.value(u"STOTHER").value_or(QString());
        QVERIFY2(sentConditions.contains(condition), qPrintable(sentConditions.join(" | ")));
        QTreeWidget *lists[] = {w->ListView1, w->ListView2, w->ListView3};
        QVERIFY(lists[tab - 1]->topLevelItemCount() > 0);
    }
};

QTEST_MAIN(TestWmPickerKeys)
#include "tst_wm_pickerkeys.moc"
