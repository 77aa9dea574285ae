// The local goods and services windows against the portal emulator and a
// temporary DATA.MDB: the member logs in through the login window, edits
// rows, saves them locally, uploads them and prints the goods catalogue.
#include "accounts/frmlogin_qy.h"
#include "app/mdifrmmain.h"
#include "base/config.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "catalogue/localcatalogueform.h"
#include "catalogue/rptximu.h"
#include "emulatorfixture.h"
#include "gateways/passwordhash.h"
#include "onlineclient.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/reportdocument.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

namespace {
using OnlineClient::goOffline;
// Rows of the local tables, read and written straight in the file.
class LocalRows {
public:
    // Each instance opens its own SQLite connection under a name made from a counter shared by all
    // instances. This lets a test keep one LocalRows open while login() or a temporary LocalRows
    // opens another on the same file, because addDatabase with a name already in use would replace
    // that connection. The result of open() is not checked. If it fails, insert() returns an
    // invalid QVariant and row() returns an empty list.
    explicit LocalRows(const QString &path) : name_("rows-" + QString::number(++count_)) {
        auto db = QSqlDatabase::addDatabase("QSQLITE", name_);
        db.setDatabaseName(path);
        db.open();
    }
    // Closes the connection and drops it by name. Every QSqlQuery in this class is local to one
    // method, so none outlives the connection.
    ~LocalRows() {
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // Binds are positional and follow the order of the '?' marks. On success it returns the new
    // row's id; on failure it returns an invalid QVariant, which toInt() turns into 0. The tests
    // also pass UPDATE statements through here and ignore the result.
    QVariant insert(const QString &sql, const QVariantList &binds = {}) {
        QSqlQuery q(QSqlDatabase::database(name_));
        q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec()) return QVariant();
        return q.lastInsertId();
    }
    // Returns only the first result row, one QVariant per column. A failed query or no matching
    // row gives an empty list, so value(0) on it yields an invalid QVariant and toInt() gives 0.
    QVariantList row(const QString &sql, const QVariantList &binds = {}) {
        QSqlQuery q(QSqlDatabase::database(name_));
        q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        QVariantList out;
        if (q.exec() && q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out << q.value(i);
        return out;
    }
    // The table and condition are pasted into the SQL as given, so callers pass literal text;
    // "1=1" counts every row.
    int count(const QString &table, const QString &where) {
        return row("SELECT COUNT(*) FROM " + table + " WHERE " + where).value(0).toInt();
    }
    // Row i gets number "NO-i", name prefix plus i, price i*1.5 and 10 per box. For n = 3 the
    // prices are 1.5, 3 and 4.5; the 4.5 is the one the printed catalogue is checked for. NOTH is
    // i % 2, so odd items get 1 and even items 0. checkMarkSavedWithRecord relies on item 1 being
    // checked and item 2 not.
    void addGoods(int owner, int n, const QString &prefix = QStringLiteral("商品")) {
        for (int i = 1; i <= n; ++i)
            insert("INSERT INTO XIMU (QIYE_ID, XIMU_NO, XIMU, JIGEX, GESH, NOTH) "
                   "VALUES (?, ?, ?, ?, 10, ?)",
                   {owner, QStringLiteral("NO-%1").arg(i), prefix + QString::number(i), i * 1.5,
                    i % 2});
    }

private:
    // Connection name, unique within the run.
    QString name_;
    // Only ever incremented and shared by every LocalRows, so a connection name is never reused
    // while the tests run.
    static inline int count_ = 0;
};

// Presses the login's success message when it comes up.
void pressSuccessBox() {
    // Armed before the login click and fired once, 50 ms later, from whichever event loop is
    // running then, such as the success box's own modal loop. If at that moment the active modal
    // widget is not frmMsgBox, nothing is pressed and there is no retry.
    QTimer::singleShot(50, [] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == "frmMsgBox")
            modal->findChild<QPushButton *>("cmdOK")->click();
    });
}

// Clicks the centre of the item's visual rectangle. visualItemRect gives viewport coordinates, so
// the click goes to the viewport and not to the tree widget itself.
void clickItem(QTreeWidget *list, QTreeWidgetItem *item) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Clicks the toolbar button that shows the action instead of calling trigger(), so the press goes
// through the button as a user's would.
void press(LocalCatalogueForm *w, QAction *key) {
    QTest::mouseClick(w->Toolbar1->widgetForAction(key), Qt::LeftButton);
}

// Typed key by key where the test library can (Latin text), else inserted
// as an input method would.
void typeText(QWidget *box, const QString &text) {
    // Text counts as Latin only if every character is printable ASCII (0x20 to 0x7e); one Chinese
    // character sends the whole string through insert(). An empty string counts as Latin, and
    // keyClicks then types nothing. A widget that is neither kind of edit receives non-Latin text
    // not at all.
    bool latin = true;
    for (QChar c : text)
        latin = latin && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (latin)
        QTest::keyClicks(box, text);
    else if (auto *line = qobject_cast<QLineEdit *>(box))
        line->insert(text);
    else if (auto *edit = qobject_cast<QPlainTextEdit *>(box))
        edit->insertPlainText(text);
}

// Empties the box through editing calls and then types, so the form sees the change as input.
void retype(QWidget *box, const QString &text) {
    // A line edit is emptied by selecting everything and deleting the selection.
    if (auto *line = qobject_cast<QLineEdit *>(box)) {
        line->selectAll();
        line->del();
    } else if (auto *edit = qobject_cast<QPlainTextEdit *>(box)) {
        // A plain-text edit is cleared outright.
        edit->clear();
    }
    // Each newline becomes a Return key between the parts. "Line one\nLine two" types "Line one",
    // presses Return, then types "Line two". In a QLineEdit that Return is a key press and not a
    // line break.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) QTest::keyClick(box, Qt::Key_Return);
        typeText(box, lines.at(i));
    }
}

// Picks out the requests to the add endpoint with the given HTTP method. The tests treat the GET
// as the record upload and the POST as the introduction that follows it.
QList<RequestLogEntry> saves(const EmulatorFixture &portal, const QString &method) {
    QList<RequestLogEntry> out;
    for (const RequestLogEntry &e : portal.requestsTo("_vti_product/_vti_add.asp"))
        if (e.method == method) out << e;
    return out;
}

// Keeps the parameter names in the order sent, so a comparison with a list checks both the names
// and their order.
QStringList names(const ParamList &params) {
    QStringList out;
    for (const auto &p : params)
        out << p.first;
    return out;
}

} // namespace

// A new temporary program folder and main window are made for each test in init() and destroyed in
// cleanup(). The local file each test reads is therefore fresh.
class TestLocalCatalogue : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;
    // Created after the program folder and the settings in init(), and reset before the folder in
    // cleanup().
    std::unique_ptr<MDIFrmMAIN> main_;

    // A member with a local account and a portal account; logged in through
    // the login window. Returns the local account's id.
    int login(EmulatorFixture *portal, const QString &number, int level, int *portalId = nullptr) {
        // The password is derived from the member number, for example "pw-70001" for "70001".
        const QString password = QStringLiteral("pw-") + number;
        // Stays 0 when no portal is given, so a local-only account is stored with R_ID 0.
        qint64 firm = 0;
        // The level argument is the only one the tests vary; it is passed through to the emulator
        // member.
        if (portal)
            firm = portal->addMember(number, password, "本地测试公司" + number, 3, level, 2);
        // The local account is written straight into QYXX. Its R_ID is the portal firm id, and its
        // password is in the form PasswordHash::hash gives, so the login window can match it
        // against what is typed.
        LocalRows rows(program_->databasePath());
        // On a fresh file this is 1, which several tests assert and which matches the QIYE_ID 1
        // they give their seeded rows.
        const int local =
            rows.insert("INSERT INTO QYXX (R_ID, user_no, user_name, user_pass) "
                        "VALUES (?, ?, ?, ?)",
                        {firm, number, "本地测试公司" + number, PasswordHash::hash(password)})
                .toInt();
        if (portalId) *portalId = int(firm);
        // Must be armed before the click, because the click can block inside the success box's
        // modal loop until the box is pressed.
        pressSuccessBox();
        // The cast yields null if the shown form is not a frmLogin_qy, and the lines below would
        // then dereference it.
        auto *w = qobject_cast<frmLogin_qy *>(Forms::show("frmLogin_qy"));
        w->cmbUser_no->setEditText(number);
        w->txtPassword->setText(password);
        // By the time the click returns the login has run, so callers read session() straight
        // after this call.
        w->cmdOK->click();
        return local;
    }

    // Only "FrmXIMU" opens the goods menu; any other name triggers the services menu. The result
    // is null if the form is not loaded or is not a T.
    template <class T> T *open(const QString &name) {
        main_->menuItem(name == "FrmXIMU" ? "mnuXimu" : "mnuFuwu")->trigger();
        return qobject_cast<T *>(Forms::get(name));
    }

    // "Add", then the click that lets the new item be saved, then a change.
    void addNewItem(LocalCatalogueForm *w, const QString &name) {
        // After Add, Save stays disabled until the new item is clicked (see
        // newGoodsSavedLocallyThenUploaded). The click comes before the name is retyped so that
        // the edit lands on the new record.
        press(w, w->Add);
        QTreeWidgetItem *item = w->ListView1->currentItem();
        clickItem(w->ListView1, item);
        retype(w->txtFields[2], name);
    }

private slots:
    void initTestCase() { TestEnv::init(); }
    // Each test starts with reset state, no dial-up interfaces setting and a fresh program folder.
    // The main window is created and shown only after the access type and fetch mode are set.
    void init() {
        TestEnv::resetState();
        SettingsStore::remove("DialupInterfaces");
        program_ = std::make_unique<TempProgramDir>();
        Config::AccessType = 2;      // a proxy network counts as online
        testSession().FetchMode = 2; // direct reads until a login answers its own mode
        main_ = std::make_unique<MDIFrmMAIN>();
        main_->show();
    }
    // Report previews are closed before the forms are unloaded.
    void cleanup() {
        Report::closeAllPreviews();
        // Two No answers are queued so that up to two unsaved-data questions raised while
        // unloading open catalogue windows close them without saving.
        MsgBox::queueAnswer(QMessageBox::No);
        MsgBox::queueAnswer(QMessageBox::No);
        for (const QString &name : Forms::loadedNames())
            Forms::unload(name);
        main_.reset();
        // Lets pending events run while the temporary file still exists, before the folder is
        // removed.
        QCoreApplication::processEvents();
        program_.reset();
        MsgBox::clearLog();
    }

    void newGoodsSavedLocallyThenUploaded() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        // Points the program at the emulator for this test only; init() does not set it.
        Config::WebRoot = portal.webRoot();
        int firm = 0;
        const int local = login(&portal, "70001", 1, &firm);
        // A login the portal answered gives mode 1. A login made offline gives 2 (see
        // localLoginSavesLocallyOnly).
        QCOMPARE(session().LoginMode, 1);
        QCOMPARE(session().OwnLocalId, local);

        auto *w = open<FrmXIMU>("FrmXIMU");
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("商品登记(本地)"));
        QCOMPARE(w->ListView1->topLevelItemCount(), 0);
        QVERIFY(w->Add->isEnabled());
        QVERIFY(!w->Save->isEnabled());

        // "Add" leaves "Save" off until the new item is clicked.
        w->txtFields[6]->setProperty("Tag", "12");
        press(w, w->Add);
        QTreeWidgetItem *item = w->ListView1->currentItem();
        QCOMPARE(item->text(0), QStringLiteral("新添商品"));
        QCOMPARE(item->checkState(0), Qt::Checked);
        // Box 5 of a new goods item starts at "1".
        QCOMPARE(qobject_cast<QLineEdit *>(w->txtFields[5])->text(), QStringLiteral("1"));
        QVERIFY(!w->Save->isEnabled());
        clickItem(w->ListView1, item);
        QVERIFY(w->Save->isEnabled());
        // Clicking the new item enables Save but does not yet mark the record changed.
        QVERIFY(!w->Dirty);

        retype(w->txtFields[2], "Pen");
        retype(w->txtFields[3], "12.5");
        // The two-line remark in box 8 is what reaches the portal later as "Line one<br>Line two".
        retype(w->txtFields[8], "Line one\nLine two");
        QVERIFY(w->Dirty);
        // Cleared so that the counts below hold only this save's requests.
        portal.clearRequests();
        press(w, w->Save);

        LocalRows rows(program_->databasePath());
        // The row is found by the local account id, not by the portal firm id.
        const QVariantList stored = rows.row("SELECT id, R_ID, QIYE_ID, XIMU, JIGEX, LEBI_ID, NOTH "
                                             "FROM XIMU WHERE QIYE_ID = ?",
                                             {local});
        // Seven columns means a row was found; an empty list would mean none.
        QCOMPARE(stored.size(), 7);
        const int id = stored[0].toInt();
        // The list item's UserRole holds the local id followed by " ID", for example "5 ID".
        QCOMPARE(item->data(0, Qt::UserRole).toString(), QString::number(id) + " ID");
        QCOMPARE(item->text(0), QStringLiteral("Pen"));
        QCOMPARE(stored[3].toString(), QStringLiteral("Pen"));
        QCOMPARE(stored[4].toDouble(), 12.5);
        QCOMPARE(stored[5].toInt(), 0); // not the category id of the record shown before
        // NOTH is 1 because a new item starts checked, as seen right after Add.
        QCOMPARE(stored[6].toInt(), 1);

        const auto gets = saves(portal, "GET");
        QCOMPARE(gets.size(), 1);
        const ParamList &params = gets.first().params;
        // No attribute string is held locally: none is sent.
        QCOMPARE(names(params), QStringList({"stable", "structn", "stother", "QIYE_ID", "QIYE",
                                             "LEBI_ID", "CHYE_ID", "XIMU_NO", "XIMU", "GESH",
                                             "LEBI", "CHYE", "JIGEX", "ZHKO", "NOTH"}));
        QCOMPARE(params[0].second, QStringLiteral("ximu"));
        QCOMPARE(params[1].second, QStringLiteral("18"));
        // A record with no portal id yet is named with id=0 plus the firm.
        QCOMPARE(params[2].second, QStringLiteral("id=0 and qiye_id=%1").arg(firm));
        QCOMPARE(params[3].second, QString::number(firm));
        QCOMPARE(params[5].second, QStringLiteral("0"));
        QCOMPARE(params[12].second, QStringLiteral("12.5"));
        // The checked mark is stored locally as 1 but sent as "True".
        QCOMPARE(params[14].second, QStringLiteral("True"));

        // After the upload, the portal's new id is written back into the local row's R_ID.
        const int portalId = rows.row("SELECT R_ID FROM XIMU WHERE id = ?", {id}).value(0).toInt();
        QVERIFY(portalId > 0);
        QCOMPARE(portal.scalar("SELECT qiye_id FROM ximu WHERE id = ?", {portalId}).toInt(), firm);
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("网络保存成功！！！"));
        QVERIFY(!w->Dirty);

        // The introduction follows by POST under the new portal id.
        QTRY_COMPARE(saves(portal, "POST").size(), 1);
        const RequestLogEntry post = saves(portal, "POST").first();
        QCOMPARE(post.value(u"stother").value_or(QString()),
                 QStringLiteral("id=%1 and qiye_id=%2").arg(portalId).arg(firm));
        // The newline typed into the remark reaches the portal as <br>.
        QTRY_COMPARE(portal.scalar("SELECT jish FROM ximu WHERE id = ?", {portalId}).toString(),
                     QStringLiteral("Line one<br>Line two"));

        // Saving it again names its portal id and keeps it.
        retype(w->txtFields[2], "Pencil");
        portal.clearRequests();
        press(w, w->Save);
        QCOMPARE(saves(portal, "GET").first().value(u"stother").value_or(QString()),
                 QStringLiteral("id=%1 and qiye_id=%2").arg(portalId).arg(firm));
        QCOMPARE(rows.row("SELECT R_ID FROM XIMU WHERE id = ?", {id}).value(0).toInt(), portalId);
        QCOMPARE(portal.scalar("SELECT ximu FROM ximu WHERE id = ?", {portalId}).toString(),
                 QStringLiteral("Pencil"));
        QCOMPARE(rows.count("XIMU", "1=1"), 1);
    }

    // The attribute string of a goods record is kept on the portal: an upload
    // from a local copy that holds none leaves the portal's as it is; one
    // that holds a string sends it.
    void uploadKeepsThePortalAttributes_data() {
        QTest::addColumn<QVariant>("localAttributes");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("portalAfter");
        QTest::newRow("none held") << QVariant() << false << "红,精装,";
        QTest::newRow("blank") << QVariant(QStringLiteral("  ")) << false << "红,精装,";
        QTest::newRow("held") << QVariant(QStringLiteral("蓝,平装,")) << true << "蓝,平装,";
    }
    void uploadKeepsThePortalAttributes() {
        QFETCH(QVariant, localAttributes);
        QFETCH(bool, sent);
        QFETCH(QString, portalAfter);
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        int firm = 0;
        const int local = login(&portal, "70011", 1, &firm);
        // A portal record with attributes already set, belonging to this firm.
        QVERIFY(portal.exec("INSERT INTO ximu (qiye_id, ximu, shxi, jigex, gesh, noth) "
                            "VALUES (?, '旧书', '红,精装,', 9, 1, 1)",
                            {firm}));
        // max(id) for the firm is the row just inserted.
        const int portalId =
            portal.scalar("SELECT max(id) FROM ximu WHERE qiye_id = ?", {firm}).toInt();
        LocalRows rows(program_->databasePath());
        // The local copy points at that portal record through R_ID. SHXI is null, blank or a
        // string, depending on the data row.
        rows.insert("INSERT INTO XIMU (QIYE_ID, R_ID, XIMU, JIGEX, GESH, SHXI, NOTH) "
                    "VALUES (?, ?, '旧书', 9, 1, ?, 1)",
                    {local, portalId, localAttributes});
        auto *w = open<FrmXIMU>("FrmXIMU");
        QCOMPARE(w->ListView1->topLevelItemCount(), 1);
        // Renamed so that there is something to save.
        retype(w->txtFields[2], "旧书二版");
        portal.clearRequests();
        press(w, w->Save);
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("网络保存成功！！！"));
        const auto gets = saves(portal, "GET");
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets.first().value(u"stother").value_or(QString()),
                 QStringLiteral("id=%1 and qiye_id=%2").arg(portalId).arg(firm));
        // SHXI is sent only when the local copy holds a non-blank string.
        QCOMPARE(names(gets.first().params).contains(QStringLiteral("SHXI")), sent);
        // Name and attributes are read together, for example "旧书二版|红,精装," when nothing was sent.
        QCOMPARE(portal.scalar("SELECT ximu || '|' || shxi FROM ximu WHERE id = ?", {portalId})
                     .toString(),
                 QStringLiteral("旧书二版|") + portalAfter);
    }

    // existing plus the one added item gives the list sizes in the row names: 48 + 1 = 49, 49 + 1
    // = 50, 59 + 1 = 60.
    void uploadGateByListSizeAndLevel_data() {
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("uploads");
        QTest::newRow("free member, 49 items") << 48 << 0 << true;
        QTest::newRow("free member, 50 items") << 49 << 0 << false;
        QTest::newRow("full member, 50 items") << 49 << 1 << true;
        QTest::newRow("VIP member, 60 items") << 59 << 2 << true;
    }
    void uploadGateByListSizeAndLevel() {
        QFETCH(int, existing);
        QFETCH(int, level);
        QFETCH(bool, uploads);
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        // The first local account of a fresh file gets id 1.
        LocalRows(program_->databasePath()).addGoods(1, existing);
        QCOMPARE(login(&portal, "70002", level), 1);
        auto *w = open<FrmXIMU>("FrmXIMU");
        QCOMPARE(w->ListView1->topLevelItemCount(), existing);
        addNewItem(w, "Gate");
        portal.clearRequests();
        press(w, w->Save);
        QCOMPARE(saves(portal, "GET").size(), uploads ? 1 : 0);
        QCOMPARE(w->StatusBar1->currentMessage(), uploads ? QStringLiteral("网络保存成功！！！")
                                                          : QStringLiteral("本地保存成功！！！"));
        LocalRows rows(program_->databasePath());
        // The local save happens whether or not the upload does.
        QCOMPARE(rows.count("XIMU", "QIYE_ID = 1"), existing + 1);
        // Only an uploaded item gets a portal id back.
        QCOMPARE(rows.count("XIMU", "XIMU = 'Gate' AND R_ID > 0"), uploads ? 1 : 0);
    }

    void localLoginSavesLocallyOnly() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        LocalRows(program_->databasePath()).addGoods(1, 2);
        // Going offline before the login makes it a local login (mode 2).
        goOffline();
        QCOMPARE(login(nullptr, "70003", 2), 1);
        QCOMPARE(session().LoginMode, 2);
        // The portal is configured and reachable, yet a local login never uploads.
        Config::WebRoot = portal.webRoot();
        Config::AccessType = 2;
        // Both windows stay open; the second is opened while the first is still loaded.
        for (const QString name : {"FrmXIMU", "FrmFUWU"}) {
            auto *w = open<LocalCatalogueForm>(name);
            addNewItem(w, "Offline");
            portal.clearRequests();
            press(w, w->Save);
            QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("本地保存成功！！！"));
            // Not even a request to another page is made.
            QVERIFY(portal.requests().isEmpty());
        }
        LocalRows rows(program_->databasePath());
        // R_ID stays 0 in both tables.
        QCOMPARE(rows.count("XIMU", "XIMU = 'Offline' AND QIYE_ID = 1 AND R_ID = 0"), 1);
        QCOMPARE(rows.count("FUWU", "XIMU = 'Offline' AND QIYE_ID = 1 AND R_ID = 0"), 1);
    }

    void refusedOrLargeUploadIds_data() {
        QTest::addColumn<int>("storedRid");
        QTest::addColumn<bool>("accepted");
        // Goods 1 of the seed belongs to another firm: the portal answers 0.
        QTest::newRow("another firm's record") << 1 << false;
        // Ids beyond 16 bits travel whole; the portal files it as a new record.
        QTest::newRow("id above 32767") << 40000 << true;
    }
    void refusedOrLargeUploadIds() {
        QFETCH(int, storedRid);
        QFETCH(bool, accepted);
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        LocalRows rows(program_->databasePath());
        // A local record that already claims the given portal id; QIYE_ID 1 is the account login()
        // creates next.
        rows.insert(
            "INSERT INTO XIMU (R_ID, QIYE_ID, XIMU, JIGEX, GESH) VALUES (?, 1, 'Old', 3, 1)",
            {storedRid});
        int firm = 0;
        QCOMPARE(login(&portal, "70004", 1, &firm), 1);
        auto *w = open<FrmXIMU>("FrmXIMU");
        retype(w->txtFields[2], "Changed");
        portal.clearRequests();
        press(w, w->Save);
        // The stored id is sent as it is, for example 40000 and not a 16-bit wrapped value.
        QCOMPARE(saves(portal, "GET").first().value(u"stother").value_or(QString()),
                 QStringLiteral("id=%1 and qiye_id=%2").arg(storedRid).arg(firm));
        // R_ID after the save: a new portal id when accepted, or the old one when refused.
        const int rid = rows.row("SELECT R_ID FROM XIMU WHERE XIMU = 'Changed'").value(0).toInt();
        if (accepted) {
            QVERIFY(rid > 0 && rid != storedRid);
            QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("网络保存成功！！！"));
        } else {
            QCOMPARE(rid, storedRid);
            QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("网络保存失败！！！"));
            QCOMPARE(portal.scalar("SELECT qiye_id FROM ximu WHERE id = 1").toInt(), 1);
            // Waits so that a POST, if one were sent, would be logged before the check below.
            QTest::qWait(100);
            QVERIFY(saves(portal, "POST").isEmpty());
        }
        // The record counts as saved in both cases, because the local save succeeded.
        QVERIFY(!w->Dirty);
    }

    void printSavesFirstThenListsEveryRow() {
        LocalRows rows(program_->databasePath());
        rows.addGoods(1, 3);
        // Goods of account 2, which must not appear in account 1's catalogue.
        rows.addGoods(2, 2, "别家商品");
        goOffline();
        QCOMPARE(login(nullptr, "70005", 0), 1);
        auto *w = open<FrmXIMU>("FrmXIMU");
        QCOMPARE(w->ListView1->topLevelItemCount(), 3);
        retype(w->txtFields[2], "改过的商品");
        // Print first saves the pending edit. The status message here names neither the local nor
        // the network save.
        press(w, w->Print);
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("保存成功！！！"));
        QVERIFY(!w->Dirty);
        QCOMPARE(rows.count("XIMU", "XIMU = '改过的商品' AND QIYE_ID = 1"), 1);

        Report::Document &report = Report::get("rptXIMU");
        QVERIFY(report.preview());
        QCOMPARE(report.preview()->windowTitle(), QStringLiteral("商品目录单"));
        const Report::Pages pages = report.pages();
        QCOMPARE(pages.count(), 1);
        const QStringList texts = pages.texts(0);
        // "改过的商品" replaced item 1; "4.5" is item 3's price (3 × 1.5); "1/1" is the page counter.
        for (const char *t : {"商品目录/报价单", "编号:", "名称:", "价格:", "包箱:", "数量:",
                              "金额:", "改过的商品", "商品2", "商品3", "NO-2", "4.5", "1/1"})
            QVERIFY2(texts.contains(QString::fromUtf8(t)), t);
        QVERIFY(!texts.join('|').contains("别家商品"));
        // The date uses the pattern yyyy年M月d日, without leading zeros.
        QVERIFY(texts.contains(QDate::currentDate().toString("yyyy年M月d日")));
    }

    void catalogueOfThreePages() {
        // As many rows as fill two pages, and a few more.
        const Report::Layout layout = Catalogue::rptXIMU();
        // Page height less the margins, header and footer gives the space for detail rows, all in
        // twips. Integer division gives the rows that fit on one page.
        const int body = layout.pageTwips().height() - layout.marginTop - layout.marginBottom -
                         layout.pageHeader.height - layout.pageFooter.height;
        const int perPage = body / layout.detail.height;
        LocalRows rows(program_->databasePath());
        // Two full pages plus five rows. If 20 rows fit on a page, 45 rows split 20, 20 and 5,
        // which makes three pages.
        rows.addGoods(1, 2 * perPage + 5);
        goOffline();
        QCOMPARE(login(nullptr, "70006", 0), 1);
        auto *w = open<FrmXIMU>("FrmXIMU");
        press(w, w->Print);
        const Report::Pages pages = Report::get("rptXIMU").pages();
        QCOMPARE(pages.count(), 3);
        int listed = 0;
        for (int p = 0; p < 3; ++p) {
            const QStringList texts = pages.texts(p);
            QVERIFY(texts.contains(QStringLiteral("%1/3").arg(p + 1)));
            QCOMPARE(texts.first(), QStringLiteral("商品目录/报价单"));
            // Counts the item names on each page; every page is expected to start with the
            // heading.
            listed += int(texts.filter(QRegularExpression("^商品\\d+$")).size());
        }
        QCOMPARE(listed, 2 * perPage + 5);
        QCOMPARE(Report::get("rptXIMU").preview()->pageCount(), 3);
    }

    void servicesUploadWithoutAttributes() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        LocalRows rows(program_->databasePath());
        // A service that holds attributes locally, with no portal id yet.
        rows.insert("INSERT INTO FUWU (QIYE_ID, XIMU, JIGEX, SHXI) VALUES (1, '维修', 80, 'a,b,')");
        int firm = 0;
        QCOMPARE(login(&portal, "70007", 0, &firm), 1);
        auto *w = open<FrmFUWU>("FrmFUWU");
        QCOMPARE(w->windowTitle(), QStringLiteral("服务登记(本地)"));
        // The services window has no Print action and no boxes 5 to 7.
        QVERIFY(!w->Print);
        QVERIFY(!w->txtFields[5] && !w->txtFields[6] && !w->txtFields[7]);
        // Box 9 shows the stored attributes.
        QCOMPARE(qobject_cast<QLineEdit *>(w->txtFields[9])->text(), QStringLiteral("a,b,"));
        retype(w->txtFields[2], "上门维修");
        portal.clearRequests();
        press(w, w->Save);
        const auto gets = saves(portal, "GET");
        QCOMPARE(gets.size(), 1);
        // The services upload sends no SHXI and none of the goods-only category or box fields.
        QCOMPARE(names(gets.first().params),
                 QStringList({"stable", "structn", "stother", "QIYE_ID", "QIYE", "XIMU_NO", "XIMU",
                              "JIGEX", "ZHKO", "NOTH"}));
        // The table name is sent upper-case here, while goods send "ximu".
        QCOMPARE(gets.first().params[0].second, QStringLiteral("FUWU"));
        QCOMPARE(gets.first().params[2].second, QStringLiteral("id=0 and qiye_id=%1").arg(firm));
        const QVariantList stored = rows.row("SELECT R_ID, SHXI, XIMU FROM FUWU");
        QVERIFY(stored[0].toInt() > 0);
        // The local attributes survive the save untouched.
        QCOMPARE(stored[1].toString(), QStringLiteral("a,b,"));
        QCOMPARE(stored[2].toString(), QStringLiteral("上门维修"));
        QCOMPARE(portal.scalar("SELECT ximu FROM fuwu WHERE id = ?", {stored[0]}).toString(),
                 QStringLiteral("上门维修"));
        QTRY_COMPARE(saves(portal, "POST").size(), 1);

        // A new service: its own texts; the hidden attribute box keeps what it held.
        press(w, w->Add);
        QCOMPARE(w->ListView1->currentItem()->text(0), QStringLiteral("新添服务"));
        QCOMPARE(qobject_cast<QLineEdit *>(w->txtFields[2])->text(), QStringLiteral("新添服务"));
        QCOMPARE(qobject_cast<QLineEdit *>(w->txtFields[1])->text(), QStringLiteral("NO"));
        QCOMPARE(qobject_cast<QPlainTextEdit *>(w->txtFields[8])->toPlainText(), QString());
        QCOMPARE(qobject_cast<QLineEdit *>(w->txtFields[9])->text(), QStringLiteral("a,b,"));
        QVERIFY(w->Dirty);
    }

    // A price that is no number is named in a message and takes the focus,
    // in both windows; nothing is stored or sent, and the record stays changed.
    void priceTheColumnCannotTake_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("goods") << "FrmXIMU";
        QTest::newRow("services") << "FrmFUWU";
    }
    void priceTheColumnCannotTake() {
        QFETCH(QString, window);
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        LocalRows rows(program_->databasePath());
        const QString table = window == "FrmXIMU" ? "XIMU" : "FUWU";
        rows.insert("INSERT INTO " + table + " (QIYE_ID, XIMU, JIGEX) VALUES (1, 'Kept', 5)");
        QCOMPARE(login(&portal, "70008", 1), 1);
        auto *w = open<LocalCatalogueForm>(window);
        // The main window is activated and awaited so that the focus checks below run in an active
        // window.
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        retype(w->txtFields[2], "Lost?");
        auto *price = qobject_cast<QLineEdit *>(w->txtFields[3]);
        // The text is set directly, not typed.
        price->setText(QStringLiteral("abc"));
        // Focus is put elsewhere so that the later check shows the failed save moving it to the
        // price box.
        w->txtFields[2]->setFocus();
        portal.clearRequests();
        MsgBox::clearLog();
        press(w, w->Save);
        // Exactly one message, for the price.
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("价格：必须是数值,请重新输入"));
        QTRY_VERIFY(price->hasFocus());
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("本地保存失败！！！"));
        QVERIFY(w->Dirty);
        QVERIFY(portal.requests().isEmpty());
        // The stored row still holds the values seeded before the window opened.
        QCOMPARE(rows.row("SELECT XIMU, JIGEX FROM " + table),
                 QVariantList({QStringLiteral("Kept"), 5}));

        // Closing: Yes tries the save again, fails and keeps the window with its edits.
        MsgBox::clearLog();
        // Yes to the unsaved-data question tries the save, which fails on the price again. The log
        // then holds the question and the price message, and the window stays open.
        MsgBox::queueAnswer(QMessageBox::Yes);
        w->close();
        QCOMPARE(MsgBox::log().size(), 2);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("数据尚未保存，是否保存"));
        QCOMPARE(MsgBox::log().last().text, QStringLiteral("价格：必须是数值,请重新输入"));
        QVERIFY(Forms::isLoaded(window));
        QCOMPARE(qobject_cast<QLineEdit *>(w->txtFields[3])->text(), QStringLiteral("abc"));
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("本地保存失败！！！"));
        // A valid price lets the same question save and close.
        retype(w->txtFields[3], "6");
        MsgBox::queueAnswer(QMessageBox::Yes);
        w->close();
        QVERIFY(!Forms::isLoaded(window));
        QCOMPARE(rows.row("SELECT XIMU, JIGEX FROM " + table),
                 QVariantList({QStringLiteral("Lost?"), 6}));
        // This login was online, yet the close question's save makes no request.
        QVERIFY(portal.requests().isEmpty()); // the close question never uploads
    }

    void clickDropsEditsWithoutQuestion() {
        LocalRows rows(program_->databasePath());
        rows.addGoods(1, 2);
        goOffline();
        QCOMPARE(login(nullptr, "70009", 0), 1);
        auto *w = open<FrmXIMU>("FrmXIMU");
        auto *name = qobject_cast<QLineEdit *>(w->txtFields[2]);
        QCOMPARE(name->text(), QStringLiteral("商品1"));
        // An edited name is dropped when another item is clicked: the box shows item 2, the record
        // is not changed and closing asks nothing.
        retype(name, "Edited");
        clickItem(w->ListView1, w->ListView1->topLevelItem(1));
        QCOMPARE(name->text(), QStringLiteral("商品2"));
        QVERIFY(!w->Dirty);
        MsgBox::clearLog();
        w->close();
        QVERIFY(!Forms::isLoaded("FrmXIMU"));
        QVERIFY(MsgBox::log().isEmpty());
        QCOMPARE(rows.count("XIMU", "XIMU = 'Edited'"), 0);
    }

    // A record another window changed since this one read it: the save and
    // the close question's "是" store nothing and say why and what to do.
    void aRecordChangedElsewhereIsNamed_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("goods") << "FrmXIMU";
        QTest::newRow("services") << "FrmFUWU";
    }
    void aRecordChangedElsewhereIsNamed() {
        QFETCH(QString, window);
        const QString table = window == "FrmXIMU" ? "XIMU" : "FUWU";
        LocalRows rows(program_->databasePath());
        rows.insert("INSERT INTO " + table + " (QIYE_ID, XIMU, JIGEX) VALUES (1, 'Old', 5)");
        // The session is set directly, with local account 1 and a local login; no login window or
        // QYXX row is used.
        testSession().OwnLocalId = 1;
        testSession().LoginMode = 2;
        auto *w = open<LocalCatalogueForm>(window);
        // insert() runs this UPDATE too; its return is ignored. It changes the stored row after
        // the window has read it.
        rows.insert("UPDATE " + table + " SET XIMU = 'Elsewhere', JIGEX = 7");
        retype(w->txtFields[2], "Here");
        const QString changed = QStringLiteral(
            "本地保存失败：该记录已在其它窗口中修改，请关闭本窗口（不保存）并重新打开后再修改");
        press(w, w->Save);
        QCOMPARE(w->StatusBar1->currentMessage(), changed);
        QVERIFY(w->Dirty);
        // Yes retries the save, which fails the same way, so the window stays loaded with the same
        // message.
        MsgBox::queueAnswer(QMessageBox::Yes);
        w->close();
        QVERIFY(Forms::isLoaded(window));
        QCOMPARE(w->StatusBar1->currentMessage(), changed);
        QCOMPARE(rows.row("SELECT XIMU, JIGEX FROM " + table),
                 QVariantList({QStringLiteral("Elsewhere"), 7}));
        // Reopened, the window shows the stored record and saves over it.
        MsgBox::queueAnswer(QMessageBox::No);
        w->close();
        QVERIFY(!Forms::isLoaded(window));
        // Reopened, the window reads the stored values, and saving over them succeeds.
        w = open<LocalCatalogueForm>(window);
        QCOMPARE(qobject_cast<QLineEdit *>(w->txtFields[2])->text(), QStringLiteral("Elsewhere"));
        retype(w->txtFields[2], "Here");
        press(w, w->Save);
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("本地保存成功！！！"));
        QCOMPARE(rows.row("SELECT XIMU FROM " + table).value(0).toString(), QStringLiteral("Here"));
    }

    void checkMarkSavedWithRecord_data() {
        QTest::addColumn<bool>("online");
        QTest::newRow("connection") << true;
        QTest::newRow("no connection") << false;
    }
    void checkMarkSavedWithRecord() {
        QFETCH(bool, online);
        LocalRows rows(program_->databasePath());
        rows.addGoods(1, 2); // 商品1 published, 商品2 not
        testSession().OwnLocalId = 1;
        testSession().LoginMode = 2;
        // The online row keeps the AccessType 2 set in init(), which counts as a connection.
        if (!online) goOffline();
        auto *w = open<FrmXIMU>("FrmXIMU");
        auto *name = qobject_cast<QLineEdit *>(w->txtFields[2]);
        QTreeWidgetItem *second = w->ListView1->topLevelItem(1);
        QCOMPARE(second->checkState(0), Qt::Unchecked);
        // Online, checking the item selects it and marks it changed. Offline, only the mark
        // changes.
        second->setCheckState(0, Qt::Checked);
        if (online) {
            // The checked item is shown and counts as changed.
            QCOMPARE(w->ListView1->currentItem(), second);
            QCOMPARE(name->text(), QStringLiteral("商品2"));
            QVERIFY(w->Dirty);
        } else {
            // Only the mark changes; the next save of that item stores it.
            QCOMPARE(w->ListView1->currentItem(), w->ListView1->topLevelItem(0));
            QCOMPARE(name->text(), QStringLiteral("商品1"));
            QVERIFY(!w->Dirty);
            // Offline, the item is selected and its remark edited, so the next save stores the
            // mark with the record.
            clickItem(w->ListView1, second);
            retype(w->txtFields[4], "Remark");
        }
        press(w, w->Save);
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("本地保存成功！！！"));
        // Item 2's mark is stored as 1; item 1 keeps the 1 it was seeded with.
        QCOMPARE(rows.row("SELECT NOTH FROM XIMU WHERE XIMU = '商品2'").value(0).toInt(), 1);
        QCOMPARE(rows.row("SELECT NOTH FROM XIMU WHERE XIMU = '商品1'").value(0).toInt(), 1);
    }

    // Leaving a number box that holds no number names the box.
    void numericBoxesRefuseText_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::newRow("empty price") << "FrmXIMU" << 3 << ""
                                     << "价格：必须是数值,请重新输入";
        QTest::newRow("text price") << "FrmXIMU" << 3 << "x1"
                                    << "价格：必须是数值,请重新输入";
        QTest::newRow("price") << "FrmXIMU" << 3 << " 12.5 "
                               << "";
        QTest::newRow("units per box") << "FrmXIMU" << 5 << "a"
                                       << "箱/包：必须是数值,请重新输入";
        QTest::newRow("remark") << "FrmXIMU" << 4 << ""
                                << "";
        QTest::newRow("service price") << "FrmFUWU" << 3 << "abc"
                                       << "价格：必须是数值,请重新输入";
        QTest::newRow("service description") << "FrmFUWU" << 4 << "abc"
                                             << "";
    }
    void numericBoxesRefuseText() {
        QFETCH(QString, window);
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // A local login mode is set without any account or login window.
        testSession().LoginMode = 2;
        auto *w = open<LocalCatalogueForm>(window);
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        // Focus is given with a mouse reason and awaited before the text is typed.
        w->txtFields[box]->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(w->txtFields[box]->hasFocus());
        retype(w->txtFields[box], text);
        MsgBox::clearLog();
        // Tab leaves the box, which is when the box's value is checked.
        QTest::keyClick(w->txtFields[box], Qt::Key_Tab);
        QCOMPARE(MsgBox::log().size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) QCOMPARE(MsgBox::log().first().text, message);
    }

    // Box 4 is a free remark in both windows: a new record's starts at
    // "说明", and any text is stored and uploaded as typed, without a message.
    void uploadSendsTheRemarkAsTyped_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("remark"); // box 4 as saved
        QTest::newRow("new goods") << "FrmXIMU"
                                   << "说明";
        QTest::newRow("goods remark text") << "FrmXIMU"
                                           << "买十送一";
        QTest::newRow("goods number") << "FrmXIMU"
                                      << "0.85";
        QTest::newRow("goods empty") << "FrmXIMU"
                                     << "";
        QTest::newRow("goods blanks kept") << "FrmXIMU"
                                           << " 八折 ";
        QTest::newRow("new service") << "FrmFUWU"
                                     << "说明";
    }
    void uploadSendsTheRemarkAsTyped() {
        QFETCH(QString, window);
        QFETCH(QString, remark);
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        int firm = 0;
        QCOMPARE(login(&portal, "70012", 1, &firm), 1);
        auto *w = open<LocalCatalogueForm>(window);
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        auto *box4 = qobject_cast<QLineEdit *>(w->txtFields[4]);
        press(w, w->Add);
        // A new record's box 4 starts at "说明".
        QCOMPARE(box4->text(), QStringLiteral("说明"));
        // The click on the new item enables Save before the name and remark are set.
        clickItem(w->ListView1, w->ListView1->currentItem());
        retype(w->txtFields[2], "Upload");
        // Set directly, so empty text and surrounding blanks reach the save as given.
        box4->setText(remark);
        portal.clearRequests();
        MsgBox::clearLog();
        press(w, w->Save);
        const QString table = window == "FrmXIMU" ? "XIMU" : "FUWU";
        LocalRows rows(program_->databasePath());
        // The local ZHKO equals box 4 exactly, blanks included.
        QCOMPARE(
            rows.row("SELECT ZHKO FROM " + table + " WHERE XIMU = 'Upload'").value(0).toString(),
            remark);
        QVERIFY(MsgBox::log().isEmpty());
        QCOMPARE(w->StatusBar1->currentMessage(), QStringLiteral("网络保存成功！！！"));
        const auto gets = saves(portal, "GET");
        QCOMPARE(gets.size(), 1);
        // The uploaded ZHKO parameter equals box 4 exactly too.
        QCOMPARE(gets.first().value(u"ZHKO").value_or(QString()), remark);
        const int portalId =
            rows.row("SELECT R_ID FROM " + table + " WHERE XIMU = 'Upload'").value(0).toInt();
        QVERIFY(portalId > 0);
        // The portal tables are named in lower case.
        QCOMPARE(portal.scalar("SELECT zhko FROM " + table.toLower() + " WHERE id = ?", {portalId})
                     .toString(),
                 remark);
    }
};

// Runs each private slot as a test, with init() before it and cleanup() after it.
QTEST_MAIN(TestLocalCatalogue)
#include "tst_localcatalogue.moc"
