// One running copy per user, with real client processes: a copy killed at any
// moment of its start (kill -9) leaves nothing that keeps the next start out,
// and a second start while one runs brings the running one to the front and
// ends without a window of its own.
#include "base/settingsstore.h"
#include "platform/singleinstance.h"
#include "testenv.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {
// A client that starts without the first-run settings dialog: the test's
// settings file (shared through XDG_CONFIG_HOME) names a server.
std::unique_ptr<QProcess> startClient() {
    auto p = std::make_unique<QProcess>();
    p->setProgram(TestEnv::binDir() + QStringLiteral("/portal-client"));
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start();
    return p;
}

void killHard(QProcess &p) {
    if (p.state() == QProcess::NotRunning) return;
    p.kill(); // SIGKILL: no handler, no clean-up of any kind
    p.waitForFinished(30000);
}
} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

    // The copy holding the lock answers on its socket from its event loop (slow to come
    // on a loaded machine); this process never holds the lock here.
    static bool aCopyAnswers() { return SingleInstance::bringRunningCopyForward(5000); }
    static constexpr int StartBound = 180000; // a bound for a hung start, not a speed target

private slots:
    void initTestCase() {
        TestEnv::init();
        SettingsStore::set(QStringLiteral("WebServer"), QStringLiteral("127.0.0.1:9"));
    }
    void cleanup() {
        SingleInstance::release();
        QFile::remove(SingleInstance::lockPath() + QStringLiteral(".rmlock"));
    }
    void cleanupTestCase() { TestEnv::resetState(); }

    // delay: milliseconds after the start at which the first copy is killed; -1: once it
    // runs and answers.
    void startAfterKilledCopy_data() {
        QTest::addColumn<int>("delay");
        QTest::newRow("at once") << 0;
        QTest::newRow("early in its start") << 40;
        QTest::newRow("later in its start") << 150;
        QTest::newRow("while it runs") << -1;
    }
    void startAfterKilledCopy() {
        QFETCH(int, delay);
        auto first = startClient();
        QVERIFY(first->waitForStarted());
        if (delay < 0)
            QTRY_VERIFY_WITH_TIMEOUT(aCopyAnswers(), StartBound);
        else
            QTest::qWait(delay);
        killHard(*first);
        QCOMPARE(first->exitStatus(), QProcess::CrashExit);

        // The next start runs at once and is the one copy now.
        auto next = startClient();
        QVERIFY(next->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(aCopyAnswers() || next->state() == QProcess::NotRunning,
                                 StartBound);
        QCOMPARE(next->state(), QProcess::Running);

        // A further start while it runs ends by itself, without a failure, and leaves it running.
        auto third = startClient();
        QVERIFY(third->waitForFinished(StartBound));
        QCOMPARE(third->exitStatus(), QProcess::NormalExit);
        QCOMPARE(third->exitCode(), 0);
        QCOMPARE(next->state(), QProcess::Running);
        // It still answers, once its event loop comes round to it.
        QTRY_VERIFY_WITH_TIMEOUT(aCopyAnswers(), StartBound);
        killHard(*next);
    }

    // An older copy killed in the middle of its check left an empty lock file and the
    // file it took while removing a stale lock; neither keeps a start out.
    void startOverFilesOfACopyKilledInItsCheck() {
        for (const QString &path :
             {SingleInstance::lockPath(), SingleInstance::lockPath() + QStringLiteral(".rmlock")}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        auto client = startClient();
        QVERIFY(client->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(aCopyAnswers() || client->state() == QProcess::NotRunning,
                                 StartBound);
        QCOMPARE(client->state(), QProcess::Running);
        killHard(*client);
    }

    // This process holds the lock and its main window lies minimised, alone, under a modal
    // window, or beside another window of the program (the login window); a second start
    // brings them forward and activates the window the user works in.
    void secondStartBringsTheRunningCopyForward_data() {
        QTest::addColumn<QString>("beside");
        QTest::newRow("main window alone") << QString();
        QTest::newRow("modal window open") << QStringLiteral("modal");
        QTest::newRow("another window open") << QStringLiteral("window");
    }
    void secondStartBringsTheRunningCopyForward() {
        QFETCH(QString, beside);
        QVERIFY(SingleInstance::acquire());
        QMainWindow main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main, StartBound));
        QDialog dialog(&main);
        QWidget window;
        QWidget *expected = &main;
        if (beside == u"modal") {
            dialog.open();
            expected = &dialog;
        } else if (beside == u"window") {
            window.show();
            expected = &window;
        }
        QVERIFY(QTest::qWaitForWindowExposed(expected, StartBound));
        main.activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &main, StartBound);
        main.showMinimized();
        if (expected != &main) {
            expected->showMinimized();
            QTRY_VERIFY_WITH_TIMEOUT(expected->isMinimized(), StartBound);
        }
        QTRY_VERIFY_WITH_TIMEOUT(main.isMinimized(), StartBound);

        auto second = startClient();
        QVERIFY(second->waitForStarted());
        // This process answers from its event loop while the second copy runs.
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, StartBound);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // The request it left is handled when this event loop reads it, which on
        // a loaded machine may come after the second copy stopped waiting.
        QTRY_VERIFY_WITH_TIMEOUT(!main.isMinimized() && !expected->isMinimized(), StartBound);
        QVERIFY(expected->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), expected, StartBound);
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
