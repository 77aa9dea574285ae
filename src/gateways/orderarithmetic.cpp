/*
 * Holds the number rules of an order form: reading cell texts, recomputing a line's dependent
 * cells and summing the lines. strictNumber either reads a whole cell as a number or refuses it,
 * while leadingNumber reads the number a cell starts with and gives 0 otherwise. The line steps
 * use strictNumber and the totals use leadingNumber. A line is worked out as amount (quantity
 * times price), then receivable (amount times discount), then packs and loose pieces, and each
 * edit entry point reruns only the steps that follow the changed cell. Money counts
 * ten-thousandths in 64 bits, so totals stay exact until a value leaves ValueLimit; from then on
 * the double sums are shown.
 */
#include "gateways/orderarithmetic.h"

#include <cmath>
#include <limits>

namespace OrderArithmetic {
namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Largest magnitude the ten-thousandths count holds (about 9.2e14 units of
// money); larger values saturate.
constexpr double MoneyLimit = 922337203685477.0;

// A value rounded half to even at four decimals, as ten-thousandths. The
// value is first written with 15 significant digits, so that 0.1 * 3 counts
// as the 0.3 the line shows and not as its binary neighbour.
qint64 tenThousandths(double value) {
    const QString text = QString::number(value, 'e', 14); // -d.ddddddddddddddde±x
    const qsizetype ePos = text.indexOf(u'e');
    const bool negative = text.startsWith(u'-');
    QString digits = text.left(ePos);
    digits.remove(u'-').remove(u'.');
    const int exponent = text.mid(ePos + 1).toInt();
    // The units digit stands at index `exponent`, the fourth decimal at
    // exponent + 4: the first `keep` digits make the ten-thousandths.
    const int keep = exponent + 5;
    // A magnitude under 0.00001 has keep below 0 and gives 0 directly. With keep exactly 0, the
    // value is rounded on its first digit, so 0.00007 gives 1.
    if (keep < 0) return 0;
    qint64 units = 0;
    for (int i = 0; i < keep; ++i)
        units = units * 10 + (i < digits.size() ? digits[i].unicode() - u'0' : 0);
    if (keep < digits.size()) {
        const int first = digits[keep].unicode() - u'0';
        bool beyondHalf = false;
        for (qsizetype i = keep + 1; i < digits.size(); ++i) {
            if (digits[i] != u'0') beyondHalf = true;
        }
        // Half to even: a first dropped digit above 5 rounds up, and exactly 5 followed only by
        // zeros rounds up only when units is odd.
        if (first > 5 || (first == 5 && (beyondHalf || units % 2 != 0))) ++units;
    }
    return negative ? -units : units;
}

// Pack split of a line; `strict` decides whether an unreadable cell throws
// (a line taken from the picker) or skips the step (an editor's write-back).
void packStep(LineCells &line, bool strict) {
    // In the lenient mode fail returns without throwing, leaving packs and loose as they were.
    const auto fail = [&](const QString &cell) {
        if (strict) throw NumberError(cell);
    };
    const std::optional<double> size = strictNumber(line.packSize);
    if (!size) return fail(line.packSize);
    // A pack size of zero or less sets both cells to 0 before the quantity is read, so a bad
    // quantity is not reported in this case.
    if (*size <= 0) {
        line.packs = QStringLiteral("0");
        line.loose = QStringLiteral("0");
        return;
    }
    // Whole numbers in 64 bits: a quantity the form accepts (up to
    // ValueLimit) splits into packs and loose pieces like a small one.
    const std::optional<double> quantity = strictNumber(line.quantity);
    const std::optional<qint64> wholeQuantity = quantity ? roundToWhole64(*quantity) : std::nullopt;
    if (!quantity || !wholeQuantity) return fail(line.quantity);
    const std::optional<qint64> wholeSize = roundToWhole64(*size);
    if (!wholeSize) return fail(line.packSize);
    if (*wholeSize == 0) {
        // A pack size under 0.5 holds no whole pack: every piece is loose.
        line.packs = QStringLiteral("0");
        line.loose = numberText(*quantity);
        return;
    }
    // Example: quantity 25 and pack size 12 give 2 packs and 1 loose, and quantity -25 gives -2
    // and -1. Loose uses the unrounded values: 25.5 rounds to 26 for 2 packs and leaves 1.5 loose,
    // and size 12.4 gives loose 25 - 24.8 = 0.2.
    const qint64 packs = *wholeQuantity / *wholeSize; // cut toward zero
    line.packs = QString::number(packs);
    line.loose = numberText(*quantity - double(packs) * *size);
}

bool amountStep(LineCells &line) {
    const auto quantity = strictNumber(line.quantity);
    const auto price = strictNumber(line.price);
    // The product is checked for overflow to infinity before anything is written, so a refused
    // step leaves amount unchanged.
    if (!quantity || !price || !std::isfinite(*quantity * *price)) return false;
    line.amount = numberText(*quantity * *price);
    return true;
}

bool receivableStep(LineCells &line) {
    const auto amount = strictNumber(line.amount);
    const auto discount = strictNumber(line.discount);
    if (!amount || !discount || !std::isfinite(*amount * *discount)) return false;
    line.receivable = numberText(*amount * *discount);
    return true;
}

} // namespace

NumberError::NumberError(const QString &text)
    : std::runtime_error(QStringLiteral("类型不匹配: \"%1\"").arg(text).toStdString()) {}

std::optional<double> strictNumber(const QString &text) {
    const QString s = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = s.size();
    QString plain;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) plain += s[i++];
    int digits = 0;
    // Commas are allowed in the whole part only after a digit, so 1,234 reads as 1234 and ,5 is
    // refused. Grouping is not checked, so 1,2,3 reads as 123.
    while (i < n && (isDigit(s[i]) || (s[i] == u',' && digits > 0))) {
        if (s[i] != u',') {
            plain += s[i];
            ++digits;
        }
        ++i;
    }
    if (i < n && s[i] == u'.') {
        plain += s[i++];
        while (i < n && isDigit(s[i])) {
            plain += s[i++];
            ++digits;
        }
    }
    if (digits == 0) return std::nullopt;
    // A d or D exponent marker counts like e, and the exponent needs at least one digit, so 1e is
    // refused.
    if (i < n && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
        plain += u'e';
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-')) plain += s[i++];
        int expDigits = 0;
        while (i < n && isDigit(s[i])) {
            plain += s[i++];
            ++expDigits;
        }
        if (expDigits == 0) return std::nullopt;
    }
    // Any trailing text refuses the cell. A lone sign or point has no digits and was refused
    // above, while .5 and 5. are accepted.
    if (i != n) return std::nullopt;
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

double leadingNumber(const QString &text) {
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        // Spaces, tabs and newlines are dropped everywhere, so 1 2 reads as 12; other characters
        // stop the number.
        if (c != u' ' && c != u'\t' && c != u'\n') s += c;
    }
    qsizetype i = 0;
    const qsizetype n = s.size();
    QString plain;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) plain += s[i++];
    int digits = 0;
    while (i < n && isDigit(s[i])) {
        plain += s[i++];
        ++digits;
    }
    if (i < n && s[i] == u'.') {
        plain += s[i++];
        while (i < n && isDigit(s[i])) {
            plain += s[i++];
            ++digits;
        }
    }
    if (digits == 0) return 0;
    // An exponent marker without digits is ignored rather than refused, so 5e reads as 5 and 2e3x
    // reads as 2000.
    if (i < n && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
        QString exponent = QStringLiteral("e");
        qsizetype j = i + 1;
        if (j < n && (s[j] == u'+' || s[j] == u'-')) exponent += s[j++];
        const qsizetype start = j;
        while (j < n && isDigit(s[j]))
            exponent += s[j++];
        if (j > start) plain += exponent;
    }
    bool ok = false;
    const double value = plain.toDouble(&ok);
    // Unreadable or infinite text reads as 0, so a bad cell adds nothing to the totals.
    return ok && std::isfinite(value) ? value : 0;
}

std::optional<qint64> roundToWhole64(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = std::nearbyint(value); // the default mode: halves to even
    // 2^63 is exact as a double; every double below it converts.
    if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0) return std::nullopt;
    return qint64(rounded);
}

std::optional<qint32> roundToWhole(double value) {
    const std::optional<qint64> whole = roundToWhole64(value);
    // Example: 2147483647.4 rounds to 2147483647 and is kept, while 2147483647.5 rounds to
    // 2147483648 and is refused.
    if (!whole || *whole < std::numeric_limits<qint32>::min() ||
        *whole > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(*whole);
}

std::optional<qint32> wholeNumber(const QString &text) {
    const auto value = strictNumber(text);
    if (!value) return std::nullopt;
    return roundToWhole(*value);
}

QString numberText(double value) {
    // Zero, including -0, prints as 0. Other values print with 15 significant digits and an
    // upper-case exponent, so 1e+20 becomes 1E+20.
    if (value == 0 || !std::isfinite(value)) return QStringLiteral("0");
    return QString::number(value, 'g', 15).toUpper();
}

Money Money::fromDouble(double value) {
    if (std::isnan(value)) return Money();
    // Values at or past MoneyLimit saturate at its whole units, and NaN gives zero.
    if (value >= MoneyLimit) return Money(qint64(MoneyLimit) * 10000);
    if (value <= -MoneyLimit) return Money(-qint64(MoneyLimit) * 10000);
    return Money(tenThousandths(value));
}

Money Money::operator+(Money o) const {
    qint64 sum = 0;
    // Adding can overflow only when both signs match, so o's sign tells the side to saturate to.
    if (!__builtin_add_overflow(units_, o.units_, &sum)) return Money(sum);
    return Money(o.units_ < 0 ? std::numeric_limits<qint64>::min()
                              : std::numeric_limits<qint64>::max());
}

Money Money::operator-(Money o) const {
    qint64 difference = 0;
    // Subtracting a positive o can only overflow below the minimum, and subtracting a negative o
    // can only overflow above the maximum.
    if (!__builtin_sub_overflow(units_, o.units_, &difference)) return Money(difference);
    return Money(o.units_ > 0 ? std::numeric_limits<qint64>::min()
                              : std::numeric_limits<qint64>::max());
}

QString Money::text() const {
    const qint64 magnitude = units_ < 0 ? -units_ : units_;
    QString out = units_ < 0 ? QStringLiteral("-") : QString();
    // Example: 123450 units print as 12.345: whole part 12, fraction 3450 padded to four digits
    // and stripped of trailing zeros. 120000 units print as 12, with no point.
    out += QString::number(magnitude / 10000);
    const qint64 fraction = magnitude % 10000;
    if (fraction != 0) {
        QString decimals = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (decimals.endsWith(u'0'))
            decimals.chop(1);
        out += u'.' + decimals;
    }
    return out;
}

void computePickedLine(LineCells &line) {
    // A line from the picker must compute fully: the first refusing step throws and the later
    // steps do not run.
    if (!amountStep(line)) throw NumberError(line.quantity + u' ' + line.price);
    if (!receivableStep(line)) throw NumberError(line.discount);
    packStep(line, true);
}

// Edit write-backs never throw. A step whose inputs do not read leaves its cell as it was, and the
// next step works from that cell.
void applyQuantityEdit(LineCells &line) {
    amountStep(line);
    receivableStep(line);
    packStep(line, false);
}

// Packs depend only on quantity and pack size, so a price edit leaves them alone.
void applyPriceEdit(LineCells &line) {
    amountStep(line);
    receivableStep(line);
}

void applyDiscountEdit(LineCells &line) {
    receivableStep(line);
}

bool withinRange(double value) {
    return std::isfinite(value) && std::fabs(value) <= ValueLimit;
}

Totals computeTotals(const std::vector<TotalsLine> &lines, const QString &otherCosts) {
    // Exact sums while every value stays within the range, and the same sums
    // as doubles, shown once a value leaves it.
    bool exact = true;
    double quantity = 0;
    Money amount;
    Money receivable;
    double amountValue = 0;
    double receivableValue = 0;
    // add switches exact sums off for good once a value leaves the range or a running sum passes
    // ValueLimit in ten-thousandths. The double sums go on either way.
    const auto add = [&exact](Money &sum, double value) {
        if (!withinRange(value)) exact = false;
        if (!exact) return;
        sum = sum + Money::fromDouble(value);
        constexpr qint64 limit = qint64(ValueLimit) * 10000;
        if (sum.units() > limit || sum.units() < -limit) exact = false;
    };
    for (const TotalsLine &line : lines) {
        const double q = leadingNumber(line.quantity);
        quantity = std::nearbyint(quantity + q); // the default mode: halves to even
        if (!withinRange(q) || !withinRange(quantity)) exact = false;
        const double a = leadingNumber(line.amount);
        const double r = leadingNumber(line.receivable);
        amountValue += a;
        receivableValue += r;
        add(amount, a);
        add(receivable, r);
    }
    const double costs = leadingNumber(otherCosts);
    // The other costs are added to the exact receivable through add, so they can end exact mode
    // like any line value.
    Money total = receivable;
    add(total, costs);
    Totals t;
    t.lines = QString::number(lines.size());
    t.exact = exact;
    if (exact) {
        // In exact mode the running quantity is a whole number within ValueLimit, so the cast
        // keeps it unchanged.
        t.quantity = QString::number(qint64(quantity));
        t.amount = amount.text();
        t.discount = (amount - receivable).text();
        t.receivable = receivable.text();
        t.total = total.text();
        // Even in exact mode the tax is worked out in doubles, from the total times TaxRate.
        t.tax = numberText(total.toDouble() * TaxRate);
    } else {
        t.quantity = numberText(quantity);
        t.amount = numberText(amountValue);
        t.discount = numberText(amountValue - receivableValue);
        t.receivable = numberText(receivableValue);
        t.total = numberText(receivableValue + costs);
        t.tax = numberText((receivableValue + costs) * TaxRate);
    }
    return t;
}

QString checkNumber(const QString &text) {
    return strictNumber(text) ? QString() : NumberMessage;
}

QString checkDiscount(const QString &text) {
    const auto value = strictNumber(text);
    // The discount must read as a number from 0 to 1 inclusive, so 1.2 or -0.1 gets
    // DiscountMessage.
    return value && *value >= 0 && *value <= 1 ? QString() : DiscountMessage;
}

QString checkAmount(const QString &text) {
    const auto value = strictNumber(text);
    if (!value) return NumberMessage;
    return withinRange(*value) ? QString() : RangeMessage;
}

QString checkRange(const LineCells &line, const Totals &totals) {
    // Cells that do not read are skipped here and left to checkNumber. RangeMessage comes from a
    // readable value beyond ValueLimit or from totals that are not exact.
    for (const QString *cell : {&line.quantity, &line.price, &line.amount, &line.receivable}) {
        const auto value = strictNumber(*cell);
        if (value && !withinRange(*value)) return RangeMessage;
    }
    return totals.exact ? QString() : RangeMessage;
}

} // namespace OrderArithmetic
