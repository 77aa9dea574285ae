// The calculator from the keyboard under a real window manager: the keys go
// where a user's keys go (the focused widget of the active window) and press
// the buttons they stand for.
#include "app/calculator.h"
#include "platform/forms.h"
#include "app/mdifrmmain.h"
#include "platform/msgbox.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>

class TestWmCalculatorKeys : public QObject {
    Q_OBJECT
    Calculator *calc_ = nullptr;
    QLabel *readout_ = nullptr;

    // One key to the widget that has the keyboard focus.
    void key(Qt::Key k, const QString &text = QString(),
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY(focus == calc_ || calc_->isAncestorOf(focus));
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QKeyEvent release(QEvent::KeyRelease, k, mods, text);
        QApplication::sendEvent(focus, &press);
        QApplication::sendEvent(focus, &release);
    }
    // Keys typed as text: each character, with the key it is on.
    void type(const QString &keys) {
        for (const QChar c : keys) {
            Qt::Key k = Qt::Key(c.toUpper().unicode());
            Qt::KeyboardModifiers mods;
            if (c == u'*' || c == u'+' || c == u'%') mods = Qt::ShiftModifier;
            key(k, QString(c), mods);
        }
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QLocale::setDefault(QLocale::c());
    }
    void init() {
        TestEnv::resetState();
        MsgBox::clearLog();
        calc_ = qobject_cast<Calculator *>(Forms::show("Calculator"));
        QVERIFY(calc_);
        calc_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(calc_));
        readout_ = calc_->findChild<QLabel *>("Readout");
    }
    void cleanup() { TestEnv::unloadForms(); }

    void typedSums_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("readout");
        QTest::newRow("sum with =") << "12+3="
                                    << "15";
        QTest::newRow("product with * and a decimal point") << "1.5*4="
                                                            << "6";
        QTest::newRow("product with x") << "6x7="
                                        << "42";
        QTest::newRow("difference and quotient") << "9-3/4="
                                                 << "1.5";
        QTest::newRow("percent") << "200+10%="
                                 << "20";
        QTest::newRow("comma as the separator") << "2,5+1="
                                                << "3.5";
    }
    void typedSums() {
        QFETCH(QString, keys);
        QFETCH(QString, readout);
        type(keys);
        QCOMPARE(readout_->text(), readout);
    }

    void returnBackspaceDeleteEscape() {
        type("12");
        key(Qt::Key_Backspace);
        QCOMPARE(readout_->text(), QStringLiteral("1."));
        type("+4");
        key(Qt::Key_Delete); // CE: the entry goes, the pending sum stays
        QCOMPARE(readout_->text(), QStringLiteral("0."));
        type("5");
        key(Qt::Key_Return);
        QCOMPARE(readout_->text(), QStringLiteral("6"));
        type("7/0");
        key(Qt::Key_Enter, QString(), Qt::KeypadModifier);
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().text, QStringLiteral("除数不能为零"));
        key(Qt::Key_Escape); // C: back to the start
        QCOMPARE(readout_->text(), QStringLiteral("0."));
        QVERIFY(calc_->isVisible());
        type("2+2");
        key(Qt::Key_Return);
        QCOMPARE(readout_->text(), QStringLiteral("4"));
    }

    // A click on a button leaves the keyboard with the window.
    void keysAfterAClick() {
        QPushButton *three = calc_->findChild<QPushButton *>("Number_3");
        QTest::mouseClick(three, Qt::LeftButton);
        type("+1=");
        QCOMPARE(readout_->text(), QStringLiteral("4"));
    }
};

QTEST_MAIN(TestWmCalculatorKeys)
#include "tst_wm_calculatorkeys.moc"
