// The calculator: its arithmetic on key sequences, and the window's buttons.
#include "app/calculator.h"
#include "app/calculatorengine.h"
#include "platform/forms.h"
#include "app/mdifrmmain.h"
#include "platform/msgbox.h"
#include "testenv.h"
#include "platform/twips.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {
using Outcome = CalculatorEngine::Outcome;

// Presses the keys of a sequence such as "1 2 + 3 =" (captions separated by
// blanks); returns the outcome of the last operator that was not Done.
Outcome press(CalculatorEngine &calc, const QString &keys) {
    // Starts at Done and is overwritten only by a non-Done operator outcome, so an earlier
    // DivisionByZero survives later Done operators. For "7 / 0 = + 1 =" the first "=" gives
    // DivisionByZero and the second gives Done, and press returns DivisionByZero. A sequence with
    // no operator keys returns Done.
    Outcome last = Outcome::Done;
    // SkipEmptyParts makes an empty sequence press nothing and lets doubled blanks pass; each
    // remaining token is one key caption.
    for (const QString &key : keys.split(u' ', Qt::SkipEmptyParts)) {
        // Only a one-character digit token reaches Number, so digits must be separated by blanks:
        // "12" as one token falls through to Operator with its first character '1'. Any token not
        // matched below, such as "+", "X", "/", "-" or "=", goes to Operator as its first
        // character.
        if (key.size() == 1 && key[0].isDigit())
            calc.Number(key.toInt());
        else if (key == u".")
            calc.Decimal();
        else if (key == u"%")
            calc.Percent();
        else if (key == u"C")
            calc.Cancel();
        else if (key == u"CE")
            calc.CancelEntry();
        else if (key == u"BS")
            calc.Backspace();
        else if (const Outcome o = calc.Operator(key[0]); o != Outcome::Done)
            last = o;
    }
    return last;
}
} // namespace

// Checks CalculatorEngine directly through press with an explicit locale, and the Calculator
// window through its named buttons and its place on the screen.
class TestCalculator : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::init(); }
    // Runs after each test function, so every window opened by a test is unloaded before the next
    // one starts.
    void cleanup() { TestEnv::unloadForms(); }

    // A middle dot in the comments stands for the trailing separator of a
    // typed number.
    void sequences_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("readout");
        // The expected outcome is stored and compared as an int, so Outcome itself never has to be
        // a QTest column type.
        QTest::addColumn<int>("outcome");
        const int done = int(Outcome::Done);
        // Empty keys press nothing, so this is a fresh engine's readout, with the trailing
        // separator of an entry not yet typed.
        QTest::newRow("start") << ""
                               << "0." << done;
        // While a number is being typed the separator trails it; a computed result, as in the next
        // rows, has none.
        QTest::newRow("typed number keeps the separator") << "1 2"
                                                          << "12." << done;
        QTest::newRow("leading zeros stay") << "0 5"
                                            << "05." << done;
        QTest::newRow("sum") << "1 2 + 3 ="
                             << "15" << done;
        QTest::newRow("difference") << "9 - 4 ="
                                    << "5" << done;
        QTest::newRow("product") << "6 X 7 ="
                                 << "42" << done;
        QTest::newRow("quotient") << "1 / 3 ="
                                  << "0.333333333333333" << done;
        // The running result 1/3 times 3 reads back as exactly "1", not as a run of nines.
        QTest::newRow("a third times three is one") << "1 / 3 X 3 ="
                                                    << "1" << done;
        // A division by zero reports DivisionByZero and leaves the first operand as typed,
        // trailing separator included.
        QTest::newRow("division by zero keeps 7·") << "7 / 0 ="
                                                   << "7." << int(Outcome::DivisionByZero);
        // The engine goes on from the kept 7: 7 + 1 = 8, while press still returns the earlier
        // DivisionByZero.
        QTest::newRow("and goes on from there") << "7 / 0 = + 1 ="
                                                << "8" << int(Outcome::DivisionByZero);
        // A minus right after an operator starts a negative operand: 5 - (-3) = 8.
        QTest::newRow("second minus starts a negative operand") << "5 - - 3 ="
                                                                << "8" << done;
        QTest::newRow("minus first") << "-"
                                     << "-0." << done;
        QTest::newRow("minus first, then a digit") << "- 5"
                                                   << "-5." << done;
        QTest::newRow("negative first operand") << "- 5 + 8 ="
                                                << "3" << done;
        QTest::newRow("minus, separator") << "- ."
                                          << "-0." << done;
        QTest::newRow("decimals") << "1 . 5 + 1 ="
                                  << "2.5" << done;
        QTest::newRow("separator first") << ". 5 X 4 ="
                                         << "2" << done;
        QTest::newRow("second separator is ignored") << "1 . 2 . 3"
                                                     << "1.23" << done;
        // The percent is taken of the first operand: 10 % of 200 is 20, and the readout after "="
        // is 20, not 220.
        QTest::newRow("percent of the first operand") << "2 0 0 + 1 0 % ="
                                                      << "20" << done;
        // With no pending operator the percent divides the entry by 100: 50 gives 0.5.
        QTest::newRow("percent alone") << "5 0 %"
                                       << "0.5" << done;
        // CE resets only the entry; the pending "3 +" is kept, as the next row's 3 + 5 = 8 shows.
        QTest::newRow("CE clears the entry only") << "3 + 4 CE"
                                                  << "0." << done;
        QTest::newRow("CE, then a new entry") << "3 + 4 CE 5 ="
                                              << "8" << done;
        // After "2 =" with nothing pending, a typed 3 starts a new first operand: 3 + 1 = 4.
        QTest::newRow("pending = takes the operand") << "2 = 3 + 1 ="
                                                     << "4" << done;
        // Operators apply left to right as pressed: (2 + 3) × 4 = 20, not 2 + 12 = 14.
        QTest::newRow("chained operators") << "2 + 3 X 4 ="
                                           << "20" << done;
        QTest::newRow("C starts over") << "2 + 3 C 4 + 1 ="
                                       << "5" << done;
        // A second "=" does not apply "+ 3" again, so 5 stays 5.
        QTest::newRow("equals repeats nothing") << "2 + 3 = ="
                                                << "5" << done;
        // A lone minus taken as an operand counts as 0: here it replaces the
        // first operand, so 0 - -3.
        QTest::newRow("lone minus as an operand") << "5 - - X 3 ="
                                                  << "3" << done;
        // The lone minus counts as 0 here too, and 0 percent gives 0.
        QTest::newRow("lone minus taken by percent") << "5 - - %"
                                                     << "0" << done;
        // Backspace takes back what was typed of the number, and only that.
        QTest::newRow("backspace a digit") << "1 2 3 BS"
                                           << "12." << done;
        QTest::newRow("backspace after the separator") << "1 . 5 BS"
                                                       << "1." << done;
        // Once the separator itself is removed, 5 extends the whole part: 15.
        QTest::newRow("backspace the separator, then a digit") << "1 . BS 5"
                                                               << "15." << done;
        // After the last digit is removed, 3 starts the number afresh.
        QTest::newRow("backspace every digit, then a new number") << "5 BS 3"
                                                                  << "3." << done;
        // The second BS finds nothing left to remove and keeps the pending "4 +": 4 + 2 = 6.
        QTest::newRow("backspace every digit, then an operand") << "4 + 5 BS BS 2 ="
                                                                << "6" << done;
        // Removing the 5 keeps the minus, so 3 enters as -3 and -3 + 1 = -2.
        QTest::newRow("backspace keeps a typed minus") << "- 5 BS 3 + 1 ="
                                                       << "-2" << done;
        // A computed result is not a typed entry, so BS leaves 7 as it is.
        QTest::newRow("backspace leaves a result") << "3 + 4 = BS"
                                                   << "7" << done;
        QTest::newRow("backspace at the start") << "BS"
                                                << "0." << done;
        // 99999999 × 99999999 = 9999999800000001 has 16 digits. Rounded to fifteen significant
        // digits it is 9.99999980000000, shown in exponent form without trailing zeros as
        // 9.9999998E+15.
        QTest::newRow("large result") << "9 9 9 9 9 9 9 9 X 9 9 9 9 9 9 9 9 ="
                                      << "9.9999998E+15" << done;
        // A typed 17-digit number times 1 is shown to fifteen significant digits:
        // 12345678901234567 becomes 1.23456789012346E+16.
        QTest::newRow("beyond 15 digits") << "1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 X 1 ="
                                          << "1.23456789012346E+16" << done;
    }
    void sequences() {
        QFETCH(QString, keys);
        QFETCH(QString, readout);
        QFETCH(int, outcome);
        // The C locale gives the "." separator that every row expects.
        CalculatorEngine calc(QLocale::c());
        QCOMPARE(int(press(calc, keys)), outcome);
        QCOMPARE(calc.readout(), readout);
    }

    // A result beyond the range of a double leaves the first operand as it
    // stood, as a division by zero does.
    void resultOutOfRange() {
        // Multiplies the current value by 10^10: "1" followed by ten zeros, then "=".
        const QString times1e10 = QStringLiteral("X 1 0 0 0 0 0 0 0 0 0 0 =");
        CalculatorEngine calc(QLocale::c());
        press(calc, "1 . 5");
        // Thirty steps reach 1.5 × 10^300, still inside a double's range (largest about 1.8 ×
        // 10^308), so each step returns Done.
        for (int i = 0; i < 30; ++i)
            QCOMPARE(press(calc, times1e10), Outcome::Done);
        QCOMPARE(calc.readout(), QStringLiteral("1.5E+300"));
        // One more step would give 1.5 × 10^310, beyond a double, so OutOfRange is reported and
        // the readout keeps 1.5E+300.
        QCOMPARE(press(calc, times1e10), Outcome::OutOfRange);
        QCOMPARE(calc.readout(), QStringLiteral("1.5E+300"));
        // The engine keeps working after OutOfRange. Adding 1 to 1.5 × 10^300 is below a double's
        // precision at that size, so the readout does not change.
        QCOMPARE(press(calc, "+ 1 ="), Outcome::Done);
        QCOMPARE(calc.readout(), QStringLiteral("1.5E+300"));
    }

    // The display follows the locale's decimal separator.
    void commaLocale_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("readout");
        QTest::newRow("start") << ""
                               << "0,";
        QTest::newRow("typed") << "1 2"
                               << "12,";
        // The "." key still types the separator; the locale only changes how it is shown.
        QTest::newRow("decimals") << "1 . 5 + 1 ="
                                  << "2,5";
        QTest::newRow("minus first") << "-"
                                     << "-0,";
        QTest::newRow("percent") << "5 %"
                                 << "0,05";
        // 10000 × 10 = 100000 is shown without the locale's group separator.
        QTest::newRow("no group separator") << "1 0 0 0 0 X 1 0 ="
                                            << "100000";
    }
    void commaLocale() {
        QFETCH(QString, keys);
        QFETCH(QString, readout);
        // German uses a comma as the decimal separator and a period for grouping.
        CalculatorEngine calc(QLocale(QLocale::German, QLocale::Germany));
        press(calc, keys);
        QCOMPARE(calc.readout(), readout);
    }

    void windowButtons() {
        // The window's readout follows the default locale, so the C locale makes it use "."; the
        // system default is put back at the end.
        QLocale::setDefault(QLocale::c());
        MDIFrmMAIN main;
        main.menuItem("mnuCalc")->trigger();
        auto *w = Forms::get<Calculator>("Calculator");
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("计算器"));
        QVERIFY(w->isWindow()); // a window of its own, outside the main window
        auto *readout = w->findChild<QLabel *>("Readout");
        QCOMPARE(readout->text(), QStringLiteral("0."));
        // Clicks the button with the given object name. The operator names map to captions as
        // checked below: Operator_0 "/", Operator_1 "+", Operator_2 "X", Operator_3 "-",
        // Operator_4 "=".
        auto click = [w](const char *name) { w->findChild<QPushButton *>(name)->click(); };
        // 7 / 0 = through the buttons.
        for (const char *name : {"Number_7", "Operator_0", "Number_0", "Operator_4"})
            click(name);
        // The window turns DivisionByZero into exactly one warning with an Ok button, titled like
        // the window.
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().at(0).text, QStringLiteral("除数不能为零"));
        QCOMPARE(MsgBox::log().at(0).title, QStringLiteral("计算器"));
        QCOMPARE(MsgBox::log().at(0).icon, QMessageBox::Warning);
        QCOMPARE(MsgBox::log().at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(readout->text(), QStringLiteral("7."));
        // C, then 200 + 10 % =, giving 20 as in the engine's percent row.
        for (const char *name : {"Cancel", "Number_2", "Number_0", "Number_0", "Operator_1",
                                 "Number_1", "Number_0", "Percent", "Operator_4"})
            click(name);
        QCOMPARE(readout->text(), QStringLiteral("20"));
        // 3 × 4, CE drops the 4, then 5: 3 × 5 = 15.
        for (const char *name :
             {"Number_3", "Operator_2", "Number_4", "CancelEntry", "Number_5", "Operator_4"})
            click(name);
        QCOMPARE(readout->text(), QStringLiteral("15"));
        // 1.5 - 9 = -7.5.
        click("Number_1");
        click("Decimal");
        click("Number_5");
        click("Operator_3");
        click("Number_9");
        click("Operator_4");
        QCOMPARE(readout->text(), QStringLiteral("-7.5"));

        // Captions and places of the designed buttons.
        const QStringList captions = {"/", "+", "X", "-", "="};
        // The operator buttons carry these captions in index order, which is the mapping the
        // clicks above rely on.
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(w->findChild<QPushButton *>(QStringLiteral("Operator_%1").arg(i))->text(),
                     captions[i]);
        // Button places are set in twips: Number_0 at x 120, y 2400, 1080 × 480; Percent on the
        // same row at x 2640, 480 square.
        QCOMPARE(w->findChild<QPushButton *>("Number_0")->geometry(),
                 Twips::rect(120, 2400, 1080, 480));
        QCOMPARE(w->findChild<QPushButton *>("Percent")->geometry(),
                 Twips::rect(2640, 2400, 480, 480));
        QLocale::setDefault(QLocale::system());
    }

    // Centred on the screen, 855 twips above the middle; "C" puts it back.
    void placedOnTheScreen() {
        auto *w = qobject_cast<Calculator *>(Forms::show("Calculator"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // frameGeometry includes the title bar and borders, so the whole outer window is what gets
        // centred.
        const QRect outer = w->frameGeometry();
        // Centred horizontally; centred vertically and then raised by 855 twips converted to
        // pixels.
        const QPoint start(screen.x() + (screen.width() - outer.width()) / 2,
                           screen.y() + (screen.height() - outer.height()) / 2 - Twips::toPx(855));
        QCOMPARE(outer.topLeft(), start);
        // Moving the window 40 and 30 pixels away makes its return to the start visible after
        // Cancel.
        w->move(start + QPoint(40, 30));
        w->findChild<QPushButton *>("Cancel")->click();
        QCOMPARE(w->frameGeometry().topLeft(), start);
    }
};

QTEST_MAIN(TestCalculator)
#include "tst_calculator.moc"
