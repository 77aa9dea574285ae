// The portal-emulator program: command line, first output line, log file.
#include "testenv.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the built portal-emulator program as a child process and checks it only through its output,
// its port and its log file.
class TestPortalExecutable : public QObject {
    Q_OBJECT
private slots:
    void startsLogsAndRedacts() {
        QTemporaryDir dir;
        const QString logFile = dir.filePath("requests.log");
        QProcess emulator;
        emulator.start(TestEnv::binDir() + "/portal-emulator",
                       {"--port", "0", "--data", dir.filePath("data"), "--seed", "--log", logFile});
        QVERIFY(emulator.waitForStarted());
        QVERIFY(emulator.waitForReadyRead(20000));
        const QString first = QString::fromLatin1(emulator.readLine()).trimmed();
        const QRegularExpression re("^listening on 127\\.0\\.0\\.1:(\\d+)$");
        const auto m = re.match(first);
        QVERIFY2(m.hasMatch(), qPrintable(first));
        const QString port = m.captured(1);

        QNetworkAccessManager nam;
        // Every character of the query is percent-encoded, so the log check further down shows
        // that values are logged after decoding and that the password is masked.
        QNetworkReply *reply =
            nam.get(QNetworkRequest(QUrl("http://127.0.0.1:" + port +
                                         "/_vti_login/"
                                         "_vti_login2.asp?USER_NO=%31%30%30%30%31&USER_PASS=%64%65%"
                                         "6D%6F%31%32%33&SOFT_VER=%33%2E%30")));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(20000));
        const QByteArray body = reply->readAll();
        // The first row of the answer's table must show the member number, proving the login was
        // served.
        QVERIFY(body.contains("<tr><td>1</td><td>10001</td>"));
        reply->deleteLater();
        // The process is ended and awaited before the log file is opened and read.
        emulator.terminate();
        QVERIFY(emulator.waitForFinished(10000));

        QFile log(logFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY(text.contains("GET _vti_login/_vti_login2.asp"));
        QVERIFY(text.contains("USER_NO=10001\tUSER_PASS=***\tSOFT_VER=3.0"));
        // The password must appear nowhere in the log, not just be missing from the USER_PASS
        // field.
        QVERIFY(!text.contains("demo123"));
    }

    void refusesBadArguments() {
        QProcess emulator;
        // 70000 is above 65535, the largest TCP port, so the program must exit by itself with a
        // nonzero code.
        emulator.start(TestEnv::binDir() + "/portal-emulator",
                       {"--port", "70000", "--data", "/tmp"});
        QVERIFY(emulator.waitForFinished(10000));
        QVERIFY(emulator.exitCode() != 0);
    }
};

QTEST_MAIN(TestPortalExecutable)
#include "tst_portal_executable.moc"
