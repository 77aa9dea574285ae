// The connection check as the program installs it: the tray state it leaves
// and the message window of a failed dial.
#include "base/config.h"
#include "base/gbk.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "net/ras.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/tray.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
const QString kOnline = QStringLiteral("凯瑞达电子商务系统已经连网：");
const QString kOffline = QStringLiteral("凯瑞达电子商务系统尚未连网：");

// An interface name no machine has: with it as the only dial-up interface,
// no connection is up.
const QString kNoInterface = QStringLiteral("nodial0");

// A dial command that writes the entry it was given (its last argument) into
// a file.
QString recordingCommand(const QString &file) {
    return QStringLiteral("/bin/sh -c \"printf %s \"\"\"$0\"\"\" > '") + file +
           QStringLiteral("'\"");
}

// A loopback port where nothing listens (for as long as nobody takes it).
quint16 silentPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) return 1;
    return probe.serverPort();
}

// Not a speed target: a bound for a check that never changes its answer.
constexpr int kSafetyBound = 60000;

QString readFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}
} // namespace

class TestRas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        TestEnv::init();
        TrayAdd();
    }
    void init() {
        TestEnv::resetState();
        ForgetConnectionCheck();
        for (const char *key : {"DialupInterfaces", "DefaultDialup", "DialCommand"})
            SettingsStore::remove(QString::fromLatin1(key));
    }

    // server: the portal's host and port; "%L" stands for the port of a portal
    // that listens, "%C" for a port where nothing listens.
    void checkConnection_data() {
        QTest::addColumn<int>("accessType");
        QTest::addColumn<QString>("interfaces");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("picture");

        const int online = TrayState::Online, offline = TrayState::Offline,
                  unchanged = TrayState::Waiting;
        // Never looked up: the rows that name it decide before any connection.
        const QString remote = QStringLiteral("portal.example.com:80");
        const QString portal = QStringLiteral("127.0.0.1:%L");
        const QString silent = QStringLiteral("127.0.0.1:%C");
        QTest::newRow("proxy network, no connection")
            << 2 << kNoInterface << remote << true << online;
        QTest::newRow("system settings, interface up") << 0 << "lo" << portal << true << online;
        QTest::newRow("direct, interface up") << 1 << "lo" << portal << true << online;
        QTest::newRow("one of two interfaces up")
            << 0 << kNoInterface + " lo" << portal << true << online;
        QTest::newRow("no connection") << 0 << kNoInterface << remote << false << offline;
        QTest::newRow("direct, no connection") << 1 << kNoInterface << remote << false << offline;
        QTest::newRow("portal answers, whatever route")
            << 0 << QString() << portal << true << online;
        QTest::newRow("direct, portal answers") << 1 << QString() << portal << true << online;
        QTest::newRow("nothing listens at the portal")
            << 0 << QString() << silent << false << offline;
        QTest::newRow("interface up, nothing listens at the portal")
            << 1 << "lo" << silent << false << offline;
        QTest::newRow("server is localhost") << 1 << QString() << "LocalHost:%L" << true << online;
        QTest::newRow("server on IPv6 loopback") << 0 << QString() << "[::1]:%L" << true << online;
        QTest::newRow("server named like loopback")
            << 0 << kNoInterface << "127.0.0.1.example.com" << false << offline;
        QTest::newRow("unknown access type") << 5 << "lo"
                                             << "127.0.0.1" << false << unchanged;
        QTest::newRow("negative access type") << -1 << "lo"
                                              << "127.0.0.1" << false << unchanged;
    }
    void checkConnection() {
        QFETCH(int, accessType);
        QFETCH(QString, interfaces);
        QFETCH(QString, server);
        QFETCH(bool, result);
        QFETCH(int, picture);
        QTcpServer listening;
        const QHostAddress where =
            server.startsWith(u'[') ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost;
        QVERIFY(listening.listen(where));
        server.replace(QStringLiteral("%L"), QString::number(listening.serverPort()));
        server.replace(QStringLiteral("%C"), QString::number(silentPort()));
        testSession().OwnFirmName = QStringLiteral("测试企业");
        Config::AccessType = accessType;
        Config::AutoDial = 0;
        Config::WebRoot = QStringLiteral("HTTP://") + server + u'/';
        SettingsStore::set(QStringLiteral("DialupInterfaces"), interfaces);
        TrayWaiting();

        QCOMPARE(CheckConnection(), result);
        QCOMPARE(int(TrayState::instance().picture()), picture);
        if (picture == TrayState::Online)
            QCOMPARE(TrayState::instance().tip(), kOnline + session().OwnFirmName);
        if (picture == TrayState::Offline)
            QCOMPARE(TrayState::instance().tip(), kOffline + session().OwnFirmName);
        // Without auto-dial an offline check is silent.
        QVERIFY(MsgBox::log().isEmpty());
        QVERIFY(!Forms::isLoaded(QStringLiteral("frmMsgBox")));
    }

    // Before the address is built at start, the stored server counts.
    void storedServerBeforeStart() {
        QTcpServer listening;
        QVERIFY(listening.listen(QHostAddress::LocalHost));
        Config::AccessType = 0;
        SettingsStore::set(QStringLiteral("WebServer"),
                           QStringLiteral("127.0.0.1:%1").arg(listening.serverPort()));
        QVERIFY(CheckConnection());
        SettingsStore::set(QStringLiteral("WebServer"),
                           QStringLiteral("127.0.0.1:%1").arg(silentPort()));
        QVERIFY(!CheckConnection());
    }

    // A portal that stops answering is noticed by a later check: the tray
    // turns offline and the check says no. A portal that answers again is
    // noticed the same way.
    void lineThatGoesAwayIsNoticed() {
        auto listening = std::make_unique<QTcpServer>();
        QVERIFY(listening->listen(QHostAddress::LocalHost));
        const quint16 port = listening->serverPort();
        Config::AccessType = 1;
        Config::WebRoot = QStringLiteral("HTTP://127.0.0.1:%1/").arg(port);
        QVERIFY(CheckConnection());
        QCOMPARE(TrayState::instance().picture(), TrayState::Online);

        listening.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!CheckConnection(), kSafetyBound);
        QCOMPARE(TrayState::instance().picture(), TrayState::Offline);

        listening = std::make_unique<QTcpServer>();
        if (!listening->listen(QHostAddress::LocalHost, port))
            QSKIP("the port was taken meanwhile");
        QTRY_VERIFY_WITH_TIMEOUT(CheckConnection(), kSafetyBound);
        QCOMPARE(TrayState::instance().picture(), TrayState::Online);
        QVERIFY(MsgBox::log().isEmpty());
    }

    // Before a server is configured only the machine's interfaces can tell;
    // whatever they say, the answer and the tray agree and nothing is shown.
    void noServerYetAgreesWithTray() {
        Config::AccessType = 0;
        Config::AutoDial = 0;
        TrayWaiting();
        const bool online = CheckConnection();
        QCOMPARE(TrayState::instance().picture(), online ? TrayState::Online : TrayState::Offline);
        QVERIFY(MsgBox::log().isEmpty());
        QVERIFY(!Forms::isLoaded(QStringLiteral("frmMsgBox")));
    }

    void offlineWithAutoDial() {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("dialled"));
        const QString entry = QStringLiteral("我的拨号 连接");
        testSession().OwnFirmName = QStringLiteral("测试企业");
        Config::AccessType = 0;
        Config::AutoDial = 1;
        Config::WebRoot = QStringLiteral("HTTP://portal.example.com/");
        SettingsStore::set(QStringLiteral("DialupInterfaces"), kNoInterface);
        SettingsStore::set(QStringLiteral("DefaultDialup"), entry);
        SettingsStore::set(QStringLiteral("DialCommand"), recordingCommand(out));

        // Look at the message window while the check waits for it.
        QString shownText;
        bool shownModal = false;
        int trayWhileShown = -1;
        QTimer probe;
        probe.setInterval(20);
        connect(&probe, &QTimer::timeout, this, [&] {
            FormBase *box = Forms::get(QStringLiteral("frmMsgBox"));
            if (!box || !box->isVisible() || shownModal) return;
            shownModal = box->isShownModal();
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("Label1")))
                shownText = label->text();
            trayWhileShown = TrayState::instance().picture();
        });
        probe.start();

        QVERIFY(!CheckConnection());
        probe.stop();
        // The window closed by itself: nothing pressed its button.
        QVERIFY(!Forms::isLoaded(QStringLiteral("frmMsgBox")));
        QVERIFY(shownModal);
        QCOMPARE(shownText, QStringLiteral("网络连接失败！！！"));
        QCOMPARE(trayWhileShown, int(TrayState::Waiting));
        QCOMPARE(TrayState::instance().picture(), TrayState::Offline);
        QCOMPARE(TrayState::instance().tip(), kOffline + session().OwnFirmName);
        QVERIFY(MsgBox::log().isEmpty());
        QTRY_COMPARE(readFile(out), entry);
    }

    // The entry reaches the dial command as one argument, whatever it holds.
    void dialCommandGetsEntry_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("plain") << "Provider";
        QTest::newRow("blanks and CJK") << "拨号 连接 1";
        QTest::newRow("shell characters") << "a\"b'; touch x $(y) `z`";
        QTest::newRow("empty") << "";
    }
    void dialCommandGetsEntry() {
        QFETCH(QString, entry);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("dialled"));
        SettingsStore::set(QStringLiteral("DialCommand"), recordingCommand(out));
        SettingsStore::set(QStringLiteral("DefaultDialup"), entry);
        QCOMPARE(GetDefaultDialup(), entry);
        StartDialup(GetDefaultDialup());
        QTRY_COMPARE(readFile(out), entry);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x"))));
    }

    // The tip field holds 63 GBK bytes: a longer tip is cut at a character.
    void longFirmNameTip_data() {
        QTest::addColumn<QString>("name");
        const QString han = QStringLiteral("凯瑞达电子商务有限公司北京分公司一二三四五六七八九十");
        QTest::newRow("short") << QStringLiteral("测试企业");
        QTest::newRow("fits exactly") << QStringLiteral("A") + han.left(17);
        QTest::newRow("cut before a character") << QStringLiteral("AB") + han.left(17);
        QTest::newRow("long") << han + han;
        QTest::newRow("long latin") << QString(200, u'x');
    }
    void longFirmNameTip() {
        QFETCH(QString, name);
        testSession().OwnFirmName = name;
        Config::AccessType = 2;
        QVERIFY(CheckConnection());
        const QString full = kOnline + name;
        const QString tip = TrayState::instance().tip();
        QVERIFY(Gbk::encode(tip).size() <= 63);
        QVERIFY(full.startsWith(tip));
        // Cut no more than needed.
        if (tip.size() < full.size()) QVERIFY(Gbk::encode(full.left(tip.size() + 1)).size() > 63);
        QCOMPARE(TrayState::instance().picture(), TrayState::Online);
    }
};

QTEST_MAIN(TestRas)
#include "tst_ras.moc"
