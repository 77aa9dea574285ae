// The paged brand and manufacturer pickers against the portal emulator:
// their requests, paging with the load-more button, the pick and the search.
#include "base/config.h"
#include "base/gbk.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "emulatorfixture.h"
#include "httptestserver.h"
#include "lookup/pagedpicker.h"
#include "modalanswer.h"
#include "onlineclient.h"
#include "pickertest.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "sessionwriter.h"
#include "testenv.h"
#include "ui/tag.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using namespace PickerTest;

namespace {
// Registers act as the answer to the picker's modal showing, then runs the pick into the caller's
// target box as an id box; the tests read a false result as "nothing reached the box" (cancel, or
// accept with no row pressed).
bool pick(TestCaller *caller, const QString &picker, std::function<void(QWidget *)> act) {
    ModalAnswer::when(picker, std::move(act));
    return PickerCall::pickInto(picker, caller->txtTarget, PickerCall::Accepts::IdBox,
                                &caller->flags);
}
// Command2 is the load-more button: the tests read its visibility and its tool tip as the paging
// state.
QToolButton *more(QWidget *picker) {
    return picker->findChild<QToolButton *>("Command2");
}
// Fills the search box Text1 and clicks Command1; each call is one search step from the current
// row.
void search(QWidget *picker, const QString &text) {
    picker->findChild<QLineEdit *>("Text1")->setText(text);
    click(picker, "Command1");
}
// Column 0 of the list's current row, or an empty string when no row is current.
QString selected(QWidget *picker) {
    QTreeWidgetItem *current = list(picker)->currentItem();
    return current ? current->text(0) : QString();
}
} // namespace

// Each test drives a real picker form against one emulator started for the whole run; answers
// given inside the modal are the only way to act on the shown picker.
class TestPagedPickers : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;

private slots:
    // The fixture is started once, so rows inserted here are visible to every test, while the
    // state reset in init() runs before each test.
    void initTestCase() {
        TestEnv::init();
        portal_ = std::make_unique<EmulatorFixture>();
        // Stops the whole test case with the fixture's own error text when the emulator did not
        // start.
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
        // Manufacturers of trade 7 for the search.
        int id = 100;
        // Ids 100 to 103 in this order, so the trade 7 list reads Alpha 1, beta, Alpha 2, gamma;
        // searchStepsAndWraps depends on that order.
        for (const char *name : {"Alpha 1", "beta", "Alpha 2", "gamma"})
            portal_->exec("INSERT INTO cyxx (id, qiye, haye_id) VALUES (?, ?, 7)",
                          {id++, QString::fromUtf8(name)});
    }
    // Every test starts on trade 4 with pages of 4 rows and an empty request log, so request
    // counts cover only the test's own traffic.
    void init() {
        TestEnv::resetState();
        OnlineClient::connect(*portal_);
        testSession().OwnTradeId = 4;
        Config::PageSize = 4;
        portal_->clearRequests();
    }
    void cleanup() {
        ModalAnswer::cancelAll();
        TestEnv::unloadForms();
    }

    // One row per picker: the portal folder and table it asks, the fields and condition it sends,
    // its caption and, for brands only, the expected first row; an empty firstRow skips that
    // check.
    void requestsInTheirOwnOrder_data() {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("firstRow");
        QTest::newRow("brands") << "frmGetMUMU"
                                << "_vti_product"
                                << "MUMU"
                                << "id,ximu,"
                                << "NOTH=TRUE"
                                << "选择品牌"
                                << "红星";
        QTest::newRow("manufacturers") << "frmGetCYXX"
                                       << "_vti_login"
                                       << "CYXX"
                                       << "id,qiye,"
                                       << "HAYE_ID=4"
                                       << "选择生产商" << QString();
    }
    // Accepting without a press must return false, so this also checks that an untouched list
    // delivers nothing.
    void requestsInTheirOwnOrder() {
        QFETCH(QString, picker);
        QFETCH(QString, folder);
        QFETCH(QString, table);
        QFETCH(QString, fields);
        QFETCH(QString, condition);
        QFETCH(QString, caption);
        QFETCH(QString, firstRow);
        TestCaller *caller = TestCaller::open();
        QStringList rows;
        QString title;
        bool visible = false;
        QString tip = "unset";
        // The state is captured inside the answer because the picker is only shown while the modal
        // runs.
        QVERIFY(!pick(caller, picker, [&](QWidget *w) {
            rows = texts(list(w));
            title = w->windowTitle();
            visible = more(w)->isVisible();
            tip = more(w)->toolTip();
            click(w, "commandC");
        }));
        QCOMPARE(title, caption);
        QCOMPARE(rows.size(), 4);
        if (!firstRow.isEmpty()) QCOMPARE(rows.first(), firstRow);
        // The load-more button is there from the start, without a tool tip.
        QVERIFY(visible);
        QCOMPARE(tip, QString());
        // Exactly one count request and one page request per showing; sent() is compared as an
        // ordered key, value list, so the order of the posted fields matters too.
        const auto counts = portal_->requestsTo(folder + "/_vti_detail_page.asp");
        QCOMPARE(counts.size(), 1);
        QCOMPARE(sent(counts.first()),
                 (QStringList{"STABLE", table, "STPAGESIZE", "4", "STOTHER", condition}));
        const auto pages = portal_->requestsTo(folder + "/_vti_detail_onepage.asp");
        QCOMPARE(pages.size(), 1);
        QCOMPARE(sent(pages.first()), (QStringList{"STABLE", table, "STRDATA", fields, "STPAGE",
                                                   "1", "STPAGESIZE", "4", "STOTHER", condition}));
        // The count comes first.
        QCOMPARE(portal_->requests().first().page, folder + "/_vti_detail_page.asp");
    }

    // Trade 4 has 10 manufacturers, so with pages of 4 there are 3 pages of 4, 4 and 2 rows: after
    // each click the list holds 8, 10 and 10 rows. The tip is the share of pages loaded, 2 of 3
    // shown as 66% and 3 of 3 as 100%. The third click finds every page loaded, hides the button
    // and sends nothing.
    void pagingAndToolTips() {
        TestCaller *caller = TestCaller::open();
        QStringList tips;
        QList<int> counts;
        QList<bool> shown;
        int requestsAfterLast = -1;
        QVERIFY(pick(caller, "frmGetCYXX", [&](QWidget *w) {
            QTreeWidget *l = list(w);
            // The press comes before any paging, so the later pages must not replace the pick.
            press(l, l->topLevelItem(1)); // picked before the next pages come
            for (int i = 0; i < 3; ++i) {
                const int before = portal_->requests().size();
                more(w)->click();
                tips << more(w)->toolTip();
                counts << l->topLevelItemCount();
                shown << more(w)->isVisible();
                if (i == 2) requestsAfterLast = portal_->requests().size() - before;
            }
            click(w, "commandC");
        }));
        QCOMPARE(tips, (QStringList{"66%", "100%", "100%"}));
        QCOMPARE(counts, (QList<int>{8, 10, 10}));
        QCOMPARE(shown, (QList<bool>{true, true, false}));
        QCOMPARE(requestsAfterLast, 0);
        // The pressed row of page 1, not a row of a later page.
        QCOMPARE(Tag::of(caller->txtTarget), QStringLiteral("27 ID"));
        const auto pages = portal_->requestsTo("_vti_login/_vti_detail_onepage.asp");
        QCOMPARE(pages.size(), 3);
        // The third page request asks page 3; the count request is not among these.
        QCOMPARE(pages.last().value(u"STPAGE").value_or(QString()), QStringLiteral("3"));

        // A later showing keeps every page and the hidden button; no request.
        portal_->clearRequests();
        bool hidden = false;
        int rows = 0;
        QVERIFY(pick(caller, "frmGetCYXX", [&](QWidget *w) {
            hidden = !more(w)->isVisible();
            rows = list(w)->topLevelItemCount();
            click(w, "commandC");
        }));
        QVERIFY(hidden);
        QCOMPARE(rows, 10);
        QVERIFY(portal_->requests().isEmpty());
    }

    // The condition is rebuilt from the session at each request: page 1 used trade 4, and the
    // load-more after switching to trade 3 sends HAYE_ID=3. The answer cancels, so the result is
    // ignored.
    void conditionFollowsTheTradeAtEachRequest() {
        TestCaller *caller = TestCaller::open();
        pick(caller, "frmGetCYXX", [](QWidget *w) {
            testSession().OwnTradeId = 3;
            more(w)->click();
            click(w, "commandT");
        });
        const auto pages = portal_->requestsTo("_vti_login/_vti_detail_onepage.asp");
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages.at(0).value(u"STOTHER").value_or(QString()), QStringLiteral("HAYE_ID=4"));
        QCOMPARE(pages.at(1).value(u"STOTHER").value_or(QString()), QStringLiteral("HAYE_ID=3"));
    }

    // Covers the pick's life: no press, a press, cancel, a later accept, and a press on the empty
    // area.
    void pickedRow() {
        TestCaller *caller = TestCaller::open();
        // Accept without a press: nothing.
        QVERIFY(!pick(caller, "frmGetMUMU", only("commandC")));
        // Row 2 of the brands list carries key "3 ID"; the text goes to the box and the key to its
        // tag.
        QVERIFY(pick(caller, "frmGetMUMU", [](QWidget *w) {
            press(list(w), list(w)->topLevelItem(2));
            click(w, "commandC");
        }));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("金曲"));
        QCOMPARE(Tag::of(caller->txtTarget), QStringLiteral("3 ID"));
        // Cancel empties the boxes but keeps the pick for the next showing.
        caller->txtTarget->setText("kept");
        // Cancel returns false and leaves the box as the caller set it.
        QVERIFY(!pick(caller, "frmGetMUMU", only("commandT")));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("kept"));
        // Accepting with no new press delivers the pick kept from the earlier showing.
        QVERIFY(pick(caller, "frmGetMUMU", only("commandC")));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("金曲"));
        // A press on the empty part clears the pick.
        Config::PageSize = 50;
        Forms::unload("frmGetMUMU");
        caller->txtTarget->setText("kept");
        QVERIFY(!pick(caller, "frmGetMUMU", [](QWidget *w) {
            press(list(w), list(w)->topLevelItem(0));
            pressEmpty(list(w));
            click(w, "commandC");
        }));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("kept"));
    }

    // The search starts after the current row and wraps to the top; it is case sensitive, and text
    // of blanks matches any row, so it just steps to the next row. A message is logged only when
    // nothing matches.
    void searchStepsAndWraps() {
        testSession().OwnTradeId = 7;
        TestCaller *caller = TestCaller::open();
        QStringList found;
        QList<int> messages;
        QVERIFY(pick(caller, "frmGetCYXX", [&](QWidget *w) {
            auto step = [&](const QString &text) {
                search(w, text);
                found << selected(w);
                messages << MsgBox::log().size();
            };
            step("Alpha");   // after the first row: Alpha 2
            step("Alpha");   // past the end, from the top: Alpha 1
            step("Alpha");   // Alpha 2 again
            step("alpha");   // case matters: no match, Alpha 2 stays
            step("   ");     // blanks: the row after the selected one
            step("   ");     // after the last row: the first
            step("Alpha 1"); // only the selected row matches: found again
            click(w, "commandC");
        }));
        QCOMPARE(found, (QStringList{"Alpha 2", "Alpha 1", "Alpha 2", "Alpha 2", "gamma", "Alpha 1",
                                     "Alpha 1"}));
        // Only the lower-case step logs; the counts are cumulative MsgBox log sizes after each
        // step.
        QCOMPARE(messages, (QList<int>{0, 0, 0, 1, 1, 1, 1}));
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("没有匹配的条目"));
        // The last row found is the current row when accepted, so it is what reaches the box.
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("Alpha 1"));
    }

    // Trade 99 has no rows, so the list is empty: an empty search box does nothing, and "x" logs
    // the single no-match message.
    void searchOnEmptyList() {
        testSession().OwnTradeId = 99;
        TestCaller *caller = TestCaller::open();
        QVERIFY(!pick(caller, "frmGetCYXX", [](QWidget *w) {
            search(w, QString()); // empty box: nothing at all
            search(w, "x");
            click(w, "commandC");
        }));
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("没有匹配的条目"));
    }

    // The close box discards the picker's state: after a load-more and close, the form found again
    // holds no pick and only page 1's 4 rows, and the count request has been sent twice in all,
    // once per load.
    void closeBoxReloads() {
        TestCaller *caller = TestCaller::open();
        QVERIFY(pick(caller, "frmGetMUMU", [](QWidget *w) {
            press(list(w), list(w)->topLevelItem(0));
            click(w, "commandC");
        }));
        caller->txtTarget->setText("kept");
        QVERIFY(!pick(caller, "frmGetMUMU", [](QWidget *w) {
            more(w)->click();
            w->close();
        }));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("kept"));
        auto *fresh = qobject_cast<PagedPicker *>(Forms::get("frmGetMUMU"));
        QVERIFY(fresh);
        QCOMPARE(fresh->pickedItem(), nullptr);
        QCOMPARE(list(fresh)->topLevelItemCount(), 4);
        QCOMPARE(portal_->requestsTo("_vti_product/_vti_detail_page.asp").size(), 2);
    }

    // No page count: page 1 still comes, the first press hides the button.
    void failedPageCount() {
        // Every request but the page one fails with 500, so no page count is known.
        HttpTestServer server([](const HttpTestRequest &r) {
            HttpTestResponse a;
            // The page holds three rows, two with key 1: the expected list shows the second key 1
            // row dropped, leaving two rows.
            if (r.path().endsWith("_vti_detail_onepage.asp"))
                a.body = Gbk::encode("start_pos<table><tr><td>1</td><td>甲</td></tr>"
                                     "<tr><td>1</td><td>重复</td></tr>"
                                     "<tr><td>2</td><td>乙</td></tr></table>");
            else
                a.status = 500;
            return a;
        });
        // Points the client at the local server instead of the emulator for this test.
        Config::WebRoot = "HTTP://127.0.0.1:" + QString::number(server.port()) + "/";
        TestCaller *caller = TestCaller::open();
        QStringList rows;
        bool hidden = false;
        int requests = 0;
        pick(caller, "frmGetCYXX", [&](QWidget *w) {
            rows = texts(list(w));
            requests = server.requests().size();
            more(w)->click();
            // With no count the first load-more hides the button without sending a request, as the
            // final compare checks.
            hidden = !more(w)->isVisible();
            click(w, "commandT");
        });
        QCOMPARE(rows, (QStringList{"甲", "乙"}));
        QVERIFY(hidden);
        QCOMPARE(server.requests().size(), requests);
    }

private:
    // An answer that only clicks the named button.
    static std::function<void(QWidget *)> only(const char *button) {
        return [button](QWidget *w) { click(w, button); };
    }
};

// Standard Qt Test entry point; the moc include supplies this file's Q_OBJECT class.
QTEST_MAIN(TestPagedPickers)
#include "tst_pagedpickers.moc"
