// The picker contract and the one-shot list pickers (provinces, areas,
// trades) against the portal emulator, driven from a small caller window.
#include "base/config.h"
#include "base/gbk.h"
#include "base/settingsstore.h"
#include "emulatorfixture.h"
#include "httptestserver.h"
#include "modalanswer.h"
#include "onlineclient.h"
#include "pickertest.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/tray.h"
#include "testenv.h"
#include "ui/tag.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace PickerTest;

namespace {
// The only page the list pickers fetch from; the tests count requests to it to tell a fresh fetch
// from a reused list.
const QString FieldPage = QStringLiteral("_vti_login/_vti_detail_field_s.asp");

// The picker call from the caller: modal, act, then the caller's reading.
bool pick(TestCaller *caller, const QString &picker, std::function<void(QWidget *)> act,
          bool *shown = nullptr) {
    // The answer is registered before the call because the picker is modal and the call does not
    // come back until the window is dismissed; shown, when given, reports whether the window
    // appeared at all.
    ModalAnswer::when(picker, std::move(act), shown);
    // Passing the caller's flags marks the picker as shown for this caller, which is what lets the
    // caller unload it later; the result is whether a pick was handed back into the box.
    return PickerCall::pickInto(picker, caller->txtTarget, PickerCall::Accepts::BothBoxes,
                                &caller->flags);
}

// The area picker's call for the areas of a province, into the caller's box.
bool pickAreas(TestCaller *caller, qint64 province, std::function<void(QWidget *)> act,
               bool *shown = nullptr) {
    // The area picker needs the province, so it goes through pickArea, whose result fill writes
    // into the box, reporting whether there was anything to write.
    ModalAnswer::when("frmGetAREA", std::move(act), shown);
    return PickerCall::fill(
        caller->txtTarget,
        PickerCall::pickArea(province, PickerCall::Accepts::BothBoxes, &caller->flags));
}

// Presses the row with the given text, then the given button.
std::function<void(QWidget *)> pressThen(const QString &row, const char *button,
                                         Qt::MouseButton mouse = Qt::LeftButton) {
    // Captures by value because the action runs later, once the picker shows, after pressThen has
    // returned.
    return [row, button, mouse](QWidget *w) {
        QTreeWidget *l = list(w);
        const auto found = l->findItems(row, Qt::MatchExactly);
        // A row that is not found gets no press, but the button is still clicked, so the action
        // then acts like accepting without a press.
        if (!found.isEmpty()) press(l, found.first(), mouse);
        click(w, button);
    };
}
// Clicks the button alone, leaving the list untouched, so whatever pick the picker already holds
// decides the outcome.
std::function<void(QWidget *)> only(const char *button) {
    return [button](QWidget *w) { click(w, button); };
}
} // namespace

// One emulator serves every test; each test starts from reset state with a fresh connection and an
// empty request log.
class TestListPickers : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;

private slots:
    void initTestCase() {
        TestEnv::init();
        portal_ = std::make_unique<EmulatorFixture>();
        // A portal that failed to start stops the whole run with the fixture's error, since no
        // test could pass without it.
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
    }
    // Clearing the request log last keeps anything sent while connecting out of the counts, so
    // every test's request counts start at zero.
    void init() {
        TestEnv::resetState();
        OnlineClient::connect(*portal_);
        portal_->clearRequests();
    }
    void cleanup() {
        // Cancelling pending answers keeps an unused one from firing in the next test; unloading
        // forms makes the next test's picker load and fetch anew.
        ModalAnswer::cancelAll();
        TestEnv::unloadForms();
    }

    void requestAndRows_data() {
        QTest::addColumn<QString>("picker");
        // The non-area pickers ignore this column, so their rows carry 0.
        QTest::addColumn<qint64>("province");    // what the area picker's call gives
        // The request's parameters flattened in the order sent, so both names and order are
        // checked.
        QTest::addColumn<QStringList>("params"); // name, value, name, value, ...
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("firstRow");
        QTest::addColumn<int>("rowCount");
        QTest::newRow("provinces")
            << "frmGetSHEN" << qint64(0) << QStringList{"STABLE", "SHEN", "STRDATA", "id,shen,"}
            << "选择省份"
            << "北京市" << 34;
        QTest::newRow("areas") << "frmGetAREA" << qint64(9)
                               << QStringList{"STABLE",   "AREA",    "STRDATA",
                                              "id,area,", "STOTHER", "SHEN_ID=9"}
                               << "选择地区"
                               << "黄浦区" << 4;
        // Province 0 is still sent as is and lists no areas, so firstRow is left empty and never
        // read.
        QTest::newRow("areas of no province")
            << "frmGetAREA" << qint64(0)
            << QStringList{"STABLE", "AREA", "STRDATA", "id,area,", "STOTHER", "SHEN_ID=0"}
            << "选择地区" << QString() << 0;
        // An id beyond 32 bits goes out whole, not cut to the province 9 of its low bits.
        QTest::newRow("areas of a province beyond 32 bits")
            << "frmGetAREA" << qint64(4294967305)
            << QStringList{"STABLE", "AREA", "STRDATA", "id,area,", "STOTHER", "SHEN_ID=4294967305"}
            << "选择地区" << QString() << 0;
        // The trade picker asks for its own table and fields with no extra filter.
        QTest::newRow("trades") << "frmGetHAYE" << qint64(0)
                                << QStringList{"STABLE", "HAYE", "STRDATA", "id,haye,"}
                                << "选择行业"
                                << "电子电器" << 6;
    }
    // Only accepts without pressing a row, so nothing comes back, the caller's box stays empty and
    // it sees no change; one request is expected per first showing.
    void requestAndRows() {
        QFETCH(QString, picker);
        QFETCH(qint64, province);
        QFETCH(QStringList, params);
        QFETCH(QString, caption);
        QFETCH(QString, firstRow);
        QFETCH(int, rowCount);
        TestCaller *caller = TestCaller::open();
        QStringList rows, rowKeys;
        QString title;
        bool shown = false;
        // Runs while the picker is up, reading its list, keys and title by reference before
        // accepting.
        const auto look = [&](QWidget *w) {
            rows = texts(list(w));
            rowKeys = keys(list(w));
            title = w->windowTitle();
            click(w, "commandC");
        };
        const bool taken = picker == u"frmGetAREA" ? pickAreas(caller, province, look, &shown)
                                                   : pick(caller, picker, look, &shown);
        QVERIFY(shown);
        QVERIFY(!taken); // nothing pressed: nothing handed back
        QCOMPARE(title, caption);
        QCOMPARE(rows.size(), rowCount);
        if (rowCount) {
            QCOMPARE(rows.first(), firstRow);
            // Row keys take the form of an id followed by " ID", as in "9 ID".
            QVERIFY(rowKeys.first().endsWith(" ID"));
        }
        const auto requests = portal_->requestsTo(FieldPage);
        QCOMPARE(requests.size(), 1);
        QStringList sent;
        // Each parameter pair is flattened into name, value so the whole request compares against
        // one list.
        for (const auto &p : requests.first().params)
            sent << p.first << p.second;
        QCOMPARE(sent, params);
        QCOMPARE(caller->txtTarget->text(), QString());
        QCOMPARE(caller->changes, 0);
    }

    // The steps share one loaded picker across showings, so each step depends on what the one
    // before left in it.
    void pickAcceptCancelAndKeep() {
        TestCaller *caller = TestCaller::open();
        // The province comes back as the call's pick, which the caller puts
        // into its box.
        ModalAnswer::when("frmGetSHEN", pressThen("上海市", "commandC"));
        // In the emulator's data the picked province has id 9, so its key is "9 ID".
        const std::optional<Pick> province =
            PickerCall::pick("frmGetSHEN", PickerCall::Accepts::BothBoxes, &caller->flags);
        QVERIFY(province);
        QCOMPARE(province->id, qint64(9));
        // fill puts the name into the box's text and the key into its tag.
        QVERIFY(PickerCall::fill(caller->txtTarget, province));
        QCOMPARE(Tag::of(caller->txtTarget), QStringLiteral("9 ID"));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("上海市"));
        QVERIFY(caller->flags.isSet("frmGetSHEN"));

        // A second showing: same list, no request; accepting at once hands
        // back the first pick again.
        caller->txtTarget->setText("other");
        // Accepting with no press still hands back the earlier pick, and the request count stays
        // at one because the loaded list is reused.
        QVERIFY(pick(caller, "frmGetSHEN", only("commandC")));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("上海市"));
        QCOMPARE(portal_->requestsTo(FieldPage).size(), 1);

        // A press, then cancel: nothing comes back, the target keeps its value.
        Tag::set(caller->txtTarget, "kept");
        caller->txtTarget->setText("kept");
        // commandT cancels: the press before it is not handed back.
        QVERIFY(!pick(caller, "frmGetSHEN", pressThen("北京市", "commandT")));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("kept"));
        QCOMPARE(Tag::of(caller->txtTarget), QStringLiteral("kept"));
        // After a cancel the window is hidden but still loaded, with both of its boxes emptied,
        // which is why the next bare accept returns nothing.
        FormBase *picker = Forms::get("frmGetSHEN");
        QVERIFY(picker && !picker->isVisible());
        QCOMPARE(box(picker, "TextShen_id"), QString());
        QCOMPARE(box(picker, "TextShen"), QString());
        // Accepting after the cancel without a press hands nothing back.
        QVERIFY(!pick(caller, "frmGetSHEN", only("commandC")));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("kept"));
    }

    // The typed call: the picked row's id, key and name, or nothing when
    // cancelled or when what the caller tests is empty.
    void typedPick() {
        ModalAnswer::when("frmGetHAYE", pressThen("电子电器", "commandC"));
        const std::optional<Pick> trade = PickerCall::pick("frmGetHAYE");
        QVERIFY(trade);
        // The expected key comes from the emulator's own table; the id is the number before the
        // space.
        const QString key =
            portal_->scalar("SELECT id FROM haye WHERE haye = '电子电器'").toString() +
            QStringLiteral(" ID");
        QCOMPARE(trade->key, key);
        QCOMPARE(trade->id, key.section(u' ', 0, 0).toLongLong());
        QCOMPARE(trade->name, QStringLiteral("电子电器"));

        // A press followed by cancel yields no pick.
        ModalAnswer::when("frmGetHAYE", pressThen("电子电器", "commandT"));
        QVERIFY(!PickerCall::pick("frmGetHAYE"));

        // A row without a name: taken when only the id counts.
        FormBase *picker = Forms::get("frmGetHAYE");
        QTreeWidget *l = list(picker);
        // A row with an empty name but a key; with BothBoxes the empty name box refuses the pick,
        // while IdBox tests only the id, so it is taken with id 77.
        auto *nameless = new QTreeWidgetItem(l, QStringList{QString()});
        KeyedList::setKey(nameless, QStringLiteral("77 ID"));
        for (const auto accepts : {PickerCall::Accepts::BothBoxes, PickerCall::Accepts::IdBox}) {
            // Relies on the picker staying loaded between showings, so the added row and its
            // pointer remain valid in both rounds.
            ModalAnswer::when("frmGetHAYE", [nameless](QWidget *w) {
                press(list(w), nameless);
                click(w, "commandC");
            });
            const std::optional<Pick> taken = PickerCall::pick("frmGetHAYE", accepts);
            QCOMPARE(taken.has_value(), accepts == PickerCall::Accepts::IdBox);
            if (taken) QCOMPARE(taken->id, qint64(77));
        }
    }

    void pressesOnTheList() {
        TestCaller *caller = TestCaller::open();
        // The right button picks like the left one.
        QVERIFY(pick(caller, "frmGetHAYE", pressThen("音像制品", "commandC", Qt::RightButton)));
        QCOMPARE(Tag::of(caller->txtTarget), QStringLiteral("4 ID"));
        // A press below the rows keeps the earlier pick.
        QVERIFY(pick(caller, "frmGetHAYE", [](QWidget *w) {
            // A press on the empty area below the rows does not clear the selection, so the accept
            // hands back the earlier trade.
            pressEmpty(list(w));
            click(w, "commandC");
        }));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("音像制品"));
    }

    void returnAndEscapeKeys() {
        TestCaller *caller = TestCaller::open();
        QVERIFY(pick(caller, "frmGetHAYE", [](QWidget *w) {
            QTreeWidget *l = list(w);
            // Return accepts the pressed second row, whose name then reaches the caller.
            press(l, l->topLevelItem(1));
            QTest::keyClick(w, Qt::Key_Return);
        }));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("服装纺织"));
        QVERIFY(
            !pick(caller, "frmGetHAYE", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }));
        QCOMPARE(box(Forms::get("frmGetHAYE"), "TextHaye"), QString());
    }

    // The area list follows the province its call gives.
    void areasFollowTheProvince() {
        TestCaller *caller = TestCaller::open();
        // The first showing for province 1 fetches once; asking again for the same province reuses
        // the list and the held pick.
        QVERIFY(pickAreas(caller, 1, pressThen("海淀区", "commandC")));
        QCOMPARE(Tag::of(caller->txtTarget), QStringLiteral("4 ID"));
        QStringList rows;
        QString idBox = "unset";
        // Same province: no request, the pick stays.
        QVERIFY(pickAreas(caller, 1, only("commandC")));
        QCOMPARE(portal_->requestsTo(FieldPage).size(), 1);
        // Another province: the list and boxes are fetched and emptied anew.
        QVERIFY(!pickAreas(caller, 9, [&](QWidget *w) {
            rows = texts(list(w));
            idBox = box(w, "TextArea_id");
            click(w, "commandC");
        }));
        QCOMPARE(idBox, QString());
        QCOMPARE(rows, (QStringList{"黄浦区", "徐汇区", "浦东新区", "静安区"}));
        const auto requests = portal_->requestsTo(FieldPage);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.last().value(u"STOTHER").value_or(QString()),
                 QStringLiteral("SHEN_ID=9"));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("海淀区"));

        // Closed by its close box, the picker read afresh lists the areas of
        // the province of the call again.
        QPointer<FormBase> first = Forms::get("frmGetAREA");
        // The close box cancels and drops the window; the next get loads a new one, which fetches
        // a third time for the province of the last call.
        QVERIFY(!pickAreas(caller, 9, [](QWidget *w) { w->close(); }));
        FormBase *fresh = Forms::get("frmGetAREA");
        QVERIFY(fresh && fresh != first.data());
        QCOMPARE(texts(list(fresh)), rows);
        QCOMPARE(portal_->requestsTo(FieldPage).size(), 3);
        QCOMPARE(portal_->requestsTo(FieldPage).last().value(u"STOTHER").value_or(QString()),
                 QStringLiteral("SHEN_ID=9"));
    }

    void closeBoxIsCancel() {
        TestCaller *caller = TestCaller::open();
        QVERIFY(pick(caller, "frmGetSHEN", pressThen("天津市", "commandC")));
        caller->txtTarget->setText("kept");
        // The close box discards the window, so the next get loads a fresh one: two requests in
        // all, a full list and empty boxes.
        QPointer<FormBase> first = Forms::get("frmGetSHEN");
        QVERIFY(!pick(caller, "frmGetSHEN", [](QWidget *w) {
            QTreeWidget *l = list(w);
            press(l, l->topLevelItem(0));
            w->close();
        }));
        QCOMPARE(caller->txtTarget->text(), QStringLiteral("kept"));
        // Read afresh: a new window with the list fetched again, empty boxes.
        FormBase *fresh = Forms::get("frmGetSHEN");
        QVERIFY(fresh && fresh != first.data());
        QCOMPARE(list(fresh)->topLevelItemCount(), 34);
        QCOMPARE(box(fresh, "TextShen_id"), QString());
        QCOMPARE(portal_->requestsTo(FieldPage).size(), 2);
    }

    // frmGetHAYE is shown with the caller's flags and frmGetSHEN without them, so unloading the
    // caller unloads only the first.
    void callerUnloadsFlaggedPickers() {
        TestCaller *caller = TestCaller::open();
        QVERIFY(pick(caller, "frmGetHAYE", pressThen("食品饮料", "commandC")));
        // A picker shown without a flag stays loaded with the caller gone.
        ModalAnswer::when("frmGetSHEN", only("commandT"));
        PickerCall::pickInto("frmGetSHEN", caller->txtTarget);
        QVERIFY(Forms::isLoaded("frmGetHAYE"));
        Forms::unload("TestCaller");
        QVERIFY(!Forms::isLoaded("frmGetHAYE"));
        QVERIFY(Forms::isLoaded("frmGetSHEN"));
    }

    void offlineNothingOpens() {
        // A portal off this machine, with no connection up.
        Config::WebRoot = "HTTP://192.0.2.1/";
        Config::AccessType = 1;
        SettingsStore::set("DialupInterfaces", "no-such-interface0");
        TestCaller *caller = TestCaller::open();
        bool shown = false;
        QVERIFY(!pick(caller, "frmGetSHEN", only("commandC"), &shown));
        // Gives any queued showing time to happen before checking that none did.
        QTest::qWait(50);
        QVERIFY(!shown);
        QVERIFY(!Forms::isLoaded("frmGetSHEN"));
        QVERIFY(portal_->requests().isEmpty());
        QVERIFY(!caller->flags.isSet("frmGetSHEN"));
    }

    void trayWaitsWhileShown() {
        // The tray reads Waiting while the picker is up and is back to Online once it closes;
        // TrayDelete removes the icon added for this test.
        TrayAdd();
        TestCaller *caller = TestCaller::open();
        TrayState::Picture during = TrayState::None;
        pick(caller, "frmGetHAYE", [&](QWidget *w) {
            during = TrayState::instance().picture();
            click(w, "commandT");
        });
        QCOMPARE(during, TrayState::Waiting);
        QCOMPARE(TrayState::instance().picture(), TrayState::Online);
        TrayDelete();
    }

    // Answers the portal would not give: duplicate keys, quotes, broken rows.
    void oddAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("rows");
        // Pages are GBK-encoded, with the rows following the start_pos marker; without that marker
        // nothing is listed.
        auto table = [](const QString &rows) {
            return Gbk::encode("<html>start_pos<table>" + rows + "</table></html>");
        };
        // Of two rows with the same key only the first is listed, so 丙 is dropped and 甲 kept.
        QTest::newRow("duplicate key") << table("<tr><td>1</td><td>甲</td></tr>"
                                                "<tr><td>2</td><td>乙</td></tr>"
                                                "<tr><td>1</td><td>丙</td></tr>"
                                                "<tr><td>3</td><td>丁</td></tr>")
                                       << QStringList{"甲", "乙", "丁"};
        QTest::newRow("quotes") << table("<tr><td>5</td><td>O'Neil \"省\"</td></tr>")
                                << QStringList{"O'Neil \"省\""};
        QTest::newRow("no marker")
            << Gbk::encode("<table><tr><td>1</td><td>甲</td></tr></table>") << QStringList{};
        QTest::newRow("no rows") << table("") << QStringList{};
        // A row cut short is dropped while the complete rows before it are kept.
        QTest::newRow("row cut short")
            << table("<tr><td>1</td><td>甲</td></tr><tr><td>2</td>") << QStringList{"甲"};
        QTest::newRow("empty page") << QByteArray() << QStringList{};
    }
    void oddAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, rows);
        // A local server answers every request with the row's body, and the web root is pointed at
        // it.
        HttpTestServer server([body](const HttpTestRequest &) {
            HttpTestResponse r;
            r.body = body;
            return r;
        });
        Config::WebRoot = "HTTP://127.0.0.1:" + QString::number(server.port()) + "/";
        TestCaller *caller = TestCaller::open();
        QStringList shown;
        const bool taken = pick(caller, "frmGetSHEN", [&](QWidget *w) {
            shown = texts(list(w));
            QTreeWidget *l = list(w);
            // Presses the last listed row, if any, so a pick is handed back exactly when rows were
            // listed, carrying the last row's name.
            if (l->topLevelItemCount()) press(l, l->topLevelItem(l->topLevelItemCount() - 1));
            click(w, "commandC");
        });
        QCOMPARE(shown, rows);
        QCOMPARE(taken, !rows.isEmpty());
        if (taken) QCOMPARE(caller->txtTarget->text(), rows.last());
    }

    void failedRequestStillOpens() {
        // Nothing listens on port 1, so the fetch fails; the picker still opens, empty, a bare
        // accept hands back nothing, and no busy cursor is left set.
        Config::WebRoot = "HTTP://127.0.0.1:1/";
        TestCaller *caller = TestCaller::open();
        bool shown = false;
        QVERIFY(!pick(caller, "frmGetHAYE", only("commandC"), &shown));
        QVERIFY(shown);
        QCOMPARE(list(Forms::get("frmGetHAYE"))->topLevelItemCount(), 0);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

// Builds the test's main function around TestListPickers.
QTEST_MAIN(TestListPickers)
#include "tst_listpickers.moc"
