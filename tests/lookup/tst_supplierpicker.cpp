// The supplier goods picker against the portal emulator: its two requests in
// every fetch mode, paging, the marks from the caller's tag, the in-place
// editors with their checks, find, OK, cancel and the toolbar's exit.
#include "base/config.h"
#include "base/gbk.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "emulatorfixture.h"
#include "httptestserver.h"
#include "lookup/frmgetximu.h"
#include "modalanswer.h"
#include "modalboxes.h"
#include "onlineclient.h"
#include "pickertest.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/tray.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "ui/keyedlist.h"
#include "ui/pagedlist.h"
#include "ui/tag.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>

#include <memory>

namespace {
using PickerTest::keys;
using PickerTest::sent;
// The page request path; the count request goes to CountPage in the same folder.
const QString Page = QStringLiteral("_vti_product/_vti_detail_onepage.asp");
const QString CountPage = QStringLiteral("_vti_product/_vti_detail_page.asp");
// The exact texts the picker logs through MsgBox, compared as whole strings.
const QString NumberMessage = QStringLiteral("必须是数值,请重新输入");
const QString DiscountMessage = QStringLiteral("必须是数值，并且在0到1之间，请重新输入");
const QString RangeMessage =
    QStringLiteral("数值超出范围：数量、单价、金额及其合计必须在 -99999999999 到 "
                   "99999999999 之间，请重新输入");
// Supplier id of the goods inserted in initTestCase.
constexpr int TestFirm = 77;

// Rows are keyed "<goods id> ID"; returns whatever KeyedList::find gives for that key.
QTreeWidgetItem *rowOf(frmGetXIMU *w, int goods) {
    return KeyedList::find(w->ListView1, QString::number(goods) + " ID");
}
// A press and release on a cell, as the user does it.
void clickCell(frmGetXIMU *w, QTreeWidgetItem *row, int column) {
    // Scrolls first so the row's rectangle is valid, then clicks 5 pixels inside the column's left
    // edge at the row's vertical centre.
    QTreeWidget *l = w->ListView1;
    l->scrollToItem(row);
    const QRect r = l->visualItemRect(row);
    const int x = l->header()->sectionViewportPosition(column) + 5;
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, QPoint(x, r.center().y()));
}
// Keys of the rows checked in column 0, in list order.
QStringList marked(frmGetXIMU *w) {
    QStringList out;
    for (int i = 0; i < w->ListView1->topLevelItemCount(); ++i)
        if (w->ListView1->topLevelItem(i)->checkState(0) == Qt::Checked)
            out << KeyedList::key(w->ListView1->topLevelItem(i));
    return out;
}
} // namespace

// Drives frmGetXIMU the way its caller does; each test starts with pages of 12 rows, an empty
// MsgBox log and an empty request log.
class TestSupplierPicker : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;

    // The caller's side: open for the supplier, tag, TrayWaiting, the modal
    // show; the picker afterwards, or nullptr when it was unloaded.
    frmGetXIMU *pick(qint32 supplier, const QString &tag, std::function<void(frmGetXIMU *)> act) {
        // A failed open returns nullptr before any tag or modal is set up.
        frmGetXIMU *w = frmGetXIMU::open(supplier);
        if (!w) return nullptr;
        Tag::set(w, tag);
        // Called between the tag and the modal show, as the caller's side named above runs it.
        TrayWaiting();
        bool done = false;
        // done is set once the answer ran; a modal left unanswered only warns, so the test still
        // reaches its checks.
        ModalAnswer::when(
            "frmGetXIMU", [act](QWidget *modal) { act(static_cast<frmGetXIMU *>(modal)); }, &done);
        w->showModal();
        if (!done) qWarning("the picker was never answered");
        // Looked up again after the modal, so a picker unloaded during it yields nullptr (see
        // exitUnloadsAsNotAccepted).
        return Forms::get<frmGetXIMU>("frmGetXIMU");
    }

private slots:
    // The goods ids contain each other's digits so that marks taken from the tag must match whole
    // ids; 9052 has noth 0 and must never be listed.
    void initTestCase() {
        TestEnv::init();
        portal_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
        // A supplier whose goods ids contain each other's digits, one of them
        // unpublished.
        const QList<QPair<int, QString>> goods = {
            {905, "甲书"}, {1905, "乙书"}, {9050, "丙书"}, {9051, "甲书续"}, {9052, "未发布"}};
        for (const auto &g : goods)
            portal_->exec("INSERT INTO ximu (id, qiye_id, qiye, ximu, lebi, jigex, zhko, gesh, "
                          "ximu_bh, ximu_no, noth) VALUES (?, ?, '测试', ?, '类', 9.5, '说明', 6, "
                          "'BH', 'NO', ?)",
                          {g.first, TestFirm, g.second, g.first == 9052 ? 0 : 1});
    }
    void init() {
        TestEnv::resetState();
        OnlineClient::connect(*portal_);
        Config::PageSize = 12;
        MsgBox::clearLog();
        portal_->clearRequests();
    }
    void cleanup() {
        ModalAnswer::cancelAll();
        TestEnv::unloadForms();
    }

    // Opening loads and fetches but does not show. The count request goes out first, then page 1
    // in the shown field order. A first tip of 33% means 1 of 3 pages; two more clicks reach 100%
    // with every published row listed; a fourth click hides the button and sends nothing.
    void requestsRowsAndPaging() {
        frmGetXIMU *w = frmGetXIMU::open(EmulatorFixture::DemoId);
        QVERIFY(w);
        QVERIFY(!w->isVisible()); // the load fetches and does not show
        QCOMPARE(w->windowTitle(), QStringLiteral("选择商品"));
        const auto requests = portal_->requests();
        QCOMPARE(requests.size(), 2);
        // The condition joins published goods and the supplier id, lower case, unlike the paged
        // pickers' upper-case conditions.
        const QString condition = QStringLiteral("noth=true and qiye_id=1");
        QCOMPARE(requests.at(0).page, CountPage);
        QCOMPARE(sent(requests.at(0)),
                 (QStringList{"STABLE", "XIMU", "STOTHER", condition, "STPAGESIZE", "12"}));
        QCOMPARE(requests.at(1).page, Page);
        QCOMPARE(sent(requests.at(1)),
                 (QStringList{"STABLE", "XIMU", "STRDATA",
                              "id,ximu,lebi,jigex,zhko,gesh,ximu_bh,ximu_no,", "STOTHER", condition,
                              "STPAGE", "1", "STPAGESIZE", "12", "STORDER", "NOTH,ID"}));
        QStringList captions;
        for (int c = 0; c < w->ListView1->columnCount(); ++c)
            captions << w->ListView1->headerItem()->text(c);
        QCOMPARE(captions, (QStringList{"书名", "类别", "数量", "价格", "折扣", "折扣说明", "个数",
                                        "编号", "书号"}));
        // Pieces is a column of the row but hidden from view.
        QVERIFY(w->ListView1->isColumnHidden(frmGetXIMU::Pieces));
        // Row cells: name, category, quantity 0, price, discount 1, note,
        // pieces, code, number.
        const auto store = portal_->rows("SELECT id, ximu, lebi, jigex, zhko, gesh, ximu_bh, "
                                         "ximu_no FROM ximu WHERE qiye_id = 1 "
                                         "AND noth = 1 ORDER BY id");
        QCOMPARE(w->ListView1->topLevelItemCount(), 12);
        QTreeWidgetItem *first = w->ListView1->topLevelItem(0);
        QCOMPARE(KeyedList::key(first), store.at(0).at(0).toString() + " ID");
        QCOMPARE(first->text(0), store.at(0).at(1).toString());
        QCOMPARE(first->text(1), store.at(0).at(2).toString());
        // Quantity starts at "0" and discount at "1", whatever the store holds.
        QCOMPARE(first->text(2), QStringLiteral("0"));
        QCOMPARE(first->text(3).toDouble(), store.at(0).at(3).toDouble());
        QCOMPARE(first->text(4), QStringLiteral("1"));
        QCOMPARE(first->text(5), store.at(0).at(4).toString());
        QCOMPARE(first->text(6), store.at(0).at(5).toString());
        QCOMPARE(first->text(7), store.at(0).at(6).toString());
        QCOMPARE(first->text(8), store.at(0).at(7).toString());

        QToolButton *more = w->pages->button();
        QCOMPARE(more->objectName(), QStringLiteral("Command2"));
        QCOMPARE(more->toolTip(), QStringLiteral("33%"));
        QStringList tips;
        for (int i = 0; i < 2; ++i) {
            more->click();
            tips << more->toolTip();
        }
        QCOMPARE(tips, (QStringList{"66%", "100%"}));
        QCOMPARE(w->ListView1->topLevelItemCount(), int(store.size()));
        portal_->clearRequests();
        more->click();
        QVERIFY(more->isHidden());
        QVERIFY(portal_->requests().isEmpty());
        // Loading it again while it is loaded fetches nothing.
        QCOMPARE(frmGetXIMU::open(EmulatorFixture::DemoId), w);
        QVERIFY(portal_->requests().isEmpty());
    }

    // Re-opening for supplier 2 keeps the loaded rows, but the next page request already carries
    // the new supplier.
    void laterPagesAskForTheSupplierOfTheirTime() {
        frmGetXIMU *w = frmGetXIMU::open(EmulatorFixture::DemoId);
        // The caller opens it again for another supplier while it is loaded.
        QCOMPARE(frmGetXIMU::open(2), w);
        w->pages->button()->click();
        QCOMPARE(portal_->requestsTo(Page).last().value(u"STOTHER").value_or(QString()),
                 QStringLiteral("noth=true and qiye_id=2"));
    }

    // The tag is a comma-framed list of ids: ",905," marks 905 only, not 1905 or 9050 that contain
    // its digits.
    void marksFromTheTag() {
        QStringList first;
        frmGetXIMU *w = pick(TestFirm, ",905,", [&](frmGetXIMU *p) {
            first = marked(p);
            p->commandT->click();
        });
        QVERIFY(w);
        QCOMPARE(first, QStringList{"905 ID"});
        QVERIFY(keys(w->ListView1).contains("1905 ID"));
        QVERIFY(keys(w->ListView1).contains("9050 ID"));
        QVERIFY(!keys(w->ListView1).contains("9052 ID")); // not published
        // A later show adds marks and takes none away.
        QStringList second;
        // Id 12 is not listed, so it marks nothing; 1905 is added to the mark kept from before.
        pick(TestFirm, ",12,1905,", [&](frmGetXIMU *p) {
            second = marked(p);
            p->commandT->click();
        });
        QCOMPARE(second, (QStringList{"905 ID", "1905 ID"}));
        QStringList none;
        // An empty tag removes no marks.
        pick(TestFirm, QString(), [&](frmGetXIMU *p) {
            none = marked(p);
            p->commandT->click();
        });
        QCOMPARE(none, second);
    }

    // The cells are written back and checked alike whether the picker has
    // the focus or another window took it (as a busy desktop may leave it
    // without): an editor ends on the press that leaves it, not on focus
    // changes that may never come.
    void editorsChecksAndOk_data() {
        QTest::addColumn<bool>("active");
        QTest::newRow("picker active") << true;
        QTest::newRow("another window active") << false;
    }
    // Traced: a gets 2 and c gets 5, each written back by the click on the next cell. b's price
    // "abc" makes OK refuse with the number message. " 12.5 " is written untrimmed, b's quantity
    // becomes 1.5, and c's goes back to 0. a's discount 1.5 and -0.2 are each refused; 0.8 is
    // accepted by the final OK. The marks end on the two rows whose quantity is not zero.
    void editorsChecksAndOk() {
        QFETCH(bool, active);
        QStringList messages;
        bool refusedOkKeptItOpen = false;
        bool focusAsArranged = false;
        QString quantityEditorText;
        // A plain window on the stack, alive for the whole modal, used to take activation away
        // from the picker.
        QWidget other;
        other.setObjectName("otherWindow");
        frmGetXIMU *w = pick(TestFirm, QString(), [&](frmGetXIMU *p) {
            if (active) {
                focusAsArranged = QTest::qWaitForWindowActive(p);
            } else {
                other.show();
                other.activateWindow();
                focusAsArranged = QTest::qWaitForWindowActive(&other) && !p->isActiveWindow();
            }
            QTreeWidgetItem *a = rowOf(p, 905);
            QTreeWidgetItem *b = rowOf(p, 1905);
            QTreeWidgetItem *c = rowOf(p, 9050);
            clickCell(p, a, frmGetXIMU::Quantity);
            QVERIFY(p->TxtInputSL->isVisible());
            quantityEditorText = p->TxtInputSL->text();
            p->TxtInputSL->setText("2");
            clickCell(p, c, frmGetXIMU::Quantity); // a's quantity is written back
            p->TxtInputSL->setText("5");
            clickCell(p, b, frmGetXIMU::Price);
            QVERIFY(p->TxtInputJG->isVisible());
            p->TxtInputJG->setText("abc");
            // OK while the price editor holds no number: refused, still open.
            p->commandC->click();
            // A refused OK leaves the picker visible and CheckOK unchecked.
            refusedOkKeptItOpen = p->isVisible() && !p->CheckOK->isChecked();
            p->TxtInputJG->setText(" 12.5 ");
            clickCell(p, b, frmGetXIMU::Quantity);
            p->TxtInputSL->setText("1.5");
            clickCell(p, c, frmGetXIMU::Quantity);
            p->TxtInputSL->setText("0"); // back to 0: the mark goes
            clickCell(p, a, frmGetXIMU::Discount);
            p->TxtInputZK->setText("1.5");
            p->commandC->click();
            p->TxtInputZK->setText("-0.2"); // below 0: refused as well
            p->commandC->click();
            p->TxtInputZK->setText("0.8");
            // Messages are collected before the final OK, which must add none.
            for (const auto &m : MsgBox::log())
                messages << m.text;
            p->commandC->click();
        });
        QVERIFY(w);
        QVERIFY(focusAsArranged);
        // The quantity editor opens holding the cell's text, the loaded "0".
        QCOMPARE(quantityEditorText, QStringLiteral("0"));
        QVERIFY(refusedOkKeptItOpen);
        QCOMPARE(messages, (QStringList{NumberMessage, DiscountMessage, DiscountMessage}));
        QVERIFY(w->CheckOK->isChecked());
        QCOMPARE(rowOf(w, 905)->text(frmGetXIMU::Quantity), QStringLiteral("2"));
        QCOMPARE(rowOf(w, 905)->text(frmGetXIMU::Discount), QStringLiteral("0.8"));
        QCOMPARE(rowOf(w, 1905)->text(frmGetXIMU::Price), QStringLiteral(" 12.5 "));
        QCOMPARE(marked(w), (QStringList{"905 ID", "1905 ID"}));
        QStringList picked;
        for (QTreeWidgetItem *row : w->pickedRows())
            picked << KeyedList::key(row);
        QCOMPARE(picked, (QStringList{"905 ID", "1905 ID"}));
    }

    // Accepted: optional sign, digits with at most one point (leading or trailing allowed), blanks
    // around. Refused: empty, blanks only, comma, exponent, letters, a lone sign, a second point.
    void numbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::newRow("whole") << "3" << true;
        QTest::newRow("blanks around") << " 3 " << true;
        QTest::newRow("signed decimal") << "-0.25" << true;
        QTest::newRow("plus, trailing point") << "+2." << true;
        QTest::newRow("leading point") << ".5" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks only") << "  " << false;
        QTest::newRow("comma") << "1,5" << false;
        QTest::newRow("exponent") << "1e3" << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("sign alone") << "-" << false;
        QTest::newRow("two points") << "1.2.3" << false;
    }
    void numbers() {
        QFETCH(QString, text);
        QFETCH(bool, number);
        // The same in a locale that writes a decimal comma.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(frmGetXIMU::isNumber(text), number);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(frmGetXIMU::isNumber(text), number);
        // The value must match the C parse of the trimmed text.
        if (number) QCOMPARE(frmGetXIMU::numberValue(text), text.trimmed().toDouble());
    }

    // A discount is accepted from 0 to 1 inclusive; "-0" counts as 0.
    void discountChecks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("1.5 refused") << "1.5" << false;
        QTest::newRow("1 accepted") << "1" << true;
        QTest::newRow("0 accepted") << "0" << true;
        QTest::newRow("fraction accepted") << "0.85" << true;
        QTest::newRow("just below 0 refused") << "-0.2" << false;
        QTest::newRow("negative whole refused") << "-3" << false;
        QTest::newRow("minus zero accepted") << "-0" << true;
        QTest::newRow("not a number") << "x" << false;
    }
    void discountChecks() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        bool ok = false;
        frmGetXIMU *w = pick(TestFirm, QString(), [&](frmGetXIMU *p) {
            clickCell(p, rowOf(p, 905), frmGetXIMU::Discount);
            p->TxtInputZK->setText(text);
            p->commandC->click();
            ok = p->CheckOK->isChecked();
            // A refused value leaves the picker open, so it is cancelled here to end the modal.
            if (!ok) p->commandT->click();
        });
        QVERIFY(w);
        QCOMPARE(ok, accepted);
        QCOMPARE(MsgBox::log().isEmpty(), accepted);
        if (!accepted) QCOMPARE(MsgBox::log().first().text, DiscountMessage);
        // A refused value never reaches the cell.
        QCOMPARE(rowOf(w, 905)->text(frmGetXIMU::Discount), accepted ? text : QStringLiteral("1"));
    }

    // Quantity and price are refused, with the order window's range message,
    // when the row they leave cannot be totalled exactly by the order; a
    // quantity beyond 32 bits within the range is taken (the price is 9.5).
    void rangeChecks_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: accepted
        // 2147483648 is one past the largest 32-bit int, yet times 9.5 it is within range, so it
        // is taken.
        QTest::newRow("quantity beyond 32 bits")
            << int(frmGetXIMU::Quantity) << "2147483648" << QString();
        // 99999999999 times 9.5 passes the range's upper end.
        QTest::newRow("amount beyond the range")
            << int(frmGetXIMU::Quantity) << "99999999999" << RangeMessage;
        // -10526315789 times 9.5 is -99999999995.5, just inside the range's lower end.
        QTest::newRow("amount at the range's end")
            << int(frmGetXIMU::Quantity) << "-10526315789" << QString();
        // The price alone already passes the range's upper end.
        QTest::newRow("price beyond the range")
            << int(frmGetXIMU::Price) << "100000000000" << RangeMessage;
    }
    void rangeChecks() {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, message);
        bool accepted = false;
        bool editorOpen = false;
        frmGetXIMU *w = pick(TestFirm, QString(), [&](frmGetXIMU *p) {
            clickCell(p, rowOf(p, 905), column);
            // Only the quantity and price editors are range checked here.
            QLineEdit *editor = column == frmGetXIMU::Quantity ? p->TxtInputSL : p->TxtInputJG;
            editor->setText(text);
            p->commandC->click();
            accepted = p->CheckOK->isChecked();
            editorOpen = editor->isVisible();
            if (!accepted) p->commandT->click();
        });
        QVERIFY(w);
        QCOMPARE(accepted, message.isEmpty());
        // A refused value keeps its editor visible, so the user can correct it.
        QCOMPARE(editorOpen, !accepted);
        QStringList shown;
        for (const auto &m : MsgBox::log())
            shown << m.text;
        QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList{message});
        // A refused value never reaches the cell, which keeps what was loaded.
        const QString loaded = column == frmGetXIMU::Quantity ? "0" : "9.5";
        QCOMPARE(rowOf(w, 905)->text(column), accepted ? text : loaded);
    }

    // Cancel keeps the typed quantity in the loaded picker; a later OK with no new edit returns
    // it.
    void cancelKeepsTheEditsForALaterOk() {
        frmGetXIMU *w = pick(TestFirm, QString(), [](frmGetXIMU *p) {
            clickCell(p, rowOf(p, 9051), frmGetXIMU::Quantity);
            p->TxtInputSL->setText("4");
            p->commandT->click();
        });
        QVERIFY(w);
        QVERIFY(!w->CheckOK->isChecked());
        // After a cancel acceptedGoods gives nothing.
        QVERIFY(!w->acceptedGoods()); // cancelled: nothing for the caller
        w = pick(TestFirm, QString(), [](frmGetXIMU *p) { p->commandC->click(); });
        QVERIFY(w->CheckOK->isChecked());
        QCOMPARE(w->pickedRows().size(), 1);
        QCOMPARE(KeyedList::key(w->pickedRows().first()), QStringLiteral("9051 ID"));
        QCOMPARE(w->pickedRows().first()->text(frmGetXIMU::Quantity), QStringLiteral("4"));
        // The typed call hands every listed row, in list order, with its cells.
        const auto accepted = w->acceptedGoods();
        QVERIFY(accepted);
        QCOMPARE(accepted->size(), w->ListView1->topLevelItemCount());
        for (int i = 0; i < accepted->size(); ++i) {
            const frmGetXIMU::PickedGoods &g = accepted->at(i);
            const QTreeWidgetItem *row = w->ListView1->topLevelItem(i);
            QCOMPARE(g.key, KeyedList::key(row));
            const QStringList cells{g.name,         g.category, g.quantity, g.price, g.discount,
                                    g.discountNote, g.pieces,   g.code,     g.number};
            for (int c = 0; c < cells.size(); ++c)
                QCOMPARE(cells.at(c), row->text(c));
        }
        const auto edited = std::find_if(accepted->begin(), accepted->end(),
                                         [](const auto &g) { return g.key == "9051 ID"; });
        QVERIFY(edited != accepted->end());
        QCOMPARE(edited->quantity, QStringLiteral("4"));
        QCOMPARE(edited->name, QStringLiteral("甲书续"));
        QCOMPARE(edited->pieces, QStringLiteral("6"));
    }

    // The first toolbar action is the exit: it unloads the form even with CheckOK set, so pick()
    // returns nullptr.
    void exitUnloadsAsNotAccepted() {
        bool checkedBefore = true;
        frmGetXIMU *w = pick(TestFirm, QString(), [&](frmGetXIMU *p) {
            p->CheckOK->setChecked(true);
            checkedBefore = p->CheckOK->isChecked();
            p->Toolbar1->actions().first()->trigger();
        });
        QVERIFY(checkedBefore);
        QVERIFY(!w);
        QVERIFY(!Forms::isLoaded("frmGetXIMU"));
    }

    // Offline, load-more and the toolbar's exit read nothing, keep the
    // picker as it is and say why.
    void offlineClicksSaySo() {
        frmGetXIMU *w = frmGetXIMU::open(EmulatorFixture::DemoId);
        QVERIFY(w);
        QVERIFY(!w->pages->button()->isHidden());
        const int rows = w->ListView1->topLevelItemCount();
        // Changes the web root and goes offline, so the two clicks cannot reach the emulator.
        Config::WebRoot = "HTTP://192.0.2.1/";
        OnlineClient::goOffline();
        portal_->clearRequests();
        ModalBoxes boxes;
        w->pages->button()->click();
        w->Toolbar1->actions().first()->trigger();
        QVERIFY(Forms::isLoaded("frmGetXIMU"));
        QCOMPARE(w->ListView1->topLevelItemCount(), rows);
        QCOMPARE(w->pages->pageNo(), qint64(1));
        // One failure box per click, the load-more and the exit; the form stays loaded on page 1
        // with its rows.
        QCOMPARE(boxes.seen(), QStringList(2, QStringLiteral("网络连接失败！！！")));
        QVERIFY(portal_->requests().isEmpty());
    }

    // The find trims its text, wraps past the end and is a no-op on an empty box; no match keeps
    // the row found last and logs one message. Rows are in id order: 905, 1905, 9050, 9051.
    void findWrapsAndFallsBack() {
        QStringList found;
        QList<int> messages;
        pick(TestFirm, QString(), [&](frmGetXIMU *p) {
            auto find = [&](const QString &text) {
                p->Text1->setText(text);
                p->Command1->click();
                QTreeWidgetItem *current = p->ListView1->currentItem();
                found << (current ? current->text(0) : QString());
                messages << int(MsgBox::log().size());
            };
            find("甲");    // after the first row: 甲书续
            find("甲");    // past the end, from the top: 甲书
            find("  甲 "); // trimmed: 甲书续 again
            find("无");    // nowhere: the row found last stays
            find("");      // empty box: nothing happens
            p->commandT->click();
        });
        QCOMPARE(found, (QStringList{"甲书续", "甲书", "甲书续", "甲书续", "甲书续"}));
        QCOMPARE(messages, (QList<int>{0, 0, 0, 1, 1}));
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("没有匹配的条目"));
    }

    // With no earlier find, a find that matches nothing leaves the current row on the last loaded
    // row, 9051.
    void findBeforeAnyFindSelectsTheRowLoadedLast() {
        QString selected;
        pick(TestFirm, QString(), [&](frmGetXIMU *p) {
            p->Text1->setText("无");
            p->Command1->click();
            selected = KeyedList::key(p->ListView1->currentItem());
            p->commandT->click();
        });
        QCOMPARE(selected, QStringLiteral("9051 ID"));
    }

    // The picker reads its answers as they come: a "<br>" in a cell is a tag
    // like any other, not a line break; a count that is no number is 0.
    void answersUsedAsReceived() {
        // The one page row has a tag inside its name cell; the count page answers with text that
        // is no number.
        HttpTestServer server([](const HttpTestRequest &r) {
            HttpTestResponse a;
            if (r.path().endsWith("_vti_detail_onepage.asp"))
                a.body = Gbk::encode("start_pos<table><tr><td>7</td><td>上<br>下</td><td>类</td>"
                                     "<td>1</td><td>z</td><td>2</td><td>b</td><td>n</td></tr>"
                                     "</table>");
            else
                a.body = Gbk::encode("start_pos<table><tr><td>lots</td></tr></table>");
            return a;
        });
        Config::WebRoot = server.baseUrl();
        frmGetXIMU *w = frmGetXIMU::open(EmulatorFixture::DemoId);
        QVERIFY(w);
        QCOMPARE(w->ListView1->topLevelItemCount(), 1);
        // The tag is removed with no line break in its place, leaving the two characters joined.
        QCOMPARE(w->ListView1->topLevelItem(0)->text(frmGetXIMU::Name), QStringLiteral("上下"));
        // A count read as 0 means no further pages, so the button is hidden at once.
        QCOMPARE(w->pages->pageCount(), qint64(0));
        QVERIFY(w->pages->button()->isHidden());
    }

    // FetchMode picks the route: 2 asks the page directly once, 1 goes through the review relay
    // with 2 requests, 0 through the close relay with 6 requests, and 3 fetches nothing.
    void fetchModes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("requests");
        QTest::newRow("direct") << 2 << "_vti_product/_vti_detail_onepage.asp" << 1;
        QTest::newRow("review relay") << 1 << "_vti_comm/review.asp" << 2;
        QTest::newRow("close relay, read twice") << 0 << "_vti_comm/close.asp" << 6;
        QTest::newRow("no mode") << 3 << "" << 0;
    }
    void fetchModes() {
        QFETCH(int, mode);
        QFETCH(QString, page);
        QFETCH(int, requests);
        // Set on the session before open, since the load fetches at once.
        testSession().FetchMode = mode;
        frmGetXIMU *w = frmGetXIMU::open(TestFirm);
        QVERIFY(w);
        if (page.isEmpty()) {
            QVERIFY(portal_->requests().isEmpty());
            QCOMPARE(w->ListView1->topLevelItemCount(), 0);
            return;
        }
        QCOMPARE(portal_->requestsTo(page).size(), requests);
        // In close relay mode the first request is a POST and the next two are GETs.
        if (mode == 0) {
            const auto close = portal_->requestsTo(page);
            QCOMPARE(close.at(0).method, QStringLiteral("POST"));
            QCOMPARE(close.at(1).method, QStringLiteral("GET"));
            QCOMPARE(close.at(2).method, QStringLiteral("GET"));
        }
        // Every route lists the same four published goods of TestFirm in id order.
        QCOMPARE(keys(w->ListView1), (QStringList{"905 ID", "1905 ID", "9050 ID", "9051 ID"}));
    }
};

QTEST_MAIN(TestSupplierPicker)
#include "tst_supplierpicker.moc"
