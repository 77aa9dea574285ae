// The statistics wizards "订单进货统计" and "订单销售统计" on a temporary
// DATA.MDB seeded with the member's purchases and sales: the lists they load,
// the steps, and the four reports they show, read from the laid-out pages and
// compared with direct SQL sums of the same order lines.
#include "base/session.h"
#include "localdb/getdata.h"
#include "orders/statwizard.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/reportdocument.h"
#include "platform/reportpreview.h"
#include "platform/reportprogress.h"
#include "progresswatch.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
// Set as the session's OwnFirmId in init(); the member's purchases carry it as kehu_id and its
// sales as gosh_id.
constexpr int kOwn = 100; // the member's portal id

// One order line as seeded; in every line of seed() jine equals shli times jige, for example 4 ×
// 12.5 = 50, and a negative shli marks a return.
struct Line {
    int ximuId;
    const char16_t *ximu;
    const char16_t *lebi;
    double shli, jige, jine, ynsh;
};

// One local order copy and its lines.
void addOrder(GetData &db, int goshId, const QString &gosh, int kehuId, const QString &kehu,
              const QString &date, const QList<Line> &lines) {
    // Function-local static, so the ids keep counting across tests in the same run: the first
    // order of the run gets R_ID 5001 and GOHU_NO "G-5001", and each later order the next number.
    static int portalId = 5000;
    ++portalId;
    db.DBExec(QStringLiteral("INSERT INTO GOHU (R_ID, gosh_id, gosh, kehu_id, kehu, GOHU_NO, GHRQ) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {portalId, goshId, gosh, kehuId, kehu, QStringLiteral("G-%1").arg(portalId), date});
    // The local primary key given to the new header is read back through its R_ID and used as
    // GOHU_ID of its lines.
    const int header = db.GetGOHU(QStringLiteral("SELECT id FROM GOHU WHERE R_ID = ?"), {portalId})
                           ->value(QStringLiteral("id"))
                           .toInt();
    // Each line repeats the header's R_ID, has BAXI 0 and LING equal to its shli.
    for (const Line &l : lines)
        db.DBExec(
            QStringLiteral("INSERT INTO GOKU (R_ID, GOHU_ID, XIMU_ID, XIMU, LEBI, SHLI, JIGE, "
                           "JINE, YNSH, BAXI, LING) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
            {portalId, header, l.ximuId, QString::fromUtf16(l.ximu), QString::fromUtf16(l.lebi),
             l.shli, l.jige, l.jine, l.ynsh, l.shli});
}

// The member buys from 甲供应商 (200) and 乙供应商 (300), sells to 丙客户 (400)
// and 丁客户 (500); 台灯 is sold to both customers; two lines are returns.
void seed() {
    GetData db;
    const QString own = QStringLiteral("本公司");
    // One purchase is dated on the day of the run, the day the wizard's date pickers start on, so
    // defaultDatesSumToday finds it alone.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // Worked example for kFrom..kTo: the purchases in range are the orders of 2003-05-03,
    // 2003-05-20 and 2003-10-08, summing to shli 32, jine 189.9 and ynsh 173.625, with the return
    // at -3, -30, -27; the 2004 order falls outside.
    addOrder(db, 200, QStringLiteral("甲供应商"), kOwn, own, QStringLiteral("2003-05-03"),
             {{11, u"钢笔", u"文具", 10, 5, 50, 45}, {12, u"铅笔", u"文具", 20, 1, 20, 18}});
    addOrder(db, 200, QStringLiteral("甲供应商"), kOwn, own, QStringLiteral("2003-05-20"),
             {{11, u"钢笔", u"文具", -3, 10, -30, -27}});
    // The blanks around the supplier and the category, and the quotes in the goods and category
    // names, feed the trimming and quoting tests.
    addOrder(db, 300, QStringLiteral(" 乙供应商 "), kOwn, own, QStringLiteral("2003-10-08"),
             {{31, u"小说", u" 图书 ", 4, 12.5, 50, 47.5},
              {32, u"O'Neil词典", u"O'Brien类", 1, 99.9, 99.9, 90.125}});
    addOrder(db, 300, QStringLiteral(" 乙供应商 "), kOwn, own, QStringLiteral("2004-01-15"),
             {{31, u"小说", u" 图书 ", 2, 12.5, 25, 25}});
    addOrder(db, 200, QStringLiteral("甲供应商"), kOwn, own, today,
             {{12, u"铅笔", u"文具", 7, 1, 7, 6.5}});
    // The sales in range sum to shli 7, jine 490 and ynsh 464, the return being -1, -80, -76.
    addOrder(
        db, kOwn, own, 400, QStringLiteral("丙客户"), QStringLiteral("2003-05-10"),
        {{51, u"台灯", u"灯具", 2, 80, 160, 150}, {52, u"仅销售商品", u"灯具", 1, 10, 10, 10}});
    addOrder(db, kOwn, own, 500, QStringLiteral("丁客户"), QStringLiteral("2003-10-21"),
             {{51, u"台灯", u"灯具", 5, 80, 400, 380}});
    addOrder(db, kOwn, own, 500, QStringLiteral("丁客户"), QStringLiteral("2003-10-25"),
             {{51, u"台灯", u"灯具", -1, 80, -80, -76}});
    // An order between two other firms.
    addOrder(db, 600, QStringLiteral("戊公司"), 700, QStringLiteral("己公司"),
             QStringLiteral("2003-05-05"), {{61, u"外部商品", u"外部类别", 9, 9, 81, 81}});
}

// Sums of the member's lines straight from the tables: shli, jine, ynsh and
// the same of the returns.
struct Totals {
    // The th fields sum only the lines whose shli is negative, the returns.
    double shli = 0, jine = 0, ynsh = 0, thsl = 0, thje = 0, thys = 0;
};

// kOwn is bound to the ? after the interpolated ownColumn and the caller's params follow for its
// where text, which is appended verbatim and so must begin with AND; total() yields 0.0 over no
// rows, and a CASE without ELSE gives NULL for lines that are not returns, which total() skips.
Totals directSums(const QString &ownColumn, const QString &where, const QVariantList &params) {
    GetData db;
    QVariantList all{kOwn};
    all += params;
    const auto rs =
        db.GetGOKU(QStringLiteral("SELECT total(k.SHLI) a, total(k.JINE) b, total(k.YNSH) c, "
                                  "total(CASE WHEN k.SHLI < 0 THEN k.SHLI END) d, "
                                  "total(CASE WHEN k.SHLI < 0 THEN k.JINE END) e, "
                                  "total(CASE WHEN k.SHLI < 0 THEN k.YNSH END) f "
                                  "FROM GOHU h JOIN GOKU k ON k.GOHU_ID = h.id WHERE h.%1 = ? ")
                           .arg(ownColumn) +
                       where,
                   all);
    // Columns are read by position, in the order a to f of the SELECT.
    return {rs->value(0).toDouble(), rs->value(1).toDouble(), rs->value(2).toDouble(),
            rs->value(3).toDouble(), rs->value(4).toDouble(), rs->value(5).toDouble()};
}

// One band of a laid-out page: the texts placed on one line, with the sums
// apart (in layout order, left to right).
struct Band {
    QStringList texts;
    QList<double> sums;
    // A band counts as the grand total when any of its texts is "总计".
    bool isTotal() const { return texts.contains(QStringLiteral("总计")); }
};

// Items of one page are keyed by the top of their rectangle, so everything laid out at the same
// height forms one band and the QMap yields the bands top to bottom; bands are never merged across
// pages, other item kinds are skipped, and a Sum whose text does not parse adds 0.
QList<Band> bands(const Report::Pages &pages) {
    QList<Band> out;
    for (int p = 0; p < pages.count(); ++p) {
        QMap<int, Band> byTop;
        for (const Report::PageItem &item : pages.items(p)) {
            if (item.kind != Report::ItemKind::Label && item.kind != Report::ItemKind::Field &&
                item.kind != Report::ItemKind::Sum)
                continue;
            const QString text = pages.textOf(item, p);
            Band &band = byTop[item.rect.top()];
            band.texts << text;
            if (item.kind == Report::ItemKind::Sum) band.sums << text.toDouble();
        }
        out += byTop.values();
    }
    return out;
}

// All texts of all pages in page order, for checks that only ask whether a name appears.
QStringList allTexts(const Report::Pages &pages) {
    QStringList out;
    for (int p = 0; p < pages.count(); ++p)
        out += pages.texts(p);
    return out;
}

// Sums are compared as texts with three decimals, as the grouped reports print amounts, so -30
// becomes "-30.000" and tiny rounding differences between added doubles do not fail a comparison.
QString amount(double v) {
    return QString::number(v, 'f', 3);
}

// Null when the form does not open or is not a StatWizard; listFailureClosesTheWizard relies on
// that null.
StatWizard *open(const QString &name) {
    return qobject_cast<StatWizard *>(Forms::show(name));
}

// As the tests use them, cmdNav_1 cancels, cmdNav_2 goes back, cmdNav_3 goes forward and cmdNav_4
// finishes.
QPushButton *nav(StatWizard *w, int index) {
    return w->findChild<QPushButton *>(QStringLiteral("cmdNav_%1").arg(index));
}

// Presses Next or Back until the wizard shows `step`.
void goTo(StatWizard *w, int step) {
    // Each click must change CurrentStep; the loops end only when it equals step.
    while (w->CurrentStep < step)
        nav(w, 3)->click();
    while (w->CurrentStep > step)
        nav(w, 2)->click();
}

void clickNode(QTreeWidget *tree, const QString &text) {
    // findItems searches column 0 of the top-level items only; the click goes to the centre of the
    // item's rectangle, so the item must be in view.
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(text));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(found.first()).center());
}

void setDates(StatWizard *w, const QDate &from, const QDate &to) {
    // The pickers are set on step 2, where they are shown, and the wizard is left there.
    goTo(w, 2);
    w->findChild<QDateEdit *>(QStringLiteral("DTPickerFrom"))->setDate(from);
    w->findChild<QDateEdit *>(QStringLiteral("DTPickerTo"))->setDate(to);
}

// Chooses the option of a report on its step and presses Finish on step 5.
void finishWith(StatWizard *w, int option) {
    auto *button = w->findChild<QRadioButton *>(QStringLiteral("Option1_%1").arg(option));
    QVERIFY(button);
    // The detail options sit on Frame6, shown on step 5; the grouping options are on step 4.
    const bool onDetailStep = button->parentWidget()->objectName() == QStringLiteral("Frame6");
    goTo(w, onDetailStep ? 5 : 4);
    QVERIFY(button->isVisible());
    button->click();
    // Either way the wizard is on step 5 before Finish is pressed.
    goTo(w, 5);
    nav(w, 4)->click();
}

QStringList treeTexts(const QTreeWidget *tree) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    // Sorted, so the comparison does not depend on the order the lists were loaded in.
    out.sort();
    return out;
}

// kFrom to kTo takes in every seeded order of 2003 and none of 2004; kInRange is the same range
// for directSums, the ISO date strings comparing in date order.
const QDate kFrom(2003, 5, 1);
const QDate kTo(2003, 10, 31);
const QString kInRange = QStringLiteral("AND h.GHRQ BETWEEN '2003-05-01' AND '2003-10-31'");
} // namespace

class TestStatWizard : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;

    // Both wizards and every preview are closed, and deferred deletions are delivered at once so
    // the widgets are gone before cleanup() removes the temporary program directory.
    void closeAll() {
        Forms::unload(QStringLiteral("FrmQueryJIHU"));
        Forms::unload(QStringLiteral("FrmQueryXISH"));
        Report::closeAllPreviews();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() { TestEnv::init(); }
    void init() {
        // Each test starts with a fresh state, the member as firm 100, an empty message log and a
        // new temporary DATA.MDB; only tests that call seed() have rows.
        TestEnv::resetState();
        testSession().OwnFirmId = kOwn;
        MsgBox::clearLog();
        program_ = std::make_unique<TempProgramDir>(true, false);
    }
    void cleanup() {
        closeAll();
        program_.reset();
    }

    void opening_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("partnerLabel");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QStringList>("partners");
        QTest::addColumn<QList<qint64>>("partnerIds");
        QTest::addColumn<QStringList>("options");
        // The expected lists are trimmed and sorted: the purchase categories are 文具, 图书 stored as
        // " 图书 ", and O'Brien类, which sorts first; sales have only 灯具, and the foreign order's
        // 外部类别 is in neither.
        QTest::newRow("purchases")
            << "FrmQueryJIHU"
            << "订单进货统计"
            << "进货单位" << QStringList{"O'Brien类", "图书", "文具"}
            << QStringList{"甲供应商", "乙供应商"} << QList<qint64>{200, 300}
            << QStringList{"Option1_1", "Option1_2", "Option1_5", "Option1_6"};
        QTest::newRow("sales") << "FrmQueryXISH"
                               << "订单销售统计"
                               << "销售单位" << QStringList{"灯具"}
                               << QStringList{"丙客户", "丁客户"} << QList<qint64>{400, 500}
                               << QStringList{"Option1_1", "Option1_2", "Option1_7", "Option1_9"};
    }
    void opening() {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QFETCH(QString, partnerLabel);
        QFETCH(QStringList, categories);
        QFETCH(QStringList, partners);
        QFETCH(QList<qint64>, partnerIds);
        QFETCH(QStringList, options);
        seed();
        StatWizard *w = open(window);
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(w->LabelDawe->text(), partnerLabel);
        // Categories and partners are listed trimmed; the goods wait for a category.
        QCOMPARE(treeTexts(w->TreeView1), categories);
        QCOMPARE(w->TreeView2->topLevelItemCount(), 0);
        QMap<QString, qint64> listed, expected;
        // Each partner's text is mapped to its item data, so both the names and the firm ids
        // behind them are compared.
        for (int i = 0; i < w->comboDawe->count(); ++i)
            listed.insert(w->comboDawe->itemText(i), w->comboDawe->itemData(i).toLongLong());
        for (int i = 0; i < partners.size(); ++i)
            expected.insert(partners.at(i), partnerIds.at(i));
        QCOMPARE(w->comboDawe->count(), partners.size());
        QCOMPARE(listed, expected);
        // No partner is chosen at opening.
        QCOMPARE(w->comboDawe->currentText(), QString());
        // Step 0, the tab strip out of sight, Finish disabled.
        QCOMPARE(w->SSTab1->currentIndex(), 0);
        // The wizard moves between tabs through its own buttons; the strip itself is hidden.
        QVERIFY(!w->SSTab1->tabBar()->isVisible());
        QVERIFY(!nav(w, 2)->isEnabled());
        QVERIFY(nav(w, 3)->isEnabled());
        QVERIFY(!nav(w, 4)->isEnabled());
        // Both dates start on the day of the run.
        QCOMPARE(w->DTPickerFrom->date(), QDate::currentDate());
        QCOMPARE(w->DTPickerTo->date(), QDate::currentDate());
        QStringList optionNames;
        for (QRadioButton *o : w->findChildren<QRadioButton *>())
            optionNames << o->objectName();
        optionNames.sort();
        QCOMPARE(optionNames, options);
        // Option1 is keyed by option number; number 1 starts checked.
        QVERIFY(w->Option1.value(1)->isChecked());
        // Escape is 取消.
        QTest::keyClick(w, Qt::Key_Escape);
        // Escape unloads the form, as Cancel does.
        QVERIFY(!Forms::isLoaded(window));
    }

    void finishOnlyOnTheLastStep() {
        seed();
        StatWizard *w = open(QStringLiteral("FrmQueryJIHU"));
        QVERIFY(w);
        // Next walks steps 1 to 5: Back is enabled on each, Next on all but the last, and Finish
        // only on step 5.
        for (int step = 1; step <= 5; ++step) {
            nav(w, 3)->click();
            QCOMPARE(w->SSTab1->currentIndex(), step);
            QCOMPARE(nav(w, 4)->isEnabled(), step == 5);
            QCOMPARE(nav(w, 2)->isEnabled(), true);
            QCOMPARE(nav(w, 3)->isEnabled(), step != 5);
        }
        // The detail option clears the grouping; back on step 4 none is chosen
        // and Finish waits for step 5 again.
        w->Option1.value(6)->click();
        nav(w, 2)->click();
        QCOMPARE(w->SSTab1->currentIndex(), 4);
        for (int i : {1, 2, 5})
            QVERIFY(!w->Option1.value(i)->isChecked());
        QVERIFY(!nav(w, 4)->isEnabled());
        // On step 0 Back is disabled again; cmdNav_1 then unloads the wizard.
        goTo(w, 0);
        QVERIFY(!nav(w, 2)->isEnabled());
        nav(w, 1)->click();
        QVERIFY(!Forms::isLoaded(QStringLiteral("FrmQueryJIHU")));
    }

    // Every report of both directions: its totals equal the direct sums of
    // the member's lines in range, its groups add up to the same, and no line
    // of the other direction shows.
    void reportTotals_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("ownColumn");
        QTest::addColumn<QStringList>("foreign");
        // Names of the other direction or of the foreign order: a purchase report must not show a
        // sold good, a customer or the foreign goods, and the reverse.
        const QStringList notBought = {"台灯", "仅销售商品", "丙客户", "外部商品"};
        const QStringList notSold = {"钢笔", "铅笔", "甲供应商", "外部商品"};
        // ownColumn tells directSums which side of the header is the member: kehu_id when it buys,
        // gosh_id when it sells.
        QTest::newRow("purchases by category") << "FrmQueryJIHU" << 1 << "rptGOKU_LEBI"
                                               << "kehu_id" << notBought;
        QTest::newRow("purchases by supplier") << "FrmQueryJIHU" << 2 << "rptGOKU_DAWE"
                                               << "kehu_id" << notBought;
        QTest::newRow("purchases by month") << "FrmQueryJIHU" << 5 << "rptGOKU_MONTH"
                                            << "kehu_id" << notBought;
        QTest::newRow("purchased goods") << "FrmQueryJIHU" << 6 << "rptXIMU_GOKU"
                                         << "kehu_id" << notBought;
        QTest::newRow("sales by category") << "FrmQueryXISH" << 1 << "rptGOKU_LEBI"
                                           << "gosh_id" << notSold;
        QTest::newRow("sales by customer") << "FrmQueryXISH" << 2 << "rptGOKU_DAWE"
                                           << "gosh_id" << notSold;
        QTest::newRow("sales by month") << "FrmQueryXISH" << 7 << "rptGOKU_MONTH"
                                        << "gosh_id" << notSold;
        QTest::newRow("sold goods") << "FrmQueryXISH" << 9 << "rptXIMU_GOKU"
                                    << "gosh_id" << notSold;
    }
    void reportTotals() {
        QFETCH(QString, window);
        QFETCH(int, option);
        QFETCH(QString, report);
        QFETCH(QString, ownColumn);
        QFETCH(QStringList, foreign);
        seed();
        StatWizard *w = open(window);
        QVERIFY(w);
        setDates(w, kFrom, kTo);
        finishWith(w, option);
        // A report that ran without trouble posts no message.
        QVERIFY(MsgBox::log().isEmpty());
        Report::Document &rpt = Report::get(report);
        QVERIFY(rpt.preview());
        // The wizard stays open on its last step.
        QVERIFY(Forms::isLoaded(window));
        QCOMPARE(w->CurrentStep, 5);

        // Worked example: for purchases this gives jine 189.9, ynsh 173.625, thje -30 and thys
        // -27, so the total band must read "189.900", "173.625", "-30.000", "-27.000" after its
        // "总计".
        const Totals want = directSums(ownColumn, kInRange, {});
        const Report::Pages pages = rpt.pages();
        const QStringList texts = allTexts(pages);
        // The report's caption appears exactly once among the texts of the first page.
        QCOMPARE(pages.texts(0).count(rpt.layout().caption), 1);
        for (const QString &name : foreign)
            QVERIFY2(!texts.contains(name), qPrintable(name));

        const QList<Band> all = bands(pages);
        Totals goods, outer;
        int totalBands = 0;
        // Bands are told apart by their number of sums: six for a goods group of a grouped report,
        // three for a goods row of the detail report, four for an outer group, and the total band
        // by its label.
        for (const Band &b : all) {
            if (b.isTotal()) {
                ++totalBands;
                QCOMPARE(b.texts.mid(1), (QStringList{amount(want.jine), amount(want.ynsh),
                                                      amount(want.thje), amount(want.thys)}));
            } else if (b.sums.size() == 6 || (report == "rptXIMU_GOKU" && b.sums.size() == 3)) {
                goods.shli += b.sums.at(0);
                goods.jine += b.sums.at(1);
                goods.ynsh += b.sums.at(2);
                // Detail rows have no return columns, so only the grouped reports add to thsl,
                // thje and thys.
                if (b.sums.size() == 6) {
                    goods.thsl += b.sums.at(3);
                    goods.thje += b.sums.at(4);
                    goods.thys += b.sums.at(5);
                }
            } else if (b.sums.size() == 4) {
                outer.jine += b.sums.at(0);
                outer.ynsh += b.sums.at(1);
                outer.thje += b.sums.at(2);
                outer.thys += b.sums.at(3);
            }
        }
        // Goods groups: each line counted once, whatever the partner.
        QCOMPARE(amount(goods.shli), amount(want.shli));
        QCOMPARE(amount(goods.jine), amount(want.jine));
        QCOMPARE(amount(goods.ynsh), amount(want.ynsh));
        // The detail report prints no total band, so its checks end with the goods sums.
        if (report == "rptXIMU_GOKU") {
            QCOMPARE(totalBands, 0);
            return;
        }
        QCOMPARE(totalBands, 1);
        QCOMPARE(amount(goods.thsl), amount(want.thsl));
        QCOMPARE(amount(goods.thje), amount(want.thje));
        // The outer groups cover the same lines, so their four sums must also add up to the
        // totals.
        QCOMPARE(amount(outer.jine), amount(want.jine));
        QCOMPARE(amount(outer.ynsh), amount(want.ynsh));
        QCOMPARE(amount(outer.thje), amount(want.thje));
        QCOMPARE(amount(outer.thys), amount(want.thys));
    }

    // The return line (-3 / -30 / -27) fills the return columns of its row and
    // of its goods group; the other lines put 0 there.
    // A long statistics report (hundreds of order lines) shows its progress
    // while its preview is prepared and while it is printed; a print to a
    // file cancelled with "取消" leaves no file and says so.
    void longReportPrintsWithProgress() {
        {
            // No seed() here: one purchase header dated 2003-06-01, inside kFrom..kTo, gets 800
            // lines.
            GetData db;
            db.DBExec(QStringLiteral("INSERT INTO GOHU (R_ID, gosh_id, gosh, kehu_id, kehu, "
                                     "GOHU_NO, GHRQ) VALUES (9900, 200, '甲供应商', ?, '本公司', "
                                     "'G-9900', '2003-06-01')"),
                      {kOwn});
            const int header = db.GetGOHU(QStringLiteral("SELECT id FROM GOHU WHERE R_ID = 9900"))
                                   ->value(QStringLiteral("id"))
                                   .toInt();
            // The 800 inserts go into one transaction, committed below; the GetData connection
            // ends with the block, before the wizard opens.
            LocalDb::Transaction tx(db);
            // k / 10 gives ten lines to each of 80 goods, ids 1000 to 1079 named 商品0 to 商品79, each
            // line with shli 1 and jine 2.
            for (int k = 0; k < 800; ++k)
                db.DBExec(QStringLiteral("INSERT INTO GOKU (R_ID, GOHU_ID, XIMU_ID, XIMU, LEBI, "
                                         "SHLI, JIGE, JINE, YNSH, BAXI, LING) VALUES (9900, ?, ?, "
                                         "?, '文具', 1, 2, 2, 2, 0, 1)"),
                          {header, 1000 + k / 10, QStringLiteral("商品%1").arg(k / 10)});
            tx.commit();
        }
        StatWizard *w = open(QStringLiteral("FrmQueryJIHU"));
        QVERIFY(w);
        setDates(w, kFrom, kTo);
        // The watch collects the progress labels shown while Finish prepares the preview.
        ProgressWatch preparing;
        finishWith(w, 6);
        QVERIFY(MsgBox::log().isEmpty());
        Report::Document &rpt = Report::get(QStringLiteral("rptXIMU_GOKU"));
        QVERIFY(rpt.preview());
        const int pages = rpt.preview()->pageCount();
        // The preview must have more pages than Report::ProgressDialog::QuietPages; the label
        // checked next names its last page, both %1 filled with the page count.
        QVERIFY2(pages > Report::ProgressDialog::QuietPages, qPrintable(QString::number(pages)));
        QVERIFY2(
            preparing.labels.contains(QStringLiteral("正在准备预览第 %1 页，共 %1 页").arg(pages)),
            qPrintable(preparing.labels.join(" | ")));

        // The PDF goes to a temporary directory so that a cancelled print can be seen to leave it
        // empty.
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("统计.pdf")));
        {
            // This print is expected to end cancelled from its progress dialog, its first label
            // already counting page 1 of all the pages.
            ProgressWatch printing(2);
            QCOMPARE(rpt.print(&printer, rpt.preview()), Report::Document::Outcome::Cancelled);
            QVERIFY(printing.cancelled);
            QCOMPARE(printing.labels.first(),
                     QStringLiteral("正在打印第 1 页，共 %1 页").arg(pages));
        }
        // The cancelled print leaves no file behind.
        QVERIFY(QDir(dir.path()).isEmpty());
        {
            ProgressWatch printing;
            // A second print with a fresh watch runs to Done and shows the label of its last page.
            QCOMPARE(rpt.print(&printer, rpt.preview()), Report::Document::Outcome::Done);
            QVERIFY(
                printing.labels.contains(QStringLiteral("正在打印第 %1 页，共 %1 页").arg(pages)));
        }
        QFile pdf(printer.outputFileName());
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // A written PDF starts with the "%PDF" signature.
        QVERIFY(pdf.readAll().startsWith("%PDF"));
        // The wizard and the preview are still there.
        QVERIFY(Forms::isLoaded(QStringLiteral("FrmQueryJIHU")));
        QVERIFY(rpt.preview()->isVisible());
    }

    void returnsSummedApart_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("report");
        QTest::newRow("by category") << 1 << "rptGOKU_LEBI";
        QTest::newRow("by supplier") << 2 << "rptGOKU_DAWE";
        QTest::newRow("by month") << 5 << "rptGOKU_MONTH";
    }
    void returnsSummedApart() {
        QFETCH(int, option);
        QFETCH(QString, report);
        seed();
        StatWizard *w = open(QStringLiteral("FrmQueryJIHU"));
        QVERIFY(w);
        setDates(w, kFrom, kTo);
        finishWith(w, option);
        const QList<Band> all = bands(Report::get(report).pages());
        // A line row shows the quantity without decimals and amounts with three; the return line
        // of 钢笔 repeats its values in the return columns, and the bought line has zeros there.
        const QStringList returnRow = {"-3", "-30.000", "-27.000", "-3", "-30.000", "-27.000"};
        const QStringList saleRow = {"10", "50.000", "45.000", "0", "0.000", "0.000"};
        bool returnSeen = false, saleSeen = false, groupSeen = false;
        for (const Band &b : all) {
            returnSeen = returnSeen || b.texts == returnRow;
            saleSeen = saleSeen || b.texts == saleRow;
            // 钢笔 in range: 10 bought and 3 returned.
            if (b.texts.value(0) == QStringLiteral("钢笔") && b.sums.size() == 6) {
                QVERIFY(!groupSeen);
                groupSeen = true;
                QCOMPARE(b.texts.mid(1),
                         (QStringList{"7", "20.000", "18.000", "-3", "-30.000", "-27.000"}));
            }
        }
        QVERIFY(returnSeen);
        QVERIFY(saleSeen);
        QVERIFY(groupSeen);
    }

    void monthGroups_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("ownColumn");
        QTest::addColumn<QStringList>("months");
        QTest::newRow("purchases")
            << "FrmQueryJIHU" << 5 << "kehu_id" << QStringList{"2003年10月", "2003年5月"};
        QTest::newRow("sales") << "FrmQueryXISH" << 7 << "gosh_id"
                               << QStringList{"2003年10月", "2003年5月"};
    }
    void monthGroups() {
        QFETCH(QString, window);
        QFETCH(int, option);
        QFETCH(QString, ownColumn);
        QFETCH(QStringList, months);
        seed();
        StatWizard *w = open(window);
        QVERIFY(w);
        setDates(w, kFrom, kTo);
        finishWith(w, option);
        QStringList keys;
        for (const Band &b : bands(Report::get(QStringLiteral("rptGOKU_MONTH")).pages())) {
            // Four sums and no "总计" mark a month group.
            if (b.sums.size() != 4 || b.isTotal()) continue;
            keys << b.texts.first();
            // Each month's amounts are that month's lines.
            const QString month = b.texts.first().startsWith(QStringLiteral("2003年5"))
                                      ? QStringLiteral("2003-05")
                                      : QStringLiteral("2003-10");
            // Worked example for purchases: May sums 50 + 20 − 30 = 40 with returns -30, October
            // 50 + 99.9 = 149.9 with returns 0; texts 1 and 3 are the group's jine and thje.
            const Totals want =
                directSums(ownColumn, QStringLiteral("AND substr(h.GHRQ, 1, 7) = ?"), {month});
            QCOMPARE(b.texts.at(1), amount(want.jine));
            QCOMPARE(b.texts.at(3), amount(want.thje));
        }
        keys.sort();
        QCOMPARE(keys, months);
    }

    // A category with a quote lists its goods and filters the by-category
    // report; a category stored with blanks around it is found by its
    // trimmed name.
    void categoryCondition_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QString>("stored");
        // In both rows the category tree shows the name as given, while the report's group carries
        // the stored text, blanks included.
        QTest::newRow("quote") << "O'Brien类"
                               << "O'Neil词典"
                               << "O'Brien类";
        QTest::newRow("blanks") << "图书"
                                << "小说"
                                << " 图书 ";
    }
    void categoryCondition() {
        QFETCH(QString, category);
        QFETCH(QString, goods);
        QFETCH(QString, stored);
        seed();
        StatWizard *w = open(QStringLiteral("FrmQueryJIHU"));
        QVERIFY(w);
        // Clicking the category lists its goods and makes it the report's condition.
        clickNode(w->TreeView1, category);
        QCOMPARE(treeTexts(w->TreeView2), QStringList{goods});
        setDates(w, kFrom, kTo);
        finishWith(w, 1);
        QVERIFY(MsgBox::log().isEmpty());
        const QList<Band> all = bands(Report::get(QStringLiteral("rptGOKU_LEBI")).pages());
        // Worked example: the quote row sums 99.9, so the total reads "99.900"; for " 图书 " only
        // the 2003-10-08 line is in range, jine 50, the 2004 line being outside.
        const Totals want = directSums(QStringLiteral("kehu_id"),
                                       kInRange + QStringLiteral(" AND k.LEBI = ?"), {stored});
        QStringList outerKeys;
        for (const Band &b : all) {
            if (b.isTotal()) QCOMPARE(b.texts.at(1), amount(want.jine));
            if (b.sums.size() == 4 && !b.isTotal()) outerKeys << b.texts.first();
        }
        // The report holds one outer group, keyed by the stored category text.
        QCOMPARE(outerKeys, QStringList{stored});
    }

    // The category is the top level's only condition: with no line of it in
    // the date range it is still listed, without goods.
    void categoryWithoutLinesInRange() {
        seed();
        StatWizard *w = open(QStringLiteral("FrmQueryJIHU"));
        QVERIFY(w);
        clickNode(w->TreeView1, QStringLiteral("O'Brien类"));
        // O'Brien类 has its only line on 2003-10-08, outside this May range.
        setDates(w, QDate(2003, 5, 1), QDate(2003, 5, 31));
        finishWith(w, 1);
        const QList<Band> all = bands(Report::get(QStringLiteral("rptGOKU_LEBI")).pages());
        QStringList outerKeys;
        for (const Band &b : all) {
            QVERIFY(b.sums.size() != 6); // no goods group
            if (b.sums.size() == 4 && !b.isTotal()) outerKeys << b.texts.first();
        }
        // The chosen category still heads one outer group though nothing under it is summed.
        QCOMPARE(outerKeys, QStringList{"O'Brien类"});
    }

    // Category A, goods g, category B: the goods condition stays on g.
    void goodsConditionOutlivesCategoryChange() {
        seed();
        StatWizard *w = open(QStringLiteral("FrmQueryJIHU"));
        QVERIFY(w);
        clickNode(w->TreeView1, QStringLiteral("文具"));
        QCOMPARE(treeTexts(w->TreeView2), (QStringList{"钢笔", "铅笔"}));
        // Choosing 钢笔 sets the goods condition; the category chosen next only reloads the goods
        // list.
        clickNode(w->TreeView2, QStringLiteral("钢笔"));
        clickNode(w->TreeView1, QStringLiteral("图书"));
        QCOMPARE(treeTexts(w->TreeView2), QStringList{"小说"});
        setDates(w, kFrom, kTo);
        finishWith(w, 6);
        const Report::Pages pages = Report::get(QStringLiteral("rptXIMU_GOKU")).pages();
        const QStringList texts = allTexts(pages);
        QVERIFY(texts.contains(QStringLiteral("钢笔")));
        QVERIFY(!texts.contains(QStringLiteral("小说")));
        QVERIFY(!texts.contains(QStringLiteral("铅笔")));
        // Both 钢笔 lines, the return included, under 甲供应商.
        QCOMPARE(texts.count(QStringLiteral("甲供应商")), 2);
        for (const Band &b : bands(pages))
            if (b.sums.size() == 3) QCOMPARE(b.texts, (QStringList{"钢笔", "7", "20", "18"}));
    }

    void partnerCondition_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("partner");
        QTest::addColumn<int>("partnerId");
        QTest::addColumn<QString>("where");
        // The where text fixes the member's side to 100, kOwn, and binds the chosen partner to the
        // other side.
        QTest::newRow("supplier") << "FrmQueryJIHU"
                                  << "乙供应商" << 300 << "AND h.gosh_id = ? AND h.kehu_id = 100";
        QTest::newRow("customer") << "FrmQueryXISH"
                                  << "丁客户" << 500 << "AND h.kehu_id = ? AND h.gosh_id = 100";
    }
    void partnerCondition() {
        QFETCH(QString, window);
        QFETCH(QString, partner);
        QFETCH(int, partnerId);
        QFETCH(QString, where);
        seed();
        StatWizard *w = open(window);
        QVERIFY(w);
        setDates(w, kFrom, kTo);
        goTo(w, 3);
        // The partner is picked from the list by its shown, trimmed name.
        w->comboDawe->setCurrentIndex(w->comboDawe->findText(partner));
        finishWith(w, 2);
        QVERIFY(MsgBox::log().isEmpty());
        const Totals want = directSums(window == "FrmQueryJIHU" ? "kehu_id" : "gosh_id",
                                       kInRange + " " + where, {partnerId});
        // The partner has lines in range, 149.9 for 乙供应商 and 400 − 80 = 320 for 丁客户, so a zero
        // total cannot pass.
        QVERIFY(want.jine != 0);
        QStringList outerKeys;
        for (const Band &b : bands(Report::get(QStringLiteral("rptGOKU_DAWE")).pages())) {
            if (b.isTotal())
                QCOMPARE(b.texts.at(1), amount(want.jine));
            else if (b.sums.size() == 4)
                outerKeys << b.texts.first().trimmed();
        }
        QCOMPARE(outerKeys, QStringList{partner});
    }

    // Page 1 of each report opens with its title, the column labels under it.
    void titleAboveColumnLabels_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("columnLabel");
        QTest::newRow("by category") << "FrmQueryJIHU" << 1 << "rptGOKU_LEBI"
                                     << "商品出入库统计单-按一级类别"
                                     << "数量:";
        QTest::newRow("by partner") << "FrmQueryXISH" << 2 << "rptGOKU_DAWE"
                                    << "商品出入库统计单-按发行商"
                                    << "数量:";
        QTest::newRow("by month") << "FrmQueryJIHU" << 5 << "rptGOKU_MONTH"
                                  << "商品出入库统计单-按发行月份"
                                  << "退货数量:";
        QTest::newRow("detail") << "FrmQueryXISH" << 9 << "rptXIMU_GOKU"
                                << "商品订单明细表"
                                << "单号:";
    }
    void titleAboveColumnLabels() {
        QFETCH(QString, window);
        QFETCH(int, option);
        QFETCH(QString, report);
        QFETCH(QString, title);
        QFETCH(QString, columnLabel);
        seed();
        StatWizard *w = open(window);
        QVERIFY(w);
        setDates(w, kFrom, kTo);
        finishWith(w, option);
        const Report::Pages pages = Report::get(report).pages();
        int titleTop = -1;
        int labelTop = -1;
        // Only the first page is searched; the label's top comes from its first matching item, and
        // a smaller top means higher on the page.
        for (const Report::PageItem &item : pages.items(0)) {
            if (item.text == title) titleTop = item.rect.top();
            if (item.text == columnLabel && labelTop < 0) labelTop = item.rect.top();
        }
        QVERIFY(titleTop >= 0);
        QVERIFY(labelTop >= 0);
        QVERIFY2(titleTop < labelTop,
                 qPrintable(QStringLiteral("%1 %2").arg(titleTop).arg(labelTop)));
    }

    // A partner typed instead of picked: one message, no report, and the
    // wizard stays on its step; a partner picked afterwards finishes as usual.
    void typedPartnerKeepsTheWizard() {
        seed();
        StatWizard *w = open(QStringLiteral("FrmQueryJIHU"));
        QVERIFY(w);
        setDates(w, kFrom, kTo);
        goTo(w, 3);
        // The typed text matches no listed partner.
        w->comboDawe->setEditText(QStringLiteral("没有这个单位"));
        goTo(w, 5);
        MsgBox::clearLog();
        // Finish reports the unknown name in its only message and stays on step 5 without showing
        // the default by-category report.
        nav(w, 4)->click();
        QCOMPARE(MsgBox::log().size(), 1);
        QVERIFY(MsgBox::log().at(0).text.contains(QStringLiteral("没有这个单位")));
        QVERIFY(Forms::isLoaded(QStringLiteral("FrmQueryJIHU")));
        QCOMPARE(w->CurrentStep, 5);
        QCOMPARE(w->SSTab1->currentIndex(), 5);
        QVERIFY(!Report::get(QStringLiteral("rptGOKU_LEBI")).preview());
        goTo(w, 3);
        // Picking a listed partner afterwards lets the same wizard finish with the by-partner
        // report.
        w->comboDawe->setCurrentIndex(w->comboDawe->findText(QStringLiteral("乙供应商")));
        MsgBox::clearLog();
        finishWith(w, 2);
        QVERIFY(MsgBox::log().isEmpty());
        QVERIFY(Report::get(QStringLiteral("rptGOKU_DAWE")).preview());
    }

    // Without touching the date pickers only today's orders count.
    void defaultDatesSumToday() {
        seed();
        StatWizard *w = open(QStringLiteral("FrmQueryJIHU"));
        QVERIFY(w);
        // With the pickers untouched only the order dated on the day of the run is summed: 铅笔 with
        // jine 7 and ynsh 6.5, printed after "总计" as "7.000" and "6.500".
        finishWith(w, 1);
        const QStringList texts = allTexts(Report::get(QStringLiteral("rptGOKU_LEBI")).pages());
        QVERIFY(texts.contains(QStringLiteral("铅笔")));
        QVERIFY(!texts.contains(QStringLiteral("钢笔")));
        const int total = int(texts.indexOf(QStringLiteral("总计")));
        QVERIFY(total > 0);
        QCOMPARE(texts.mid(total + 1, 2), (QStringList{"7.000", "6.500"}));
    }

    void emptyDatabase() {
        // No seed(): the lists are empty, and the detail report still lays out one page and shows
        // its preview.
        StatWizard *w = open(QStringLiteral("FrmQueryXISH"));
        QVERIFY(w);
        QCOMPARE(w->TreeView1->topLevelItemCount(), 0);
        QCOMPARE(w->comboDawe->count(), 0);
        finishWith(w, 9);
        QVERIFY(MsgBox::log().isEmpty());
        const Report::Pages pages = Report::get(QStringLiteral("rptXIMU_GOKU")).pages();
        QCOMPARE(pages.count(), 1);
        QVERIFY(Report::get(QStringLiteral("rptXIMU_GOKU")).preview());
    }

    // A list that cannot be read: the two messages, and the wizard is gone.
    void listFailureClosesTheWizard_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("error");
        // Dropping either saved query, or blanking the name of supplier 300, makes loading the
        // lists fail; each row gives a text the second message must contain.
        QTest::newRow("no partner query") << "DROP VIEW vgskh"
                                          << "no such table: vgskh";
        QTest::newRow("no category query") << "DROP VIEW vLEBI"
                                           << "no such table: vLEBI";
        QTest::newRow("partner without a name") << "UPDATE GOHU SET gosh = NULL WHERE gosh_id = 300"
                                                << "94: ";
    }
    void listFailureClosesTheWizard() {
        QFETCH(QString, statement);
        QFETCH(QString, error);
        seed();
        // The connection stays open meanwhile: the file's check at opening
        // would refuse a file without the saved queries before any list.
        GetData db;
        db.DBExec(statement);
        // The wizard does not open and is not left loaded; the first message is the fixed one, the
        // second carries the error.
        QVERIFY(!open(QStringLiteral("FrmQueryJIHU")));
        QVERIFY(!Forms::isLoaded(QStringLiteral("FrmQueryJIHU")));
        QCOMPARE(MsgBox::log().size(), 2);
        QCOMPARE(MsgBox::log().at(0).text, QStringLiteral("网络锁定失败，操作无效"));
        QVERIFY2(MsgBox::log().at(1).text.contains(error), qPrintable(MsgBox::log().at(1).text));
    }
};

QTEST_MAIN(TestStatWizard)
#include "tst_statwizard.moc"
