// The settings dialog: loading, saving, the first run and the values read back
// into the process-wide variables.
#include "app/frminternet.h"
#include "base/config.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "base/transfercontrol.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {
const char *const kKeys[] = {"WebServer", "AccessType", "Proxy",    "Unicode",
                             "AutoDial",  "AutoPeer",   "PageSize", "ViewPict"};

// Reads one key through SettingsStore with a Latin-1 name. Tests compare the result with an empty
// QString to show that a key was never written.
QString stored(const char *key) {
    return SettingsStore::get(QString::fromLatin1(key));
}
void store(const char *key, const QString &value) {
    SettingsStore::set(QString::fromLatin1(key), value);
}

// Loads the form without showing it, as dialogLayout checks, so each test drives the controls and
// buttons directly.
FormBase *openDialog() {
    return Forms::load(QStringLiteral("FrmINTERNET"));
}

// Looks up a child by object name and type. A missing or differently typed control stops the whole
// run with qFatal instead of returning null, so callers can use the pointer at once.
template <class W> W *control(FormBase *form, const char *name) {
    W *w = form->findChild<W *>(QString::fromLatin1(name));
    if (!w) qFatal("control %s missing", name);
    return w;
}

// QPushButton::click emits clicked synchronously, so whatever the dialog does on that button has
// already happened when this returns.
void click(FormBase *form, const char *button) {
    control<QPushButton>(form, button)->click();
}

QStringList listEntries(FormBase *form) {
    // Entry texts of the proxy list List1 in row order. An empty list gives an empty QStringList.
    auto *list = control<QListWidget>(form, "List1");
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}

// Index of the checked option among names, -1 when none is checked.
int checkedOption(FormBase *form, const QList<const char *> &names) {
    // Stays -1 when no option is checked. For example, with Option4 unchecked, Option5 checked and
    // Option6 unchecked, it returns 1.
    int found = -1;
    for (int i = 0; i < names.size(); ++i)
        if (control<QRadioButton>(form, names[i])->isChecked()) {
            // -2 differs from -1 and from every index, so any compare against an expected option
            // fails when two are checked.
            if (found >= 0) return -2; // two at once: never valid
            found = i;
        }
    return found;
}

// Option1 to Option3 are the access choices, stored under AccessType as 0 to 2 and read into
// Config::AccessType.
const QList<const char *> kAccessOptions{"Option1", "Option2", "Option3"};
// Option4 to Option6 are the fetch choices, stored under Unicode as 0 to 2 and read into
// session().FetchMode.
const QList<const char *> kFetchOptions{"Option4", "Option5", "Option6"};
} // namespace

// Command3 confirms, Command4 cancels, Command1 adds the proxy text to List1 and Command2 removes
// the selected list entry. With no WebServer stored, the dialog behaves as on the first run.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::init(); }
    void init() { TestEnv::resetState(); }
    void cleanup() {
        // Not through the unload handler: it would store the dialog's values.
        if (Forms::isLoaded(QStringLiteral("FrmINTERNET"))) {
            // With a server stored the dialog counts as a later run, where leaving without
            // confirming writes nothing, as cancelLaterStoresNothing checks.
            store("WebServer", QStringLiteral("cleanup"));
            Forms::unload(QStringLiteral("FrmINTERNET"));
        }
        // Unloaded forms are deleted later. Flushing DeferredDelete destroys the dialog, so the
        // next load builds a fresh one; tests do the same before reopening.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TestEnv::resetState();
        // Confirming sets the transfer singleton, so its access type and proxy are put back to 0
        // and none for the next test.
        TransferControl::instance().setAccessType(0);
        TransferControl::instance().setProxy(QString());
    }

    // Checks the title, the five tab captions in order, and one control on each tab.
    void dialogLayout() {
        FormBase *f = openDialog();
        QCOMPARE(f->windowTitle(), QStringLiteral("网络设置"));
        auto *tabs = control<QTabWidget>(f, "SSTab1");
        QCOMPARE(tabs->count(), 5);
        const QStringList titles{"服务器设置", "网络代理", "协议方式", "默认选择", "系统选择"};
        for (int i = 0; i < titles.size(); ++i)
            QCOMPARE(tabs->tabText(i), titles[i]);
        // Each control sits on its own tab.
        QVERIFY(tabs->widget(0)->isAncestorOf(control<QLineEdit>(f, "TextWebServer")));
        QVERIFY(tabs->widget(1)->isAncestorOf(control<QListWidget>(f, "List1")));
        QVERIFY(tabs->widget(2)->isAncestorOf(control<QRadioButton>(f, "Option6")));
        QVERIFY(tabs->widget(3)->isAncestorOf(control<QCheckBox>(f, "CheckAutoPeer")));
        QVERIFY(tabs->widget(4)->isAncestorOf(control<QLineEdit>(f, "TextPage")));
        // The load does not show the dialog: the caller decides modal or not.
        QVERIFY(!f->isVisible());
    }

    // Return confirms, Escape cancels, wherever the focus is in the dialog.
    void returnAndEscape_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("saved");
        QTest::newRow("return in the page size") << "TextPage" << int(Qt::Key_Return) << true;
        QTest::newRow("enter in the server box") << "TextWebServer" << int(Qt::Key_Enter) << true;
        QTest::newRow("escape in the page size") << "TextPage" << int(Qt::Key_Escape) << false;
        QTest::newRow("escape on a tick box") << "CheckViewPict" << int(Qt::Key_Escape) << false;
    }
    // Forms::show opens the dialog without a modal loop. Because WebServer is stored this is a
    // later run, so Escape leaves PageSize at 10 and Config::PageSize at its reset value 0, while
    // Return or Enter store and read back 25.
    void returnAndEscape() {
        QFETCH(QString, box);
        QFETCH(int, key);
        QFETCH(bool, saved);
        store("WebServer", QStringLiteral("portal.example"));
        store("PageSize", QStringLiteral("10"));
        FormBase *f = Forms::show(QStringLiteral("FrmINTERNET"));
        control<QLineEdit>(f, "TextPage")->setText(QStringLiteral("25"));
        // Looked up as a plain QWidget because the row may name a line edit or a check box.
        QWidget *target = f->findChild<QWidget *>(box);
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key(key));
        QVERIFY(!Forms::isLoaded(QStringLiteral("FrmINTERNET")));
        QCOMPARE(stored("PageSize"), saved ? QStringLiteral("25") : QStringLiteral("10"));
        QCOMPARE(Config::PageSize, saved ? 25 : 0);
    }

    // However the first run ends, the dialog's values are stored.
    void firstRunStoresDesignValues_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("close box") << "close";
        QTest::newRow("confirm") << "confirm";
        QTest::newRow("modal, cancel") << "modal";
    }
    // No WebServer is stored, so every way out of this first run writes the design values.
    void firstRunStoresDesignValues() {
        QFETCH(QString, how);
        bool wasModal = false;
        if (how == QLatin1String("modal")) {
            // showModal runs its own event loop, so this timer fires inside it. It records whether
            // the dialog is the active modal widget and then cancels it; without the click,
            // showModal would not return.
            QTimer::singleShot(100, this, [&wasModal] {
                FormBase *f = Forms::get(QStringLiteral("FrmINTERNET"));
                wasModal = f && f->isShownModal() && QApplication::activeModalWidget() == f;
                if (f) click(f, "Command4");
            });
            Forms::showModal(QStringLiteral("FrmINTERNET"));
            QVERIFY(wasModal);
        } else {
            FormBase *f = openDialog();
            // Design values while nothing is stored.
            QCOMPARE(control<QLineEdit>(f, "TextWebServer")->text(),
                     QStringLiteral("127.0.0.1:8080"));
            QCOMPARE(checkedOption(f, kAccessOptions), 0);
            QCOMPARE(checkedOption(f, kFetchOptions), 1);
            QCOMPARE(control<QLineEdit>(f, "TextPage")->text(), QStringLiteral("10"));
            QVERIFY(listEntries(f).isEmpty());
            for (const char *box : {"CheckViewPict", "CheckAutoDial", "CheckAutoPeer"})
                QVERIFY(!control<QCheckBox>(f, box)->isChecked());
            if (how == QLatin1String("close")) {
                // close only acts on a shown window. Either close reports success or the form is
                // already unloaded by its close handling.
                f->show();
                QVERIFY(f->close() || !Forms::isLoaded(QStringLiteral("FrmINTERNET")));
            } else {
                click(f, how == QLatin1String("cancel") ? "Command4" : "Command3");
            }
        }
        QVERIFY(!Forms::isLoaded(QStringLiteral("FrmINTERNET")));
        // Unicode 1 matches the default checked Option5, and AccessType 0 matches the default
        // Option1.
        QCOMPARE(stored("WebServer"), QStringLiteral("127.0.0.1:8080"));
        QCOMPARE(stored("AccessType"), QStringLiteral("0"));
        QCOMPARE(stored("Proxy"), QString());
        QCOMPARE(stored("Unicode"), QStringLiteral("1"));
        QCOMPARE(stored("AutoDial"), QStringLiteral("0"));
        QCOMPARE(stored("AutoPeer"), QStringLiteral("0"));
        QCOMPARE(stored("PageSize"), QStringLiteral("10"));
        QCOMPARE(stored("ViewPict"), QStringLiteral("0"));
        // Only the confirm button reads the values into memory; the start-up
        // reads them itself after the first-run dialog.
        QCOMPARE(Config::PageSize, how == QLatin1String("confirm") ? 10 : 0);
        QCOMPARE(session().FetchMode, how == QLatin1String("confirm") ? 1 : 0);
    }

    // A stored server makes this a later run: Cancel drops every edit, keys that were never
    // written stay empty, and the transfer access type stays 0.
    void cancelLaterStoresNothing() {
        store("WebServer", QStringLiteral("portal.example:80"));
        FormBase *f = openDialog();
        control<QLineEdit>(f, "TextWebServer")->setText(QStringLiteral("other:1"));
        control<QLineEdit>(f, "TextPage")->setText(QStringLiteral("20"));
        control<QRadioButton>(f, "Option3")->setChecked(true);
        click(f, "Command4");
        QVERIFY(!Forms::isLoaded(QStringLiteral("FrmINTERNET")));
        QCOMPARE(stored("WebServer"), QStringLiteral("portal.example:80"));
        QCOMPARE(stored("PageSize"), QString());
        QCOMPARE(stored("AccessType"), QString());
        QCOMPARE(TransferControl::instance().accessType(), 0);
    }

    // Command1 trims the text, appends it to List1 and clears the box. Confirming joins the
    // entries as "HTTP=" plus the entry, separated by one blank, and writes the result to the
    // store, Config::Proxy and TransferControl.
    void proxyEntriesRoundTrip() {
        store("WebServer", QStringLiteral("portal.example:80"));
        FormBase *f = openDialog();
        auto *text = control<QLineEdit>(f, "TextProxy");
        text->setText(QStringLiteral("  1.2.3.4:80 "));
        click(f, "Command1");
        QCOMPARE(text->text(), QString());
        text->setText(QStringLiteral("5.6.7.8:8080"));
        click(f, "Command1");
        // Option3 is index 2, stored as AccessType 2.
        control<QRadioButton>(f, "Option3")->setChecked(true);
        click(f, "Command3");
        const QString expected = QStringLiteral("HTTP=1.2.3.4:80 HTTP=5.6.7.8:8080");
        QCOMPARE(stored("Proxy"), expected);
        QCOMPARE(stored("AccessType"), QStringLiteral("2"));
        QCOMPARE(Config::Proxy, expected);
        QCOMPARE(Config::AccessType, 2);
        QCOMPARE(TransferControl::instance().proxy(), expected);
        QCOMPARE(TransferControl::instance().accessType(), 2);

        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Reopening splits the stored proxy text back into the two entries and checks the stored
        // access option.
        f = openDialog();
        QCOMPARE(listEntries(f), QStringList({"1.2.3.4:80", "5.6.7.8:8080"}));
        QCOMPARE(checkedOption(f, kAccessOptions), 2);

        // "删除" removes the selected entry only.
        auto *list = control<QListWidget>(f, "List1");
        // With no current row, Command2 removes nothing and the count stays 2.
        list->clearSelection();
        list->setCurrentRow(-1);
        click(f, "Command2");
        QCOMPARE(list->count(), 2);
        list->setCurrentRow(0);
        click(f, "Command2");
        QCOMPARE(listEntries(f), QStringList({"5.6.7.8:8080"}));
        // An empty "添加" adds an empty entry.
        click(f, "Command1");
        click(f, "Command3");
        QCOMPARE(stored("Proxy"), QStringLiteral("HTTP=5.6.7.8:8080 HTTP="));
    }

    // A stored proxy text as the list shows it, and as confirming stores it.
    void proxyTextToList_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("two") << "HTTP=1.2.3.4:80 HTTP=5.6.7.8:8080"
                             << QStringList{"1.2.3.4:80", "5.6.7.8:8080"}
                             << "HTTP=1.2.3.4:80 HTTP=5.6.7.8:8080";
        QTest::newRow("one") << "HTTP=proxy:3128" << QStringList{"proxy:3128"} << "HTTP=proxy:3128";
        // The blank after the empty marker is not part of any entry, so the middle entry is empty.
        QTest::newRow("empty entry between")
            << "HTTP=a:1 HTTP= HTTP=b:2" << QStringList{"a:1", "", "b:2"}
            << "HTTP=a:1 HTTP= HTTP=b:2";
        // Without a case-sensitive "HTTP=" marker nothing is listed, and confirming stores an
        // empty text.
        QTest::newRow("without HTTP=") << "1.2.3.4:80" << QStringList{} << "";
        QTest::newRow("lower case") << "http=1.2.3.4:80" << QStringList{} << "";
        // Text before the first marker is dropped.
        QTest::newRow("text before the first")
            << "x HTTP=1.2.3.4:80" << QStringList{"1.2.3.4:80"} << "HTTP=1.2.3.4:80";
        QTest::newRow("second without HTTP=")
            << "HTTP=1.2.3.4:80 5.6.7.8:8080" << QStringList{"1.2.3.4:80 5.6.7.8:8080"}
            << "HTTP=1.2.3.4:80 5.6.7.8:8080";
        // A marker splits entries even with no blank, and confirming adds the blank.
        QTest::newRow("no blank between")
            << "HTTP=a:1HTTP=b:2" << QStringList{"a:1", "b:2"} << "HTTP=a:1 HTTP=b:2";
    }
    void proxyTextToList() {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        QFETCH(QString, storedAfter);
        store("WebServer", QStringLiteral("portal.example:80"));
        store("Proxy", text);
        FormBase *f = openDialog();
        QCOMPARE(listEntries(f), entries);
        click(f, "Command3");
        QCOMPARE(stored("Proxy"), storedAfter);
    }

    // A stored choice selects its option; any other text selects none and is
    // kept by confirming. A number beyond the 16-bit range reads as empty.
    void storedChoiceSelectsOption_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<int>("inMemory");
        for (const char *key : {"AccessType", "Unicode"}) {
            const QString k = QString::fromLatin1(key);
            // Design option when the key is empty: AccessType checks Option1 (0) and Unicode
            // checks Option5 (1), as the first-run test shows.
            const int design = k == QLatin1String("AccessType") ? 0 : 1;
            QTest::addRow("%s 0", key) << k << "0" << 0 << "0" << 0;
            QTest::addRow("%s 1", key) << k << "1" << 1 << "1" << 1;
            QTest::addRow("%s 2", key) << k << "2" << 2 << "2" << 2;
            // 5 is a number with no option: nothing is checked, confirming writes "5" back
            // unchanged and 5 reaches memory.
            QTest::addRow("%s 5", key) << k << "5" << -1 << "5" << 5;
            // Non-numeric text is kept in the store but reads as 0 in memory.
            QTest::addRow("%s text", key) << k << "abc" << -1 << "abc" << 0;
            // 99999 is beyond the 16-bit range, so it is treated like an empty key: the design
            // option is checked and its number is stored.
            QTest::addRow("%s out of range", key)
                << k << "99999" << design << QString::number(design) << design;
            QTest::addRow("%s empty", key)
                << k << "" << design << QString::number(design) << design;
        }
    }
    void storedChoiceSelectsOption() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, option);
        QFETCH(QString, storedAfter);
        QFETCH(int, inMemory);
        const bool access = key == QLatin1String("AccessType");
        store("WebServer", QStringLiteral("portal.example:80"));
        SettingsStore::set(key, text);
        FormBase *f = openDialog();
        QCOMPARE(checkedOption(f, access ? kAccessOptions : kFetchOptions), option);
        click(f, "Command3");
        QCOMPARE(SettingsStore::get(key), storedAfter);
        if (access) {
            QCOMPARE(Config::AccessType, inMemory);
            QCOMPARE(TransferControl::instance().accessType(), inMemory);
        } else {
            QCOMPARE(session().FetchMode, inMemory);
        }
    }

    void confirmReadsVariablesBack() {
        store("WebServer", QStringLiteral("old.example:80"));
        store("Unicode", QStringLiteral("2"));
        Config::WebRoot = QStringLiteral("HTTP://old.example:80/");
        // The login answer gave another fetch mode.
        testSession().LoggedIn = true;
        testSession().LoginMode = 1;
        testSession().FetchMode = 1;
        FormBase *f = openDialog();
        // The option follows the stored Unicode 2, not the session's FetchMode 1. After
        // confirming, FetchMode becomes 2 and replaces the login value.
        QCOMPARE(checkedOption(f, kFetchOptions), 2);
        control<QLineEdit>(f, "TextWebServer")->setText(QStringLiteral("new.example:81"));
        control<QLineEdit>(f, "TextPage")->setText(QStringLiteral("25"));
        control<QCheckBox>(f, "CheckAutoDial")->setChecked(true);
        control<QCheckBox>(f, "CheckAutoPeer")->setChecked(true);
        control<QCheckBox>(f, "CheckViewPict")->setChecked(true);
        // Option2 is access type 1.
        control<QRadioButton>(f, "Option2")->setChecked(true);
        click(f, "Command3");
        QVERIFY(!Forms::isLoaded(QStringLiteral("FrmINTERNET")));
        QCOMPARE(session().FetchMode, 2);
        QCOMPARE(Config::AccessType, 1);
        QCOMPARE(Config::AutoDial, 1);
        QCOMPARE(Config::AutoPeerFlag, 1);
        QCOMPARE(Config::PageSize, 25);
        QCOMPARE(Config::ViewPict, 1);
        QCOMPARE(stored("WebServer"), QStringLiteral("new.example:81"));
        // The new server counts from the next start.
        QCOMPARE(Config::WebRoot, QStringLiteral("HTTP://old.example:80/"));
        // Reopening shows what was stored.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f = openDialog();
        QCOMPARE(control<QLineEdit>(f, "TextWebServer")->text(), QStringLiteral("new.example:81"));
        QCOMPARE(control<QLineEdit>(f, "TextPage")->text(), QStringLiteral("25"));
        QCOMPARE(checkedOption(f, kAccessOptions), 1);
        for (const char *box : {"CheckViewPict", "CheckAutoDial", "CheckAutoPeer"})
            QVERIFY(control<QCheckBox>(f, box)->isChecked());
    }

    void badPageSizeKeepsDialogOpen_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << "abc";
        QTest::newRow("empty") << "";
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-3";
        QTest::newRow("fraction") << "2.5";
        QTest::newRow("number then text") << "12abc";
        QTest::newRow("too large") << "99999";
    }
    // A page size that is not a whole positive number in range, such as 0, -3, 2.5, 12abc or
    // 99999, keeps the dialog open with one message and writes no key at all. The check therefore
    // happens before any store; a valid 15 then goes through.
    void badPageSizeKeepsDialogOpen() {
        QFETCH(QString, text);
        store("WebServer", QStringLiteral("portal.example:80"));
        FormBase *f = openDialog();
        control<QLineEdit>(f, "TextPage")->setText(text);
        click(f, "Command3");
        QVERIFY(Forms::isLoaded(QStringLiteral("FrmINTERNET")));
        // Exactly one message is logged for the failed confirm.
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("必须是数值,请重新输入"));
        QCOMPARE(stored("PageSize"), QString());
        QCOMPARE(stored("AccessType"), QString());
        control<QLineEdit>(f, "TextPage")->setText(QStringLiteral("15"));
        click(f, "Command3");
        QVERIFY(!Forms::isLoaded(QStringLiteral("FrmINTERNET")));
        QCOMPARE(stored("PageSize"), QStringLiteral("15"));
        QCOMPARE(Config::PageSize, 15);
    }

    // The first run left with a page size that is no number stores the design
    // page size instead.
    void firstRunCancelWithBadPageSize() {
        // On the first run Cancel does not validate: no message, and the design PageSize 10 is
        // stored instead of abc.
        FormBase *f = openDialog();
        control<QLineEdit>(f, "TextPage")->setText(QStringLiteral("abc"));
        click(f, "Command4");
        QCOMPARE(stored("PageSize"), QStringLiteral("10"));
        QVERIFY(MsgBox::log().isEmpty());
    }

    void emptyServerConfirmed() {
        FormBase *f = openDialog();
        control<QLineEdit>(f, "TextWebServer")->clear();
        // An empty server passes the confirm check. It is stored empty, and the other keys still
        // get their design values, such as Unicode 1.
        click(f, "Command3");
        QVERIFY(!Forms::isLoaded(QStringLiteral("FrmINTERNET")));
        QCOMPARE(stored("WebServer"), QString());
        QCOMPARE(stored("Unicode"), QStringLiteral("1"));
        // Still no server: the next start opens the dialog again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f = openDialog();
        // An empty stored server counts as none, so the dialog shows the design server again.
        QCOMPARE(control<QLineEdit>(f, "TextWebServer")->text(), QStringLiteral("127.0.0.1:8080"));
    }

    // A flag ticks its box when its leading number is 1. A number beyond the
    // 16-bit range reads as an empty key: the control keeps its design value.
    // Other texts are shown or select no option, and numbers read as their
    // leading number, 0 when there is none.
    void garbageInEveryKey_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("flagSet");
        QTest::addColumn<bool>("outOfRange");
        QTest::newRow("text") << "junk" << 0 << false << false;
        QTest::newRow("huge") << "99999999999999999999" << 0 << false << true;
        QTest::newRow("just beyond") << "32768" << 0 << false << true;
        QTest::newRow("seven") << "7" << 7 << false << false;
        QTest::newRow("minus one") << "-1" << -1 << false << false;
        QTest::newRow("leading one") << "1e5" << 1 << true << false;
        QTest::newRow("one then blank") << "1 x" << 1 << true << false;
        QTest::newRow("control characters") << "\t\x01\x7f" << 0 << false << false;
        QTest::newRow("unicode") << "☃\u00e9中" << 0 << false << false;
    }
    // Every key holds the same value. The server box shows it as stored, and the page box shows it
    // unless it is out of range, when the design 10 appears. Options stay unchecked unless the
    // value is out of range, when the design options are checked.
    void garbageInEveryKey() {
        QFETCH(QString, value);
        QFETCH(int, number);
        QFETCH(bool, flagSet);
        QFETCH(bool, outOfRange);
        for (const char *key : kKeys)
            store(key, value);
        FormBase *f = openDialog();
        QCOMPARE(control<QLineEdit>(f, "TextWebServer")->text(), value);
        QCOMPARE(control<QLineEdit>(f, "TextPage")->text(),
                 outOfRange ? QStringLiteral("10") : value);
        QCOMPARE(checkedOption(f, kAccessOptions), outOfRange ? 0 : -1);
        QCOMPARE(checkedOption(f, kFetchOptions), outOfRange ? 1 : -1);
        for (const char *box : {"CheckViewPict", "CheckAutoDial", "CheckAutoPeer"})
            QCOMPARE(control<QCheckBox>(f, box)->isChecked(), flagSet);
        // A valid page size lets the confirm pass, so the stored and in-memory results can be
        // checked.
        control<QLineEdit>(f, "TextPage")->setText(QStringLiteral("10"));
        click(f, "Command3");
        QVERIFY(!Forms::isLoaded(QStringLiteral("FrmINTERNET")));
        QCOMPARE(stored("AccessType"), outOfRange ? QStringLiteral("0") : value);
        QCOMPARE(stored("Unicode"), outOfRange ? QStringLiteral("1") : value);
        // The flag is stored as 0 or 1 from the check box, not as the original text.
        QCOMPARE(stored("AutoDial"), flagSet ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(Config::AccessType, outOfRange ? 0 : number);
        // Out of range, FetchMode takes the design 1; otherwise it is the leading number, for
        // example 1 for "1e5" and -1 for "-1".
        QCOMPARE(session().FetchMode, outOfRange ? 1 : number);
        QCOMPARE(TransferControl::instance().accessType(), outOfRange ? 0 : number);
    }

    // A settings file that is no settings file at all: the dialog shows its
    // design values and the first run stores them.
    void garbageSettingsFile() {
        // Only the file name is used: the user-scope INI path for the portal-client organisation
        // and application.
        const QString path =
            QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("portal-client"),
                      QStringLiteral("portal-client"))
                .fileName();
        // 8192 bytes of a fixed non-text byte pattern, which is not a valid INI file.
        QByteArray junk;
        for (int i = 0; i < 8192; ++i)
            junk.append(char((i * 7919 + 13) % 256));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(junk);
        }
        // The store notices the changed file at its next write.
        SettingsStore::remove(QStringLiteral("dbAddress"));
        // With nothing readable stored the dialog is on its first run, so Cancel writes the design
        // values.
        FormBase *f = openDialog();
        click(f, "Command4");
        QCOMPARE(stored("PageSize"), QStringLiteral("10"));
        QCOMPARE(stored("WebServer"), QStringLiteral("127.0.0.1:8080"));
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
