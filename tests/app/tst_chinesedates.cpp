// Dates shown the Chinese way whatever the system's locale: the process runs
// under the plain "C.UTF-8" locale, and the program's start-up settings make
// the order query window's date pickers and every default-formatted date
// Chinese.
#include "app/appstartup.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "testenv.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

class TestChineseDates : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The test is only meaningful when the system's locale is not Chinese.
        QCOMPARE(QLocale::system().language(), QLocale::C);
        AppStartup::configureApplication();
        TestEnv::init();
    }
    void cleanup() { TestEnv::unloadForms(); }

    void datePickersOfOrderQueries_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("purchase orders") << "FrmQueryGH_JH";
        QTest::newRow("sales orders") << "FrmQueryGH_XS";
    }
    void datePickersOfOrderQueries() {
        QFETCH(QString, window);
        FormBase *form = Forms::show(window);
        QVERIFY(form);
        auto *from = form->findChild<QDateEdit *>(QStringLiteral("DTPickerFrom"));
        QVERIFY(from);
        from->setDate(QDate(2026, 12, 14));
        const QString shown = from->findChild<QLineEdit *>()->text();
        QCOMPARE(shown, QStringLiteral("2026/12/14"));
    }

    // Times as the message window writes them (the default locale's short
    // form): digits and Chinese order, no English month names.
    void defaultDateTimeText() {
        const QDateTime t(QDate(2026, 12, 14), QTime(23, 7, 48));
        const QString text = QLocale().toString(t, QLocale::ShortFormat);
        QVERIFY2(text.startsWith(QStringLiteral("2026/12/14")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Dec")), qPrintable(text));
        QCOMPARE(QLocale().toString(QDate(2026, 12, 14), QLocale::LongFormat),
                 QStringLiteral("2026年12月14日星期一"));
    }
};

int main(int argc, char *argv[]) {
    // The system's locale as on a machine set up without a language.
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("LANG", "C.UTF-8");
    QApplication app(argc, argv);
    TestChineseDates test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chinesedates.moc"
