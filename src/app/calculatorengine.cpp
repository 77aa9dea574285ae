#include "app/calculatorengine.h"

#include <cmath>

CalculatorEngine::CalculatorEngine(const QLocale &locale)
    : locale_(locale), sep_(locale.decimalPoint()) {
    // Results are plain numbers: no group separators.
    locale_.setNumberOptions(QLocale::OmitGroupSeparator);
    Cancel();
}

void CalculatorEngine::reset() {
    decimalFlag_ = false;
    numOps_ = 0;
    lastInput_ = Input::None;
    opFlag_ = u' ';
    readout_ = QStringLiteral("0") + sep_;
}

double CalculatorEngine::toNumber(const QString &text) const {
    QString t = text.trimmed();
    // A typed number ends with the separator while it has no decimals.
    if (t.endsWith(sep_)) t.chop(sep_.size());
    if (t.isEmpty() || t == u"-") return 0;
    bool ok = false;
    const double value = locale_.toDouble(t, &ok);
    return ok && std::isfinite(value) ? value : 0;
}

QString CalculatorEngine::toText(double value) const {
    if (value == 0) value = 0; // no "-0"
    return locale_.toString(value, 'G', 15);
}

double CalculatorEngine::valueOf(const Operand &operand) const {
    return operand.isText ? toNumber(operand.text) : operand.value;
}

QString CalculatorEngine::textOf(const Operand &operand) const {
    return operand.isText ? operand.text : toText(operand.value);
}

void CalculatorEngine::Number(int digit) {
    if (lastInput_ != Input::Nums) {
        readout_ = sep_; // a new number starts
        decimalFlag_ = false;
    }
    const QString d = QString::number(digit);
    if (decimalFlag_) {
        readout_ += d;
    } else {
        const qsizetype at = readout_.indexOf(sep_);
        readout_ = (at < 0 ? readout_ : readout_.left(at)) + d + sep_;
    }
    if (lastInput_ == Input::Neg) readout_.prepend(u'-');
    lastInput_ = Input::Nums;
}

void CalculatorEngine::Decimal() {
    if (lastInput_ == Input::Neg)
        readout_ = QStringLiteral("-0") + sep_;
    else if (lastInput_ != Input::Nums)
        readout_ = QStringLiteral("0") + sep_;
    decimalFlag_ = true;
    lastInput_ = Input::Nums;
}

CalculatorEngine::Outcome CalculatorEngine::Operator(QChar op) {
    Outcome outcome = Outcome::Done;
    const QString tempReadout = readout_;
    if (lastInput_ == Input::Nums) ++numOps_;
    switch (numOps_) {
    case 0:
        if (op == u'-' && lastInput_ != Input::Neg) {
            readout_.prepend(u'-');
            lastInput_ = Input::Neg;
        }
        break;
    case 1:
        op1_ = Operand{readout_, 0, true};
        // A minus after an operator is the sign of the second operand.
        if (op == u'-' && lastInput_ != Input::Nums && opFlag_ != u'=') {
            readout_ = QStringLiteral("-");
            lastInput_ = Input::Neg;
        }
        break;
    case 2: {
        op2_ = tempReadout;
        const double a = valueOf(op1_);
        const double b = toNumber(op2_);
        double result = a;
        bool changed = true;
        switch (opFlag_.unicode()) {
        case u'+':
            result = a + b;
            break;
        case u'-':
            result = a - b;
            break;
        case u'X':
        case u'%':
            result = a * b;
            break;
        case u'/':
            if (b == 0) {
                outcome = Outcome::DivisionByZero;
                changed = false;
            } else {
                result = a / b;
            }
            break;
        case u'=':
            result = b;
            break;
        default:
            changed = false;
            break;
        }
        // A result beyond the range of a double is not taken: the first
        // operand stays as it was, as after a division by zero.
        if (changed && !std::isfinite(result)) {
            outcome = Outcome::OutOfRange;
            changed = false;
        }
        if (changed) op1_ = Operand{QString(), result, false};
        readout_ = textOf(op1_);
        numOps_ = 1;
        break;
    }
    default:
        break;
    }
    if (lastInput_ != Input::Neg) {
        lastInput_ = Input::Ops;
        opFlag_ = op;
    }
    return outcome;
}

void CalculatorEngine::Percent() {
    readout_ = toText(toNumber(readout_) / 100);
    lastInput_ = Input::Ops;
    opFlag_ = u'%';
    decimalFlag_ = true;
    ++numOps_;
}

void CalculatorEngine::Cancel() {
    op1_ = Operand{};
    op2_ = QStringLiteral("0");
    reset();
}

void CalculatorEngine::Backspace() {
    if (lastInput_ != Input::Nums) return;
    if (decimalFlag_) {
        // A separator typed last goes; the display keeps it at the end as
        // every number without one does.
        if (readout_.endsWith(sep_))
            decimalFlag_ = false;
        else
            readout_.chop(1);
        return;
    }
    const qsizetype at = readout_.indexOf(sep_);
    QString digits = at < 0 ? readout_ : readout_.left(at);
    digits.chop(1);
    if (digits.isEmpty() || digits == u"-") {
        // Nothing typed is left: the next digit starts a new number, with
        // the minus sign that was typed before it.
        const bool negative = !digits.isEmpty();
        readout_ = (negative ? QStringLiteral("-0") : QStringLiteral("0")) + sep_;
        lastInput_ = negative ? Input::Neg : Input::CE;
        return;
    }
    readout_ = digits + sep_;
}

void CalculatorEngine::CancelEntry() {
    readout_ = QStringLiteral("0") + sep_;
    decimalFlag_ = false;
    lastInput_ = Input::CE;
}
