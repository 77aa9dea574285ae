#pragma once
#include <QLocale>
#include <QString>

// The arithmetic of the calculator window, without widgets: it works on the
// text of the display as the buttons are pressed. Digits are appended to the
// display; an operator takes its operand from the display and applies the
// operator pending before it. Numbers are shown and read with the decimal
// separator of the locale given at construction.
class CalculatorEngine {
public:
    // What the last input was.
    enum class Input { None, Nums, Ops, CE, Neg };
    // Result of an operator press that completed a calculation.
    enum class Outcome { Done, DivisionByZero, OutOfRange };

    explicit CalculatorEngine(const QLocale &locale = QLocale());

    const QString &readout() const { return readout_; }
    Input lastInput() const { return lastInput_; }
    QChar pendingOperator() const { return opFlag_; }

    // The buttons. op is the operator's caption: '+', '-', 'X', '/' or '='.
    void Number(int digit);
    void Decimal();
    Outcome Operator(QChar op);
    void Percent();
    // "C": back to the start state. "CE": clears the number being typed only.
    void Cancel();
    void CancelEntry();
    // Takes back the last digit or separator of the number being typed;
    // does nothing to a result or an operand already taken.
    void Backspace();

    // The number a display text stands for, read by the locale's rules. A text
    // that is not a number (a lone minus sign) counts as 0.
    double toNumber(const QString &text) const;
    // A result as the display shows it: up to 15 significant digits.
    QString toText(double value) const;

private:
    // The first operand is the typed text until a calculation replaces it
    // with a result.
    struct Operand {
        QString text;
        double value = 0;
        bool isText = false;
    };
    double valueOf(const Operand &operand) const;
    QString textOf(const Operand &operand) const;
    void reset();

    QLocale locale_;
    QString sep_; // the locale's decimal separator
    QString readout_;
    Operand op1_;
    QString op2_;
    bool decimalFlag_ = false;
    int numOps_ = 0;
    Input lastInput_ = Input::None;
    QChar opFlag_ = u' ';
};
