// Typed settings over the settings store, and the busy hook, without any window.
#include "base/busy.h"
#include "base/config.h"
#include "base/session.h"
#include "base/settings.h"
#include "base/settingsstore.h"
#include "testenv.h"

#include <QTest>

using namespace Settings;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::init(); }
    void init() { TestEnv::resetState(); }
    void cleanup() { Busy::setHooks({}, {}); }

    // What is stored as text reads as a number, or the default where it holds none.
    void numberValue_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("missing") << false << QString() << 7;
        QTest::newRow("empty") << true << QString() << 7;
        QTest::newRow("blank") << true << QStringLiteral("  ") << 7;
        QTest::newRow("not a number") << true << QStringLiteral("abc") << 7;
        QTest::newRow("zero is a value") << true << QStringLiteral("0") << 0;
        QTest::newRow("leading zeros") << true << QStringLiteral(" 007") << 7;
        QTest::newRow("negative") << true << QStringLiteral("-3") << -3;
        QTest::newRow("plus sign") << true << QStringLiteral("+4") << 4;
        QTest::newRow("sign alone") << true << QStringLiteral("-") << 7;
        QTest::newRow("sign then text") << true << QStringLiteral("+x1") << 7;
        QTest::newRow("two signs") << true << QStringLiteral("--2") << 7;
        QTest::newRow("fraction without a whole part") << true << QStringLiteral(".5") << 7;
        QTest::newRow("full-width digit") << true << QStringLiteral("\uFF15") << 7;
        QTest::newRow("number then text") << true << QStringLiteral("12abc") << 12;
        QTest::newRow("fraction rounds") << true << QStringLiteral("2.6") << 3;
        QTest::newRow("out of range") << true << QStringLiteral("40000") << 0;
    }
    void numberValue() {
        QFETCH(bool, present);
        QFETCH(QString, text);
        QFETCH(int, value);
        const NumberKey key{QLatin1StringView("TestNumber"), 7};
        Settings::remove(key);
        if (present) Settings::set(key, text);
        QCOMPARE(Settings::value(key), value);
        QCOMPARE(Settings::stored(key), present ? text : QString());
        Settings::remove(key);
    }

    // The keys are the stored file's: a value set through one name reads through the other.
    void keysAreTheStoredNames() {
        Settings::set(Keys::FetchMode, QStringLiteral("2"));
        QCOMPARE(SettingsStore::get(QStringLiteral("Unicode")), QStringLiteral("2"));
        SettingsStore::set(QStringLiteral("dbAddress"), QStringLiteral("/tmp/a/DATA.MDB"));
        QCOMPARE(Settings::stored(Keys::DatabaseAddress), QStringLiteral("/tmp/a/DATA.MDB"));
    }

    // A blank dial command means the default one; a set one is kept as it is.
    void textDefault() {
        Settings::remove(Keys::DialCommand);
        QCOMPARE(Settings::value(Keys::DialCommand), QStringLiteral("nmcli connection up"));
        Settings::set(Keys::DialCommand, QStringLiteral(" \t"));
        QCOMPARE(Settings::value(Keys::DialCommand), QStringLiteral("nmcli connection up"));
        Settings::set(Keys::DialCommand, QStringLiteral(" my-dialler -x "));
        QCOMPARE(Settings::value(Keys::DialCommand), QStringLiteral(" my-dialler -x "));
        Settings::remove(Keys::DialCommand);
    }

    void portalRoot() {
        QCOMPARE(Settings::portalRoot(QStringLiteral("127.0.0.1:8080")),
                 QStringLiteral("HTTP://127.0.0.1:8080/"));
        Settings::set(Keys::WebServer, QStringLiteral("portal.example.com"));
        QCOMPARE(Settings::storedPortalRoot(), QStringLiteral("HTTP://portal.example.com/"));
        // The older name reaches the same values in memory.
        Config::PageSize = 25;
        QCOMPARE(Settings::Current::PageSize, 25);
    }

    // The values held in memory come from the store, the fetch mode into the session; a
    // value that is not a number reads as the key's default.
    void readCurrent() {
        SettingsStore::set(QStringLiteral("AccessType"), QStringLiteral("2"));
        SettingsStore::set(QStringLiteral("Proxy"), QStringLiteral("HTTP=a:80"));
        SettingsStore::set(QStringLiteral("Unicode"), QStringLiteral("1"));
        SettingsStore::set(QStringLiteral("AutoDial"), QStringLiteral("1"));
        SettingsStore::set(QStringLiteral("AutoPeer"), QStringLiteral("1"));
        SettingsStore::set(QStringLiteral("PageSize"), QStringLiteral("x"));
        SettingsStore::set(QStringLiteral("ViewPict"), QStringLiteral("1"));
        Settings::Current::PageSize = 99;
        Settings::readCurrent();
        QCOMPARE(Settings::Current::AccessType, 2);
        QCOMPARE(Settings::Current::Proxy, QStringLiteral("HTTP=a:80"));
        QCOMPARE(session().FetchMode, 1);
        QCOMPARE(Settings::Current::AutoDial, 1);
        QCOMPARE(Settings::Current::AutoPeerFlag, 1);
        QCOMPARE(Settings::Current::PageSize, Settings::value(Keys::PageSize));
        QVERIFY(Settings::Current::PageSize != 99);
        QCOMPARE(Settings::Current::ViewPict, 1);
    }

    // Each scope calls the hooks once, also when ended early or nested; a scope ends with
    // the hook it began with, and without hooks a scope does nothing.
    void busyScope() {
        { BusyScope none; }
        QStringList calls;
        Busy::setHooks([&] { calls << QStringLiteral("begin"); },
                       [&] { calls << QStringLiteral("end"); });
        {
            BusyScope outer;
            {
                BusyScope inner;
                inner.end();
                QCOMPARE(calls, QStringList({"begin", "begin", "end"}));
            }
            Busy::setHooks({}, {});
        }
        QCOMPARE(calls, QStringList({"begin", "begin", "end", "end"}));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
