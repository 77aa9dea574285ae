// The application object at start: the title in the window bars and Qt's own texts in Chinese.
#include "app/appstartup.h"
#include "base/qttranslations.h"
#include "testenv.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
