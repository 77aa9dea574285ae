#pragma once
// The arithmetic of order lines and totals, shared by the purchase, sales
// and consumer order windows. No widgets: the windows hand in the texts of
// their cells and boxes and write back the texts this module returns.
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <vector>

namespace OrderArithmetic {

// A line cell that a step must read as a number but cannot.
class NumberError : public std::runtime_error {
public:
    explicit NumberError(const QString &text);
};

// The three readings of a cell.
// Strict: the whole text is a decimal number (blanks around it, a sign, ","
// grouping in the whole part, "." and an exponent); nothing else.
std::optional<double> strictNumber(const QString &text);
// Leading number: blanks, tabs and line feeds removed, then a sign, digits,
// at most one "." and an exponent (E or D); reading stops at the first other
// character. Never fails; a text without such a start gives 0.
double leadingNumber(const QString &text);
// Strict reading, then the nearest 32-bit whole number (halves to even).
std::optional<qint32> wholeNumber(const QString &text);
// Nearest 32-bit whole number to a value, halves to even; nullopt outside.
std::optional<qint32> roundToWhole(double value);
// The same in 64 bits, which hold every whole number of the range the form
// totals exactly (ValueLimit).
std::optional<qint64> roundToWhole64(double value);

// A double as shortest text with at most 15 significant digits.
QString numberText(double value);

// Currency: a 64-bit count of ten-thousandths.
class Money {
public:
    Money() = default;
    // Rounded to four decimals, halves to the even digit; values outside
    // the range saturate.
    static Money fromDouble(double value);
    static Money fromUnits(qint64 units) { return Money(units); }
    qint64 units() const { return units_; }
    double toDouble() const { return double(units_) / 10000.0; }
    // At most four decimals, no trailing zeros ("12.5", "0", "-0.0001").
    QString text() const;
    // Sums and differences stay at the range's end rather than wrap.
    Money operator+(Money o) const;
    Money operator-(Money o) const;
    bool operator==(const Money &) const = default;

private:
    explicit Money(qint64 units) : units_(units) {}
    qint64 units_ = 0;
};

// The cells of one line that take part in the arithmetic.
struct LineCells {
    QString quantity;   // "数量"
    QString price;      // "单价"
    QString amount;     // "金额"
    QString discount;   // "折扣"
    QString receivable; // "应收"
    QString packs;      // "包箱"
    QString loose;      // "零"
    QString packSize;   // pieces per pack (hidden column)
};

// A line taken from the goods picker: amount, receivable, packs and loose
// pieces. Throws NumberError when a cell cannot be read strictly.
void computePickedLine(LineCells &line);
// Write-back of the in-place editors after their text went into the cell.
// A step whose cells are not numbers is skipped and its target keeps its
// text.
void applyQuantityEdit(LineCells &line);
void applyPriceEdit(LineCells &line);
void applyDiscountEdit(LineCells &line);

// The largest magnitude of a value the form totals exactly: a quantity, an
// amount, a receivable, the other costs and each of their totals. Within it
// a value with its four decimals has at most 15 significant digits, so the
// sums, the lines' texts, the values sent to the portal and the local copy
// all hold every digit.
inline constexpr double ValueLimit = 99999999999.0;
bool withinRange(double value);

// The texts of the seven totals boxes.
struct Totals {
    QString lines;      // "条目"
    QString quantity;   // "数量"
    QString amount;     // "金额"
    QString discount;   // "折扣"
    QString receivable; // "应收"
    QString total;      // "合计"
    QString tax;        // "税额"
    // Every line value and total lay within ValueLimit and the boxes show
    // exact sums; otherwise they show the sums as double-precision values,
    // as the lines show theirs.
    bool exact = true;
    QStringList texts() const {
        return {lines, quantity, amount, discount, receivable, total, tax};
    }
};
struct TotalsLine {
    QString quantity;
    QString amount;
    QString receivable;
};
// Totals over the lines in list order with the other costs' text. Cells
// that are not numbers count as their leading number. The quantity sum is
// rounded to a whole number after each addition (halves to even) in the
// lines' own number type, so it never stops at a 32-bit bound.
Totals computeTotals(const std::vector<TotalsLine> &lines, const QString &otherCosts);

// The tax rate on the receivable plus other costs.
inline constexpr double TaxRate = 0.13;

// The lock rule: order number, order date and the goods picker entries are
// open only while neither "已收到货" nor "已经发货" is ticked.
inline bool headerEditable(bool shipped, bool received) {
    return !shipped && !received;
}
// The in-place editors open only before either side confirmed the order.
inline bool linesEditable(bool customerConfirmed, bool supplierConfirmed) {
    return !customerConfirmed && !supplierConfirmed;
}

// The checks of the editors; each returns the message to show, or an empty
// text when the entry passes.
QString checkNumber(const QString &text);   // quantity, price
QString checkDiscount(const QString &text); // numeric, from 0 to 1
QString checkAmount(const QString &text);   // other costs: numeric and within ValueLimit
// An entry into a line, once the number check passed: the line as the entry
// leaves it and the order's totals with that line must lie within
// ValueLimit, so that the form totals them exactly.
QString checkRange(const LineCells &line, const Totals &totals);

inline const QString NumberMessage = QStringLiteral("必须是数值,请重新输入");
inline const QString DiscountMessage = QStringLiteral("必须是数值，并且在0到1之间，请重新输入");
inline const QString RangeMessage =
    QStringLiteral("数值超出范围：数量、单价、金额及其合计必须在 -99999999999 到 "
                   "99999999999 之间，请重新输入");

} // namespace OrderArithmetic
