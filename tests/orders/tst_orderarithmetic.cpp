// Table tests of the order arithmetic: readings, line formulas, totals with
// tax and the lock rule, and the checks of the in-place editors.
#include "gateways/orderarithmetic.h"

#include <QTest>

using namespace OrderArithmetic;

// Runs each order-arithmetic rule as a table: every `_data` slot builds the rows and its matching
// slot fetches one row, runs the arithmetic and compares each result with that row's expected
// values.
class TstOrderArithmetic : public QObject {
    Q_OBJECT
private slots:
    void readings_data();
    void readings();
    void money_data();
    void money();
    void pickedLine_data();
    void pickedLine();
    void pickedLineRefusesText();
    void edits_data();
    void edits();
    void totals_data();
    void totals();
    void checks_data();
    void checks();
    void entryRange_data();
    void entryRange();
    void lockRules();
};

// Each row gives three readings of one text: `strictNumber` takes the whole text or fails,
// `leadingNumber` reads as far as it can and yields 0 when nothing is read, and `wholeNumber`
// rounds the strict reading half to even into a 32-bit int.
void TstOrderArithmetic::readings_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("strictOk");
    QTest::addColumn<double>("strict");
    QTest::addColumn<double>("leading");
    QTest::addColumn<int>("whole"); // -999 when the whole-number reading fails
    QTest::newRow("plain") << "12" << true << 12.0 << 12.0 << 12;
    // Outer blanks are ignored by every reading, and 3.5 is a tie that rounds up to the even 4.
    QTest::newRow("blanks around") << "  3.5 " << true << 3.5 << 3.5 << 4;
    // Ties round to the even neighbour, so 2.5 goes down to 2 here while 3.5 goes up to 4 in the
    // row above.
    QTest::newRow("half to even down") << "2.5" << true << 2.5 << 2.5 << 2;
    QTest::newRow("negative half") << "-2.5" << true << -2.5 << -2.5 << -2;
    // The strict reading accepts the comma as a grouping mark, giving 1000, but the leading
    // reading stops at the comma and gives 1.
    QTest::newRow("grouping") << "1,000" << true << 1000.0 << 1.0 << 1000;
    QTest::newRow("exponent") << "1.5e2" << true << 150.0 << 150.0 << 150;
    // A D marks an exponent just as an E does, so 2D1 reads as 2 times 10, which is 20.
    QTest::newRow("D exponent") << "2D1" << true << 20.0 << 20.0 << 20;
    QTest::newRow("empty") << "" << false << 0.0 << 0.0 << -999;
    // The leading reading still yields the 12 in front of the letters, while the strict and whole
    // readings fail.
    QTest::newRow("text after number") << "12abc" << false << 0.0 << 12.0 << -999;
    // The leading reading yields 12 here, so it joins the digits on both sides of the inner blank
    // rather than stopping at it.
    QTest::newRow("blanks inside") << "1 2" << false << 0.0 << 12.0 << -999;
    QTest::newRow("no digits") << "abc" << false << 0.0 << 0.0 << -999;
    QTest::newRow("lone point") << "." << false << 0.0 << 0.0 << -999;
    QTest::newRow("leading point") << ".25" << true << 0.25 << 0.25 << 0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0 << 1.2 << -999;
    QTest::newRow("exponent without digits") << "3e" << false << 0.0 << 3.0 << -999;
    // 3e9 reads strictly, but it is past the top of a 32-bit int (2147483647), so the whole-number
    // reading fails.
    QTest::newRow("beyond 32 bits") << "3000000000" << true << 3e9 << 3e9 << -999;
}

// The strict value is compared only when the row expects success, and the whole value only when
// `wholeNumber` gave one; the leading value is always compared.
void TstOrderArithmetic::readings() {
    QFETCH(QString, text);
    QFETCH(bool, strictOk);
    QFETCH(double, strict);
    QFETCH(double, leading);
    QFETCH(int, whole);
    const auto s = strictNumber(text);
    QCOMPARE(s.has_value(), strictOk);
    if (strictOk) QCOMPARE(*s, strict);
    // `leadingNumber` returns a plain double with no failure state, so unreadable text has to come
    // back as 0.
    QCOMPARE(leadingNumber(text), leading);
    const auto w = wholeNumber(text);
    QCOMPARE(w.has_value(), whole != -999);
    if (w) QCOMPARE(*w, whole);
}

// `Money` text keeps at most four decimals, rounds a tie in the fifth decimal to even, and drops
// trailing zeros: 12.5 is shown as "12.5", not "12.5000".
void TstOrderArithmetic::money_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("half") << 12.5 << "12.5";
    QTest::newRow("four decimals") << 1.2345 << "1.2345";
    // In these two rows a tie in the fifth decimal goes to the even fourth decimal: 0.00005 falls
    // to 0 and 0.00015 rises to 0.0002.
    QTest::newRow("fifth decimal half to even down") << 0.00005 << "0";
    QTest::newRow("fifth decimal half to even up") << 0.00015 << "0.0002";
    QTest::newRow("above half") << 0.000051 << "0.0001";
    // 0.1 * 3 is 0.30000000000000004 in binary, and rounding it to four decimals shows 0.3.
    QTest::newRow("binary neighbour of 0.3") << 0.1 * 3 << "0.3";
    QTest::newRow("negative") << -3.25 << "-3.25";
}

void TstOrderArithmetic::money() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(Money::fromDouble(value).text(), text);
}

// For each row, amount = quantity × price and receivable = amount × discount. Packs = the quantity
// rounded half to even to a whole number, divided by the pack size and truncated toward zero.
// Loose = quantity − packs × pack size.
void TstOrderArithmetic::pickedLine_data() {
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("packSize");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("receivable");
    QTest::addColumn<QString>("packs");
    QTest::addColumn<QString>("loose");
    // 10 / 4 gives 2 whole packs, and 10 − 2 × 4 leaves 2 loose.
    QTest::newRow("10 by 4") << "10"
                             << "2"
                             << "1"
                             << "4"
                             << "20"
                             << "20"
                             << "2"
                             << "2";
    // Truncation toward zero gives −2 packs, not −3, so the loose part stays −2 and keeps the
    // quantity's sign.
    QTest::newRow("-10 by 4") << "-10"
                              << "2"
                              << "1"
                              << "4"
                              << "-20"
                              << "-20"
                              << "-2"
                              << "-2";
    QTest::newRow("8 by 4") << "8"
                            << "1"
                            << "1"
                            << "4"
                            << "8"
                            << "8"
                            << "2"
                            << "0";
    QTest::newRow("2.5 by 2") << "2.5"
                              << "1"
                              << "1"
                              << "2"
                              << "2.5"
                              << "2.5"
                              << "1"
                              << "0.5";
    // 3.5 rounds to 4, and 4 / 2 gives 2 packs, so loose is 3.5 − 4 = −0.5. Rounding the quantity
    // first can make the loose part negative.
    QTest::newRow("3.5 by 2") << "3.5"
                              << "1"
                              << "1"
                              << "2"
                              << "3.5"
                              << "3.5"
                              << "2"
                              << "-0.5";
    // With a pack size of zero or less there is no split: both packs and loose are 0.
    QTest::newRow("pack size 0") << "7"
                                 << "1"
                                 << "1"
                                 << "0"
                                 << "7"
                                 << "7"
                                 << "0"
                                 << "0";
    QTest::newRow("pack size negative") << "7"
                                        << "1"
                                        << "1"
                                        << "-3"
                                        << "7"
                                        << "7"
                                        << "0"
                                        << "0";
    // A positive pack size below one half still gives no packs, but here loose keeps the whole
    // quantity of 7, unlike the zero and negative pack sizes.
    QTest::newRow("pack size under half") << "7"
                                          << "1"
                                          << "1"
                                          << "0.4"
                                          << "7"
                                          << "7"
                                          << "0"
                                          << "7";
    // The amount goes through the four-decimal money text, so 3 × 0.1 comes out as 0.3.
    QTest::newRow("0.1 times 3") << "3"
                                 << "0.1"
                                 << "1"
                                 << "0"
                                 << "0.3"
                                 << "0.3"
                                 << "0"
                                 << "0";
    // The discount is a factor: a receivable of 100 × 0.85 = 85.
    QTest::newRow("discount 0.85") << "1"
                                   << "100"
                                   << "0.85"
                                   << "0"
                                   << "100"
                                   << "85"
                                   << "0"
                                   << "0";
    QTest::newRow("grouped quantity") << "1,000"
                                      << "1"
                                      << "1"
                                      << "0"
                                      << "1000"
                                      << "1000"
                                      << "0"
                                      << "0";
    // Quantities beyond 32 bits split like small ones, up to the range's end.
    QTest::newRow("just beyond 32 bits") << "2147483648"
                                         << "1"
                                         << "1"
                                         << "50"
                                         << "2147483648"
                                         << "2147483648"
                                         << "42949672"
                                         << "48";
    // −99999999999 / 7 = −14285714285.57…, which truncates to −14285714285. Then −14285714285 × 7
    // = −99999999995, so loose is −4.
    QTest::newRow("at the range's end") << "-99999999999"
                                        << "1"
                                        << "1"
                                        << "7"
                                        << "-99999999999"
                                        << "-99999999999"
                                        << "-14285714285"
                                        << "-4";
}

void TstOrderArithmetic::pickedLine() {
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, discount);
    QFETCH(QString, packSize);
    // The cells are, in order: quantity, price, amount, discount, receivable, packs, loose, pack
    // size. The "x" cells are outputs that `computePickedLine` overwrites.
    LineCells line{quantity,
                   price,
                   QStringLiteral("x"),
                   discount,
                   QStringLiteral("x"),
                   QStringLiteral("x"),
                   QStringLiteral("x"),
                   packSize};
    computePickedLine(line);
    QTEST(line.amount, "amount");
    QTEST(line.receivable, "receivable");
    QTEST(line.packs, "packs");
    QTEST(line.loose, "loose");
}

// Unlike the in-place editors, `computePickedLine` throws `NumberError` when the price or the pack
// size is not a number, instead of leaving the cells alone.
void TstOrderArithmetic::pickedLineRefusesText() {
    LineCells line{QStringLiteral("2"), QStringLiteral("abc"), {}, QStringLiteral("1"), {}, {}, {},
                   QStringLiteral("1")};
    QVERIFY_THROWS_EXCEPTION(NumberError, computePickedLine(line));
    LineCells badPack{
        QStringLiteral("2"),   QStringLiteral("1"), {}, QStringLiteral("1"), {}, {}, {},
        QStringLiteral("many")};
    QVERIFY_THROWS_EXCEPTION(NumberError, computePickedLine(badPack));
}

// Each editor recomputes only the cells that depend on the edited one. SL (quantity) redoes
// amount, receivable, packs and loose; JG (price) redoes amount and receivable; ZK (discount)
// redoes only the receivable, from the amount already shown.
void TstOrderArithmetic::edits_data() {
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QStringList>(
        "before"); // quantity price amount discount receivable packs loose packSize
    QTest::addColumn<QStringList>("after");
    // 12 × 2 = 24, and 24 × 0.5 = 12. Then 12 / 4 gives 3 packs with 0 loose, replacing the stale
    // 20, 10, 2 and 2.
    QTest::newRow("quantity") << "SL" << QStringList{"12", "2", "20", "0.5", "10", "2", "2", "4"}
                              << QStringList{"12", "2", "24", "0.5", "12", "3", "0", "4"};
    QTest::newRow("price leaves packs")
        << "JG" << QStringList{"10", "3", "20", "0.5", "10", "9", "9", "4"}
        << QStringList{"10", "3", "30", "0.5", "15", "9", "9", "4"};
    // The stale amount 20 is kept even though 99 × 3 differs; only the receivable becomes 20 ×
    // 0.25 = 5.
    QTest::newRow("discount leaves amount")
        << "ZK" << QStringList{"99", "3", "20", "0.25", "10", "2", "2", "4"}
        << QStringList{"99", "3", "20", "0.25", "5", "2", "2", "4"};
    // An unreadable price leaves every cell as it was, and nothing is thrown.
    QTest::newRow("price not a number skips the steps")
        << "JG" << QStringList{"10", "abc", "20", "0.5", "10", "2", "2", "4"}
        << QStringList{"10", "abc", "20", "0.5", "10", "2", "2", "4"};
    // The amount 6 × 2 = 12 and the receivable 12 × 0.5 = 6 are still written, while packs and
    // loose keep their old 2 and 2.
    QTest::newRow("pack size not a number skips only the pack step")
        << "SL" << QStringList{"6", "2", "20", "0.5", "10", "2", "2", "?"}
        << QStringList{"6", "2", "12", "0.5", "6", "2", "2", "?"};
    QTest::newRow("quantity with pack size 0")
        << "SL" << QStringList{"5", "1", "20", "1", "10", "2", "2", "0"}
        << QStringList{"5", "1", "5", "1", "5", "0", "0", "0"};
    // 3999999990 / 50 = 79999999.8, which truncates to 79999999 packs; 79999999 × 50 = 3999999950
    // leaves 40 loose. The row checks that wide quantities are not cut to 32 bits.
    QTest::newRow("quantity beyond 32 bits")
        << "SL"
        << QStringList{"3999999990", "1", "2147483647", "1", "2147483647", "42949672", "47", "50"}
        << QStringList{"3999999990", "1", "3999999990", "1", "3999999990", "79999999", "40", "50"};
}

// The editor code picks the function: SL means a quantity edit, JG a price edit, and anything else
// a discount edit.
void TstOrderArithmetic::edits() {
    QFETCH(QString, editor);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    LineCells line{before[0], before[1], before[2], before[3],
                   before[4], before[5], before[6], before[7]};
    if (editor == u"SL")
        applyQuantityEdit(line);
    else if (editor == u"JG")
        applyPriceEdit(line);
    else
        applyDiscountEdit(line);
    const QStringList got{line.quantity,   line.price, line.amount, line.discount,
                          line.receivable, line.packs, line.loose,  line.packSize};
    QCOMPARE(got, after);
}

// The seven boxes are: line count, quantity sum, amount sum, amount minus receivable, receivable
// sum, receivable plus other costs, and 13% of that last box. Cells are read by their leading
// number, so text counts as 0.
void TstOrderArithmetic::totals_data() {
    QTest::addColumn<QStringList>("quantities");
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QStringList>("receivables");
    QTest::addColumn<QString>("otherCosts");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("no lines") << QStringList{} << QStringList{} << QStringList{} << "0"
                              << QStringList{"0", "0", "0", "0", "0", "0", "0"};
    // The quantities are summed first and rounded half to even once: 1.5 + 2.5 = 4.
    QTest::newRow("quantities halves to even")
        << QStringList{"1.5", "2.5"} << QStringList{"0", "0"} << QStringList{"0", "0"} << "0"
        << QStringList{"2", "4", "0", "0", "0", "0", "0"};
    // Amount 120 less receivable 100 gives 20. Receivable 100 plus no costs gives 100, and 100 ×
    // 0.13 = 13.
    QTest::newRow("receivable 100, no costs")
        << QStringList{"1"} << QStringList{"120"} << QStringList{"100"} << "0"
        << QStringList{"1", "1", "120", "20", "100", "100", "13"};
    // Receivable 100 plus costs 20 gives 120 in the sixth box, and 120 × 0.13 = 15.6.
    QTest::newRow("costs 20") << QStringList{"1"} << QStringList{"100"} << QStringList{"100"}
                              << "20" << QStringList{"1", "1", "100", "0", "100", "120", "15.6"};
    QTest::newRow("grouped quantity counts its leading number")
        << QStringList{"1,000"} << QStringList{"1000"} << QStringList{"1000"} << "0"
        << QStringList{"1", "1", "1000", "0", "1000", "1000", "130"};
    // "abc", "" and "x" count as 0, but each still counts as a line. The boxes are 0.1 − 0.05 =
    // 0.05, and 0.05 × 0.13 = 0.0065.
    QTest::newRow("text cells count as 0")
        << QStringList{"abc", "3"} << QStringList{"", "0.1"} << QStringList{"x", "0.05"} << "abc"
        << QStringList{"2", "3", "0.1", "0.05", "0.05", "0.05", "0.0065"};
    // Amounts go through the four-decimal rounding (0.33335 becomes 0.3334) before they are
    // summed, but the tax 0.3334 × 0.13 = 0.043342 keeps all its decimals.
    QTest::newRow("amounts rounded to four decimals, tax not rounded")
        << QStringList{"1"} << QStringList{"0.33335"} << QStringList{"0.33335"} << "0"
        << QStringList{"1", "1", "0.3334", "0", "0.3334", "0.3334", "0.043342"};
    QTest::newRow("quantity beyond 32 bits")
        << QStringList{"99999999999"} << QStringList{"0"} << QStringList{"0"} << "0"
        << QStringList{"1", "99999999999", "0", "0", "0", "0", "0"};
    // The sum 3000000000 − 1 + 3000000000.5 = 5999999999.5 is a tie, and it rounds to the even
    // 6000000000.
    QTest::newRow("quantity sum beyond 32 bits")
        << QStringList{"3000000000", "-1", "3000000000.5"} << QStringList{"0", "0", "0"}
        << QStringList{"0", "0", "0"} << "0"
        << QStringList{"3", "6000000000", "0", "0", "0", "0", "0"};
    // 99999999998.5 + 0.5 gives exactly 99999999999, and the tax 99999999999 × 0.13 =
    // 12999999999.87.
    QTest::newRow("exact at the range's end")
        << QStringList{"1", "1"} << QStringList{"99999999998.5", "0.5"}
        << QStringList{"99999999998", "1"} << "0"
        << QStringList{"2",           "2",           "99999999999",   "0",
                       "99999999999", "99999999999", "12999999999.87"};
    // A sum that passes the range's end by 0.0001 is still shown exactly, to four decimals, and is
    // not switched to exponent form.
    QTest::newRow("a ten-thousandth past the range's end")
        << QStringList{"1", "1"} << QStringList{"99999999999", "0.0001"} << QStringList{"0", "0"}
        << "0" << QStringList{"2", "2", "99999999999.0001", "99999999999.0001", "0", "0", "0"};
    // Beyond the range the boxes show the sums as the lines show their values.
    QTest::newRow("amount beyond the range")
        << QStringList{"99999999999"} << QStringList{"9.9999999998E+21"}
        << QStringList{"9.9999999998E+21"} << "0"
        << QStringList{"1",
                       "99999999999",
                       "9.9999999998E+21",
                       "0",
                       "9.9999999998E+21",
                       "9.9999999998E+21",
                       "1.299999999974E+21"};
    // Sums are kept in floating point, so two amounts of 9E+18 give 1.8E+19 and do not wrap around
    // as a 64-bit integer would.
    QTest::newRow("two large amounts never wrap")
        << QStringList{"1", "1"} << QStringList{"9E+18", "9E+18"} << QStringList{"9E+18", "9E+18"}
        << "0" << QStringList{"2", "2", "1.8E+19", "0", "1.8E+19", "1.8E+19", "2.34E+18"};
    // The sixth box is shown as 1.0000000000001E+15, but its tax is shown as the whole number
    // 130000000000013.
    QTest::newRow("other costs beyond the range")
        << QStringList{"1"} << QStringList{"100"} << QStringList{"100"} << "1e15"
        << QStringList{"1", "1", "100", "0", "100", "1.0000000000001E+15", "130000000000013"};
}

// The quantity, amount and receivable lists line up by index, and every row gives the same length
// for all three.
void TstOrderArithmetic::totals() {
    QFETCH(QStringList, quantities);
    QFETCH(QStringList, amounts);
    QFETCH(QStringList, receivables);
    QFETCH(QString, otherCosts);
    std::vector<TotalsLine> lines;
    for (qsizetype i = 0; i < quantities.size(); ++i)
        lines.push_back({quantities[i], amounts[i], receivables[i]});
    QTEST(computeTotals(lines, otherCosts).texts(), "boxes");
}

// Each text goes through three checks. A check returns an empty string when it accepts the text,
// and otherwise the refusal message.
void TstOrderArithmetic::checks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("amount"); // the other costs
    // `NumberMessage` is the refusal for text that does not read as a number; the number check and
    // the amount check both use it.
    const QString n = NumberMessage;
    // The discount's refusal names both ends of the range it enforces.
    const QString d = QStringLiteral("必须是数值，并且在0到1之间，请重新输入");
    // `RangeMessage` is the refusal for a number past the range's end; here the amount check
    // returns it for 1e11.
    const QString r = RangeMessage;
    QTest::newRow("one") << "1"
                         << ""
                         << ""
                         << "";
    // 1.01 is a valid number and a valid amount, but as a discount factor it is above 1.
    QTest::newRow("above one") << "1.01"
                               << "" << d << "";
    // A discount is a factor from 0 to 1, as in the goods picker.
    QTest::newRow("negative") << "-0.5"
                              << "" << d << "";
    QTest::newRow("just below zero") << "-0.0001"
                                     << "" << d << "";
    // Zero is accepted as a discount, so the lower end of the range 0 to 1 is included.
    QTest::newRow("zero") << "0"
                          << ""
                          << ""
                          << "";
    // Empty text fails all three checks, with the discount check giving its own message instead of
    // `NumberMessage`.
    QTest::newRow("empty") << "" << n << d << n;
    QTest::newRow("text") << "abc" << n << d << n;
    // "1,5" reads 15 in the arithmetic, so the discount check refuses it too.
    QTest::newRow("grouped discount") << "1,5"
                                      << "" << d << "";
    // −99999999999 is still accepted as an amount, so the range reaches that far below zero.
    QTest::newRow("costs at the range's end") << "-99999999999"
                                              << "" << d << "";
    // 1e11 = 100000000000 is one past 99999999999, so the amount check refuses it with the range
    // message.
    QTest::newRow("costs beyond the range") << "1e11"
                                            << "" << d << r;
}

void TstOrderArithmetic::checks() {
    QFETCH(QString, text);
    QTEST(checkNumber(text), "number");
    QTEST(checkDiscount(text), "discount");
    QTEST(checkAmount(text), "amount");
}

// An entry into the first line of an order whose second line holds 10 at
// the amount `other`: refused with the range when the line or the totals it
// leaves cannot be totalled exactly.
void TstOrderArithmetic::entryRange_data() {
    // In every row the entry is written into the first line, and `checkRange` then looks at that
    // line together with the totals of both lines.
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("refused");
    // 3000000000 × 1 is well inside the range, so going past 32 bits alone is no reason to refuse.
    QTest::newRow("quantity beyond 32 bits") << "SL"
                                             << "3000000000"
                                             << "10" << false;
    QTest::newRow("quantity 1e308") << "SL"
                                    << "1e308"
                                    << "10" << true;
    // The quantity sum is 99999999998 + 1 = 99999999999, which is exactly at the range's end and
    // accepted.
    QTest::newRow("quantity sum at the range's end") << "SL"
                                                     << "99999999998"
                                                     << "0" << false;
    // The quantity sum is 99999999999 + 1 = 100000000000, one past the end, so it is refused even
    // though each line alone fits.
    QTest::newRow("quantity sum past the range's end") << "SL"
                                                       << "99999999999"
                                                       << "0" << true;
    QTest::newRow("quantity past the range's end") << "SL"
                                                   << "100000000000"
                                                   << "0" << true;
    // The amounts are 99999999990 + 10 = 100000000000, so the amount sum leaves the range.
    QTest::newRow("amount sum past the range's end") << "SL"
                                                     << "99999999990"
                                                     << "10" << true;
    // The amount becomes 10 × 99999999999 = 999999999990, which is far past the range.
    QTest::newRow("price whose amount leaves the range") << "JG"
                                                         << "99999999999"
                                                         << "10" << true;
    QTest::newRow("price beyond the range") << "JG"
                                            << "1e15"
                                            << "10" << true;
    // The receivable becomes 10 × 0.5 = 5 and every total stays small, so the entry is accepted.
    QTest::newRow("discount keeps the receivable") << "ZK"
                                                   << "0.5"
                                                   << "10" << false;
}

void TstOrderArithmetic::entryRange() {
    QFETCH(QString, editor);
    QFETCH(QString, entry);
    QFETCH(QString, other);
    QFETCH(bool, refused);
    // Quantity 10 at price 1 first, as the form shows it.
    LineCells line{QStringLiteral("10"), QStringLiteral("1"),  QStringLiteral("10"),
                   QStringLiteral("1"),  QStringLiteral("10"), QStringLiteral("0"),
                   QStringLiteral("0"),  QStringLiteral("0")};
    // Only the cell for the row's editor gets the entry, and then the matching in-place editor
    // recomputes the cells that depend on it.
    if (editor == u"SL") {
        line.quantity = entry;
        line.price = QStringLiteral("1");
        applyQuantityEdit(line);
    } else if (editor == u"JG") {
        line.price = entry;
        applyPriceEdit(line);
    } else {
        line.discount = entry;
        applyDiscountEdit(line);
    }
    // The second line has quantity 1, and both its amount and its receivable are the row's
    // `other`; other costs are "0".
    const Totals totals =
        computeTotals({{line.quantity, line.amount, line.receivable}, {"1", other, other}}, "0");
    // `checkRange` returns `RangeMessage` to refuse the entry, and an empty string to accept it.
    QCOMPARE(checkRange(line, totals), refused ? RangeMessage : QString());
}

// Each function takes two flags: a true in either one makes header and lines read-only, and two
// falses leave them editable.
void TstOrderArithmetic::lockRules() {
    QVERIFY(headerEditable(false, false));
    QVERIFY(!headerEditable(true, false));
    QVERIFY(!headerEditable(false, true));
    QVERIFY(linesEditable(false, false));
    QVERIFY(!linesEditable(true, false));
    QVERIFY(!linesEditable(false, true));
}

// The tests need no windows, so the test runner starts with a core application and no GUI.
QTEST_GUILESS_MAIN(TstOrderArithmetic)
#include "tst_orderarithmetic.moc"
