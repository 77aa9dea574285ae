// The application object at start: the title in the window bars and Qt's own texts in Chinese;
// the start-up benchmark's probe, in the process and in the real program.
#include "app/appstartup.h"
#include "base/qttranslations.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "testenv.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <unistd.h>

namespace {
QString buttonText(QMessageBox::StandardButton which) {
    QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("数据尚未保存，是否保存"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
    return box.button(which)->text();
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::init(); }

    // Runs before any catalogue is installed: a folder without one changes nothing.
    void missingCatalogueChangesNothing() {
        QTemporaryDir empty;
        QVERIFY(!QtTranslations::install(empty.path()));
        QCOMPARE(buttonText(QMessageBox::Cancel), QStringLiteral("Cancel"));
    }

    void applicationSettings() {
        AppStartup::configureApplication();
        // No display name of its own (it falls back to the application
        // name): Qt would append one to every window title.
        QCOMPARE(QApplication::applicationDisplayName(), QApplication::applicationName());
        QCOMPARE(QApplication::applicationName(), QStringLiteral("portal-client"));
        QCOMPARE(QApplication::organizationName(), QStringLiteral("portal-client"));
        QVERIFY(!QApplication::quitOnLastWindowClosed());
    }

    void qtTextsInChinese_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("OK") << int(QMessageBox::Ok) << QStringLiteral("确定");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << QStringLiteral("是");
        QTest::newRow("No") << int(QMessageBox::No) << QStringLiteral("否");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QStringLiteral("取消");
    }
    void qtTextsInChinese() {
        QFETCH(int, button);
        QFETCH(QString, text);
        QString shown = buttonText(QMessageBox::StandardButton(button));
        shown.remove(QLatin1Char('&'));
        QVERIFY2(shown.startsWith(text), qPrintable(shown));
    }

    // The call comes once, for the named window only, when it is on screen.
    void firstShownCallback() {
        int calls = 0;
        bool exposedAtCall = false;
        AppStartup::whenFirstShown(QStringLiteral("Calculator"), [&] {
            ++calls;
            FormBase *calc = Forms::get(QStringLiteral("Calculator"));
            exposedAtCall = calc && calc->frame()->windowHandle()->isExposed();
        });
        FormBase *splash = Forms::show(QStringLiteral("frmSplash"));
        QVERIFY(QTest::qWaitForWindowExposed(splash));
        QTest::qWait(50);
        QCOMPARE(calls, 0);

        FormBase *calc = Forms::show(QStringLiteral("Calculator"));
        QTRY_COMPARE(calls, 1);
        QVERIFY(exposedAtCall);
        calc->frame()->hide();
        QCoreApplication::processEvents();
        Forms::show(QStringLiteral("Calculator"));
        QVERIFY(QTest::qWaitForWindowExposed(calc->frame()));
        QTest::qWait(50);
        QCOMPARE(calls, 1);
        TestEnv::unloadForms();
    }

    // The real program with the probe on, as the benchmark starts it: a returning user's
    // settings, its own program folder with a fresh DATA.MDB; the login window is reported
    // at once (the splash's dwell left out).
    void programReportsLoginWindow() {
        TempProgramDir program;
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QDir h(home.path());
        QVERIFY(h.mkpath(QStringLiteral(".config/portal-client")));
        QVERIFY(h.mkpath(QStringLiteral("run")));
        QFile::setPermissions(h.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile ini(h.filePath(QStringLiteral(".config/portal-client/portal-client.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[config]\nWebServer=127.0.0.1:9\nAutoPeer=0\n");
        ini.close();
        // A link, not a copy: the program finds its folder by the path it was started by.
        const QString exe = QDir(program.path()).filePath(QStringLiteral("portal-client"));
        QCOMPARE(::link(QFile::encodeName(
                            QDir(TestEnv::binDir()).filePath(QStringLiteral("portal-client")))
                            .constData(),
                        QFile::encodeName(exe).constData()),
                 0);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), h.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), h.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PORTAL_CLIENT_STARTUP_PROBE"), QStringLiteral("1"));
        QProcess client;
        client.setProcessEnvironment(env);
        client.setStandardErrorFile(QProcess::nullDevice());
        client.start(exe, {});
        QVERIFY(client.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        // Well under the splash's second, even for a sanitizer build on a loaded machine.
        while (!client.canReadLine() && waited.elapsed() < 30000)
            client.waitForReadyRead(100);
        const QByteArray line = client.readLine();
        // No picture was read on the way: no image format plug-in was loaded.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(client.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QList<QByteArray> mapped = maps.readAll().split('\n');
        client.kill();
        client.waitForFinished();
        QCOMPARE(line, QByteArray("shown frmLogin_qy\n"));
        QByteArrayList plugins;
        bool widgets = false;
        for (const QByteArray &mapping : mapped) {
            widgets = widgets || mapping.contains("libQt6Widgets");
            if (mapping.contains("/imageformats/")) plugins << mapping;
        }
        QVERIFY(widgets);
        QVERIFY2(plugins.isEmpty(), plugins.join('\n').constData());
    }

    // The tool bar extension arrows are drawn, not read from picture files; the rest of
    // the style's icons are the style's own.
    void extensionArrowsDrawn() {
        AppStartup::configureApplication();
        QStyle *style = QApplication::style();
        for (const QStyle::StandardPixmap which : {QStyle::SP_ToolBarHorizontalExtensionButton,
                                                   QStyle::SP_ToolBarVerticalExtensionButton}) {
            const QImage image = style->standardIcon(which).pixmap(16, 16).toImage();
            QCOMPARE(image.size(), QSize(16, 16));
            int inked = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    inked += qAlpha(image.pixel(x, y)) > 128;
            QVERIFY2(inked > 8 && inked < 128, qPrintable(QString::number(inked)));
        }
        QVERIFY(!style->standardIcon(QStyle::SP_DialogOkButton).isNull());
        // A second set-up keeps the one style.
        AppStartup::configureApplication();
        QCOMPARE(QApplication::style(), style);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
