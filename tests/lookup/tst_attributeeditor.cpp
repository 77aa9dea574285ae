// The attribute value editor against the portal emulator: its request, the
// value string in and out, editing in place, the caller's attribute set.
#include "base/session.h"
#include "base/settingsstore.h"
#include "emulatorfixture.h"
#include "modalanswer.h"
#include "onlineclient.h"
#include "pickertest.h"
#include "platform/forms.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "ui/tag.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace PickerTest;

namespace {
// Every read of attribute names goes to this page, so the number of requests to it shows how often
// the editor asked the portal.
const QString FieldPage = QStringLiteral("_vti_login/_vti_detail_field_s.asp");

// Queues the action for when frmGetSHXI is shown modally, then opens it on the caller's box. The
// result is true only when the user accepts (commandC). kind selects the attribute set: 0 and 2
// send xuze=0 and xuze=2.
bool edit(TestCaller *caller, int kind, std::function<void(QWidget *)> act) {
    ModalAnswer::when("frmGetSHXI", std::move(act));
    return PickerCall::editValues(caller->txtTarget, kind, &caller->flags);
}
// Column 1 holds each row's value; column 0 holds the name.
QStringList values(QWidget *w) {
    QStringList out;
    QTreeWidget *l = list(w);
    for (int i = 0; i < l->topLevelItemCount(); ++i)
        out << l->topLevelItem(i)->text(1);
    return out;
}
// A press and release on row's value cell (or its name cell).
void clickCell(QWidget *w, int row, int column, Qt::MouseButton button = Qt::LeftButton) {
    QTreeWidget *l = list(w);
    const QRect r = l->visualItemRect(l->topLevelItem(row));
    const int x = l->header()->sectionViewportPosition(column) + 10;
    QTest::mouseClick(l->viewport(), button, {}, QPoint(x, r.center().y()));
}
// The line edit the editor shows over a value cell.
QLineEdit *editor(QWidget *w) {
    return w->findChild<QLineEdit *>("txtSelect");
}
} // namespace

class TestAttributeEditor : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;

private slots:
    void initTestCase() {
        TestEnv::init();
        // The portal is started once for the case, and rows 100 to 102 give trade 8 three names in
        // set 0; the middle name's surrounding blanks are expected to be trimmed when shown.
        portal_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
        // Three names for trade 8, attribute set 0 (one with blanks around it).
        int id = 100;
        for (const char *name : {"颜色", "  尺寸 ", "产地"})
            portal_->exec("INSERT INTO shxi (id, shxi, haye_id, xuze) VALUES (?, ?, 8, 0)",
                          {id++, QString::fromUtf8(name)});
    }
    // Trade 8 goes into every request's condition, and clearing the requests lets each test count
    // only its own.
    void init() {
        TestEnv::resetState();
        OnlineClient::connect(*portal_);
        testSession().OwnTradeId = 8;
        portal_->clearRequests();
    }
    void cleanup() {
        // Drops any queued action a test did not use, so it cannot answer a later dialog.
        ModalAnswer::cancelAll();
        TestEnv::unloadForms();
    }

    // The string is read as pieces that each end with a comma, one per name (three here). For
    // example, "a,b,c" yields "a", "b" and an empty third slot, because "c" has no comma, and
    // comes back as "a,b,,". Extra pieces are dropped, blanks are kept when shown but trimmed on
    // output, and the output always has one comma per name.
    void valueStringInAndOut_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("out");
        QTest::newRow("empty") << "" << QStringList{"", "", ""} << ",,,";
        QTest::newRow("fewer pieces") << "红," << QStringList{"红", "", ""} << "红,,,";
        QTest::newRow("more pieces") << "a,b,c,d,e," << QStringList{"a", "b", "c"} << "a,b,c,";
        QTest::newRow("last without comma") << "a,b,c" << QStringList{"a", "b", ""} << "a,b,,";
        QTest::newRow("semicolons stay") << "x;y,,z," << QStringList{"x;y", "", "z"} << "x;y,,z,";
        QTest::newRow("blanks around") << " a,b,c, " << QStringList{" a", "b", "c"} << "a,b,c,";
    }
    void valueStringInAndOut() {
        QFETCH(QString, in);
        QFETCH(QStringList, shown);
        QFETCH(QString, out);
        TestCaller *caller = TestCaller::open();
        caller->txtTarget->setText(in);
        QStringList seen, names;
        QString title;
        QVERIFY(edit(caller, 0, [&](QWidget *w) {
            seen = values(w);
            names = texts(list(w));
            title = w->windowTitle();
            click(w, "commandC");
        }));
        QCOMPARE(title, QStringLiteral("其它属性"));
        QCOMPARE(names, (QStringList{"颜色", "尺寸", "产地"}));
        QCOMPARE(seen, shown);
        QCOMPARE(caller->txtTarget->text(), out);
        // Exactly one request per showing: table SHXI, fields id and shxi, and a condition built
        // from the member's trade and the call's set.
        const auto requests = portal_->requestsTo(FieldPage);
        QCOMPARE(requests.size(), 1);
        QStringList sent;
        for (const auto &p : requests.first().params)
            sent << p.first << p.second;
        QCOMPARE(sent, (QStringList{"STABLE", "SHXI", "STRDATA", "id,shxi,", "STOTHER",
                                    "HAYE_ID=8 and xuze=0"}));
    }

    // Presses on the name column or with the right button must not open the editor; a left press
    // on a value cell opens it.
    void editingInPlace() {
        TestCaller *caller = TestCaller::open();
        bool openedByName = true, openedByRight = true, opened = false;
        QVERIFY(edit(caller, 0, [&](QWidget *w) {
            clickCell(w, 1, 0); // over the name: no editor
            openedByName = editor(w)->isVisible();
            clickCell(w, 1, 1, Qt::RightButton); // right button: no editor
            openedByRight = editor(w)->isVisible();
            clickCell(w, 0, 1);
            opened = editor(w)->isVisible();
            QTest::keyClicks(editor(w), "a,b");
            // A press on another row writes the value back first.
            clickCell(w, 2, 1);
            editor(w)->insert("中");
            // Accept with the editor still open keeps what it holds.
            click(w, "commandC");
        }));
        QVERIFY(!openedByName);
        QVERIFY(!openedByRight);
        QVERIFY(opened);
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("a;b,,中,"));
        // Shown again, the semicolon stays.
        QStringList seen;
        // The stored semicolon is shown as it is and not turned back into a comma.
        QVERIFY(edit(caller, 0, [&](QWidget *w) {
            seen = values(w);
            click(w, "commandC");
        }));
        QCOMPARE(seen, (QStringList{"a;b", "", "中"}));
    }

    // commandT cancels: edit returns false, the box keeps its text, and the editor's tag is left
    // empty.
    void cancelLeavesTheField() {
        TestCaller *caller = TestCaller::open();
        caller->txtTarget->setText("1,2,3,");
        QVERIFY(!edit(caller, 0, [](QWidget *w) {
            clickCell(w, 0, 1);
            QTest::keyClicks(editor(w), "typed");
            click(w, "commandT");
        }));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("1,2,3,"));
        QCOMPARE(Tag::of(Forms::get("frmGetSHXI")), QString());
        // The next showing takes the caller's values, not the typed ones.
        QStringList seen;
        edit(caller, 0, [&](QWidget *w) {
            seen = values(w);
            click(w, "commandT");
        });
        // The second showing takes the caller's pieces, not the typed text, and the single request
        // shows that the names read earlier are reused after a cancel.
        QCOMPARE(seen, (QStringList{"1", "2", "3"}));
        QCOMPARE(portal_->requestsTo(FieldPage).size(), 1);
    }

    // Trade 99 has no names, so the editor does not accept even though commandC is queued, and the
    // box keeps its text.
    void noNamesIsCancel() {
        testSession().OwnTradeId = 99;
        TestCaller *caller = TestCaller::open();
        caller->txtTarget->setText("kept,");
        QVERIFY(!edit(caller, 0, [](QWidget *w) { click(w, "commandC"); }));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("kept,"));
    }

    // The caller's set, and the member's trade, decide the names.
    void namesFollowTheCallersSet() {
        testSession().OwnTradeId = 3;
        TestCaller *caller = TestCaller::open();
        QStringList goods, brands;
        caller->txtTarget->setText("1990,北京,");
        edit(caller, 0, [&](QWidget *w) {
            goods = texts(list(w));
            click(w, "commandT");
        });
        // The editor stays loaded; this call asks for brands.
        QVERIFY(edit(caller, 2, [&](QWidget *w) {
            brands = texts(list(w));
            click(w, "commandC");
        }));
        QCOMPARE(goods.size(), 5);
        QCOMPARE(brands, (QStringList{"创立年份", "总部所在地"}));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("1990,北京,"));
        testSession().OwnTradeId = 4;
        QStringList trade4;
        edit(caller, 2, [&](QWidget *w) {
            trade4 = texts(list(w));
            click(w, "commandT");
        });
        QCOMPARE(trade4, (QStringList{"创立年份", "代表作品"}));
        // Each change of set or trade brings a new request: set 0 then set 2 for trade 3, then set
        // 2 for trade 4, three in all.
        const auto requests = portal_->requestsTo(FieldPage);
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(1).value(u"STOTHER").value_or(QString()),
                 QStringLiteral("HAYE_ID=3 and xuze=2"));
        QCOMPARE(requests.at(2).value(u"STOTHER").value_or(QString()),
                 QStringLiteral("HAYE_ID=4 and xuze=2"));
    }

    // Closing the window counts as a cancel; the form stays loaded.
    void closeBoxIsCancel() {
        TestCaller *caller = TestCaller::open();
        caller->txtTarget->setText("a,b,c,");
        QVERIFY(!edit(caller, 0, [](QWidget *w) { w->close(); }));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("a,b,c,"));
        QVERIFY(Forms::isLoaded("frmGetSHXI"));
        // Read afresh, the editor lists the names of the call's set again.
        const auto requests = portal_->requestsTo(FieldPage);
        // The second request comes from reading the names again after the close, with the call's
        // set 0 and trade 8.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.last().value(u"STOTHER").value_or(QString()),
                 QStringLiteral("HAYE_ID=8 and xuze=0"));
        QCOMPARE(texts(list(Forms::get("frmGetSHXI"))), (QStringList{"颜色", "尺寸", "产地"}));
    }

    // Cancelling still leaves the editor flagged on the caller; unloading the caller runs
    // Form_Unload, whose unloadFlagged unloads the editor too.
    void unloadedWithItsCaller() {
        TestCaller *caller = TestCaller::open();
        edit(caller, 0, [](QWidget *w) { click(w, "commandT"); });
        QVERIFY(caller->flags.isSet("frmGetSHXI"));
        Forms::unload("TestCaller");
        QVERIFY(!Forms::isLoaded("frmGetSHXI"));
    }
};

QTEST_MAIN(TestAttributeEditor)
#include "tst_attributeeditor.moc"
