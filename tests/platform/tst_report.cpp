// The report engine against record sets of a real DATA.MDB: pagination and
// the page tokens, groups bound to shaped levels, sums per group and report,
// formats, the PDF and the preview window.
#include "localdb/getdata.h"
#include "localdb/reportsource.h"
#include "platform/reportdocument.h"
#include "platform/reportpaginator.h"
#include "platform/reportprogress.h"
#include "progresswatch.h"
#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
using Report::Align;

// A page of 16838 twips (A4) with 720-twip margins, a 1000-twip page header
// and a 398-twip page footer leaves 14000 twips for the body.
Report::Layout pagedLayout(int detailHeight) {
    Report::Layout layout;
    layout.caption = QStringLiteral("测试报表");
    layout.pageHeader.height = 1000;
    layout.pageHeader.items << Report::label(QRect(0, 0, 3000, 300), QStringLiteral("标题"));
    // With a detail height of 1000, exactly 14 rows fill the 14000-twip body, and the page counts
    // in the tests below rest on that: 15 rows give 2 pages and 43 give 4.
    layout.detail.height = detailHeight;
    layout.detail.items << Report::field(QRect(0, 0, 3000, 240), QStringLiteral("ximu"));
    layout.pageFooter.height = 398;
    // The footer carries the page tokens: %p and %P become the page number and the page count, as
    // in "1/2". In the second label %d and %D become the short and long date, and %x and the
    // trailing % stay as they are; for 2003-05-07 that gives "2003-5-7|2003年5月7日|%x|100%".
    layout.pageFooter.items << Report::label(QRect(0, 60, 2000, 240), QStringLiteral("%p/%P"))
                            << Report::label(QRect(3000, 60, 3000, 240),
                                             QStringLiteral("%d|%D|%x|100%"));
    return layout;
}

// Inserts rows named 商品1 to 商品count with JIGEX i*1.5; a count of 0 inserts nothing. Rows for an
// owner other than 1 are not picked up by goods().
void addGoods(GetData &db, int count, int owner = 1) {
    for (int i = 1; i <= count; ++i)
        db.DBExec(QStringLiteral("INSERT INTO XIMU (QIYE_ID, XIMU, JIGEX) VALUES (?, ?, ?)"),
                  {owner, QStringLiteral("商品%1").arg(i), i * 1.5});
}

// Reads only owner 1's goods in id order, so the detail rows come out in insertion order, 商品1
// first.
Report::DataPtr goods(GetData &db) {
    return LocalDb::reportData(
        db.GetXIMU(QStringLiteral("SELECT * FROM XIMU WHERE QIYE_ID = 1 ORDER BY id")));
}

// Two orders with lines; the second order has none.
void addOrders(GetData &db) {
    db.DBExec(QStringLiteral("INSERT INTO GOHU (id, GOHU_NO) VALUES (1, 'G-1'), (2, 'G-2'), "
                             "(3, 'G-3')"));
    // Order 1 sums to SHLI 2-3 = -1 and JINE 10.5-30 = -19.5, and order 3 to 1 and 0.25, which
    // makes a report total of -19.25; order 2 has no lines and sums to 0.
    db.DBExec(QStringLiteral("INSERT INTO GOKU (GOHU_ID, XIMU, SHLI, JINE) VALUES "
                             "(1, '甲', 2, 10.5), (1, '乙', -3, -30), (3, '丙', 1, 0.25)"));
}

LocalDb::ShapeCommand orderCommand() {
    LocalDb::ShapeCommand lines;
    lines.alias = QStringLiteral("Cmd_goku");
    lines.sql = QStringLiteral("SELECT * FROM GOKU ORDER BY id");
    // The pair ties the parent order's ID to the line's GOHU_ID, so each order row carries only
    // its own lines as the child level.
    lines.relations = {{QStringLiteral("ID"), QStringLiteral("GOHU_ID")}};
    LocalDb::ShapeCommand orders;
    orders.alias = QStringLiteral("Cmd_Gohu");
    orders.sql = QStringLiteral("SELECT * FROM GOHU ORDER BY id");
    orders.children = {lines};
    return orders;
}

// Orders as groups, lines as detail; the names differ in case from the data.
Report::Layout orderLayout() {
    Report::Layout layout;
    Report::Group group;
    // The name differs from the alias Cmd_Gohu only in case, and the group still binds to that
    // level, so names are matched regardless of case.
    group.dataMember = QStringLiteral("CMD_GOHU");
    group.header.height = 300;
    group.header.items << Report::field(QRect(0, 0, 2000, 240), QStringLiteral("gohu_no"));
    group.footer.height = 300;
    // Reads GOHU_NO from the named order level, followed by the per-group sums of SHLI and of JINE
    // with three decimals.
    group.footer.items << Report::levelField(QRect(0, 0, 2000, 240), QStringLiteral("cmd_gohu"),
                                             QStringLiteral("GOHU_NO"))
                       << Report::sum(QRect(2000, 0, 1000, 240), QStringLiteral("shli"))
                       << Report::sum(QRect(3000, 0, 1500, 240), QStringLiteral("Jine"),
                                      QStringLiteral("0.000"));
    layout.groups << group;
    // Binds the detail band to the child level of lines (alias Cmd_goku), so one detail row is
    // placed for each line of the current order.
    layout.detailMember = QStringLiteral("cmd_GOKU");
    layout.detail.height = 300;
    layout.detail.items << Report::field(QRect(0, 0, 2000, 240), QStringLiteral("XIMU"))
                        << Report::field(QRect(2000, 0, 1000, 240), QStringLiteral("SHLI"))
                        << Report::field(QRect(3000, 0, 1500, 240), QStringLiteral("JINE"),
                                         Align::Right, QStringLiteral("0.000"));
    // The report footer's JINE sum runs over every line of every order: -19.250.
    layout.reportFooter.height = 300;
    layout.reportFooter.items << Report::label(QRect(0, 0, 750, 240), QStringLiteral("总计"))
                              << Report::sum(QRect(3000, 0, 1500, 240), QStringLiteral("JINE"),
                                             QStringLiteral("0.000"));
    return layout;
}

// Returns -1 when the file can't be read or doesn't start with %PDF. Otherwise it counts "/Type
// /Page" only when a newline, CR or space follows, so the "/Type /Pages" tree nodes are not
// counted.
int pdfPages(const QString &path) {
    QFile pdf(path);
    if (!pdf.open(QIODevice::ReadOnly)) return -1;
    const QByteArray bytes = pdf.readAll();
    if (!bytes.startsWith("%PDF")) return -1;
    return int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
               bytes.count("/Type /Page "));
}

// A missing file reads as the marker "(none)", so a test can tell an absent file apart from the
// older contents it wrote itself.
QByteArray contentsOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

} // namespace

// Each test gets a fresh TempProgramDir from init(), and cleanup() tears down the previews before
// that directory.
class TestReport : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;

private slots:
    void initTestCase() { TestEnv::init(); }
    void init() { program_ = std::make_unique<TempProgramDir>(true, false); }
    // The previews are closed and their pending events run while the program directory still
    // exists; only then is the directory dropped.
    void cleanup() {
        Report::closeAllPreviews();
        QCoreApplication::processEvents();
        program_.reset();
    }

    void pagesAndPageCount_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        // An empty record set still yields one page, carrying the page header and footer.
        QTest::newRow("no rows") << 0 << 1;
        QTest::newRow("one full page") << 14 << 1;
        QTest::newRow("one more row") << 15 << 2;
        QTest::newRow("three full pages") << 42 << 3;
        QTest::newRow("a fourth page") << 43 << 4;
    }
    // Checks the order of each page's texts: the page header label first, then the rows, then the
    // two footer labels last.
    void pagesAndPageCount() {
        QFETCH(int, rows);
        QFETCH(int, pages);
        GetData db;
        addGoods(db, rows);
        const QDate date(2003, 5, 7);
        const Report::Pages out = Report::paginate(pagedLayout(1000), goods(db), date);
        QCOMPARE(out.count(), pages);
        int listed = 0;
        for (int p = 0; p < out.count(); ++p) {
            const QStringList texts = out.texts(p);
            QCOMPARE(texts.first(), QStringLiteral("标题"));
            // The second-to-last text is the %p/%P label, for example "2/3" on page 2 of 3.
            QCOMPARE(texts.at(texts.size() - 2), QStringLiteral("%1/%2").arg(p + 1).arg(pages));
            QCOMPARE(texts.last(), QStringLiteral("2003-5-7|2003年5月7日|%x|100%"));
            for (const QString &t : texts)
                if (t.startsWith(QStringLiteral("商品"))) ++listed;
        }
        // Counting the 商品 texts over every page shows that each row is placed exactly once, with
        // none lost or repeated at a page break.
        QCOMPARE(listed, rows);
        if (rows > 0) QVERIFY(out.texts(pages - 1).contains(QStringLiteral("商品%1").arg(rows)));
    }

    void sectionThatDoesNotFitStartsNewPage() {
        GetData db;
        addGoods(db, 3);
        Report::Layout layout = pagedLayout(6000); // two rows fill 12000 of 14000 twips
        const Report::Pages out = Report::paginate(layout, goods(db), QDate(2003, 1, 1));
        // Two 6000-twip rows use 12000 of the 14000 twips, and the third needs 6000 with only 2000
        // left, so it moves to page 2.
        QCOMPARE(out.count(), 2);
        QVERIFY(out.texts(1).contains(QStringLiteral("商品3")));
        // The row on the new page stands right under the page header.
        for (const Report::PageItem &item : out.items(1))
            if (item.text == QStringLiteral("商品3")) QCOMPARE(item.rect.top(), 720 + 1000);
    }

    // Placed items name their colours by index into the pages' colours: every row's items
    // keep the colours of their layout items, and one colour is kept once.
    void itemsKeepTheirColours() {
        GetData db;
        addGoods(db, 3);
        const QColor band(0x80, 0xff, 0xff);
        Report::Layout layout = pagedLayout(300);
        // Each row adds a filled, outlined rect in the band colour, a rect with an invalid colour
        // and false as the last argument, and a label that is made red on the next line.
        layout.detail.items << Report::rect(QRect(0, 0, 6000, 300), band)
                            << Report::rect(QRect(0, 0, 6000, 300), QColor(), false)
                            << Report::label(QRect(3000, 0, 1000, 240), QStringLiteral("红"));
        layout.detail.items.last().color = Qt::red;
        const Report::Pages out = Report::paginate(layout, goods(db), QDate(2003, 1, 1));
        // Index 0 holds an invalid colour, the entry that the bare rect's fill of 0 points to.
        QVERIFY(!out.colors.at(0).isValid());
        int filled = 0, bare = 0, red = 0;
        for (const Report::PageItem &item : out.items(0)) {
            if (item.kind == Report::ItemKind::Rect && item.outline) {
                QCOMPARE(out.colors.at(item.fill), band);
                ++filled;
            } else if (item.kind == Report::ItemKind::Rect) {
                QCOMPARE(item.fill, quint16(0));
                ++bare;
            } else if (item.text == QStringLiteral("红")) {
                QCOMPARE(out.colors.at(item.color), QColor(Qt::red));
                ++red;
            } else {
                // Every other text keeps the default black of its layout item.
                QCOMPARE(out.colors.at(item.color), QColor(Qt::black));
            }
        }
        // Three rows fit on page 0, and each adds one of each kind of item.
        QCOMPARE(filled, 3);
        QCOMPARE(bare, 3);
        QCOMPARE(red, 3);
        // Three rows use the band colour, yet it is listed only once.
        QCOMPARE(out.colors.count(band), 1);
    }

    // Page 1: the report header above the page header; later pages open with
    // the page header alone.
    void reportHeaderComesBeforeThePageHeader() {
        GetData db;
        addGoods(db, 20);
        // With a 600-twip report header, page 1 has 13400 twips for rows: 13 rows of 1000, so page
        // 2 starts at 商品14.
        Report::Layout layout = pagedLayout(1000);
        layout.reportHeader.height = 600;
        layout.reportHeader.items << Report::label(QRect(0, 0, 3000, 400),
                                                   QStringLiteral("报表名称"));
        const Report::Pages out = Report::paginate(layout, goods(db), QDate(2003, 1, 1));
        QCOMPARE(out.count(), 2);
        // Gives the top of the first item with that text on the page, or -1 when the page has no
        // such item.
        const auto topOf = [&out](int page, const QString &text) {
            for (const Report::PageItem &item : out.items(page))
                if (item.text == text) return item.rect.top();
            return -1;
        };
        QCOMPARE(topOf(0, QStringLiteral("报表名称")), 720);
        QCOMPARE(topOf(0, QStringLiteral("标题")), 720 + 600);
        QCOMPARE(topOf(0, QStringLiteral("商品1")), 720 + 600 + 1000);
        QCOMPARE(topOf(1, QStringLiteral("报表名称")), -1);
        QCOMPARE(topOf(1, QStringLiteral("标题")), 720);
        QCOMPARE(topOf(1, QStringLiteral("商品14")), 720 + 1000);
    }

    void pageFooterReadsTheLastRowOfItsPage() {
        GetData db;
        addGoods(db, 20);
        Report::Layout layout = pagedLayout(1000);
        // The field is appended last in the footer, so on each page it is the last text.
        layout.pageFooter.items << Report::field(QRect(6000, 60, 2000, 240),
                                                 QStringLiteral("XIMU"));
        const Report::Pages out = Report::paginate(layout, goods(db), QDate(2003, 1, 1));
        QCOMPARE(out.count(), 2);
        // Page 1 holds rows 1 to 14, so its footer reads 商品14; page 2 holds rows 15 to 20 and
        // reads 商品20.
        QCOMPARE(out.texts(0).last(), QStringLiteral("商品14"));
        QCOMPARE(out.texts(1).last(), QStringLiteral("商品20"));
    }

    void groupsAndSumsOfShapedLevels() {
        GetData db;
        addOrders(db);
        const Report::Pages out = Report::paginate(
            orderLayout(), LocalDb::reportData(db.GetCmdGohu(orderCommand())), QDate(2003, 1, 1));
        QCOMPARE(out.count(), 1);
        // For each order the texts run: group header, then XIMU, SHLI and JINE for each line, then
        // the footer's GOHU_NO and its two sums, with 总计 and the grand sum at the end.
        const QStringList expected = {
            "G-1", "甲", "2", "10.500", "乙", "-3", "-30.000", "G-1", "-1", "-19.500", "G-2", "G-2",
            "0", "0.000", // an order without lines: header, footer,
                          // zero sums
            "G-3", "丙", "1", "0.250", "G-3", "1", "0.250", "总计", "-19.250"};
        QCOMPARE(out.texts(0), expected);
    }

    // Detail rows are read from their rows when the pages are read, after pagination and
    // after everyone but the pages dropped the data: a field the detail level lacks comes
    // from the group around it, a level named gives its own row, a sum in the detail is the
    // row's own value, a field no level has stays empty; items keep their place.
    void detailRowsReadWhenThePagesAre() {
        GetData db;
        addOrders(db);
        Report::Layout layout = orderLayout();
        // With the group and report footers cleared, only the group headers and the detail rows
        // are placed.
        layout.groups.first().footer = Report::Section();
        layout.reportFooter = Report::Section();
        layout.detail.items = {
            Report::label(QRect(0, 0, 300, 240), QStringLiteral("行")),
            Report::field(QRect(300, 0, 900, 240), QStringLiteral("gohu_no")),
            Report::levelField(QRect(1200, 0, 400, 240), QStringLiteral("CMD_gohu"),
                               QStringLiteral("id")),
            Report::field(QRect(1600, 0, 400, 240), QStringLiteral("id")),
            Report::sum(QRect(2000, 0, 600, 240), QStringLiteral("SHLI")),
            Report::sum(QRect(2600, 0, 900, 240), QStringLiteral("jine"), QStringLiteral("0.00")),
            Report::field(QRect(3500, 0, 900, 240), QStringLiteral("no_such_field"))};
        Report::Pages out;
        {
            // The record set exists only in this block, so every text read below is read after it
            // is gone.
            LocalDb::ShapedRecordSetPtr records = db.GetCmdGohu(orderCommand());
            out = Report::paginate(layout, LocalDb::reportData(records), QDate(2003, 1, 1));
        }
        // For each line: 行, the order's GOHU_NO taken from the group, the order id from the named
        // level, the line's own id, SHLI, and JINE as 0.00. The missing field adds no text, so 丙
        // gives 行, G-3, 3, 3, 1, 0.25.
        const QStringList expected = {"G-1", "行",  "G-1", "1",   "1",  "2",      "10.50", // 甲
                                      "行",  "G-1", "1",   "2",   "-3", "-30.00",          // 乙
                                      "G-2", "G-3", "行",  "G-3", "3",  "3",      "1",     "0.25"};
        QCOMPARE(out.texts(0), expected);
        // Read again, the same; every item below the one before it or beside it.
        QCOMPARE(out.texts(0), expected);
        const QList<Report::PageItem> items = out.items(0);
        for (qsizetype i = 1; i < items.size(); ++i)
            QVERIFY(items.at(i).rect.top() >= items.at(i - 1).rect.top());
        // Item 1 is the first 行 label; it sits one 300-twip group header below the 720-twip top
        // margin, at the left margin.
        QCOMPARE(items.at(1).rect.top(), 720 + 300);
        QCOMPARE(items.at(1).rect.left(), 720);
        // The bands run G-1 header, 甲, 乙, G-2 header, G-3 header, 丙, so the last row starts five
        // bands down.
        QCOMPARE(items.last().rect.top(), 720 + 300 * 5);

        // A group footer that names the detail level reads the last line placed in it.
        layout.groups.first().footer.height = 300;
        layout.groups.first().footer.items
            << Report::levelField(QRect(0, 0, 2000, 240), QStringLiteral("cmd_goku"),
                                  QStringLiteral("XIMU"))
            << Report::sum(QRect(2000, 0, 1000, 240), QStringLiteral("shli"));
        const Report::Pages footed = Report::paginate(
            layout, LocalDb::reportData(db.GetCmdGohu(orderCommand())), QDate(2003, 1, 1));
        // Collects the non-empty texts of the band that starts at the given top.
        const auto bandAt = [&footed](int top) {
            QStringList texts;
            for (const Report::PageItem &item : footed.items(0))
                if (item.rect.top() == top && !item.text.isEmpty()) texts << item.text;
            return texts;
        };
        // Order 1's footer reads 乙, its last line, and the SHLI sum 2-3 = -1.
        QCOMPARE(bandAt(720 + 300 * 3), QStringList({"乙", "-1"}));
        QCOMPARE(bandAt(720 + 300 * 8), QStringList({"丙", "1"}));
    }

    void formatValue_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        // A null value gives empty text whatever the format.
        QTest::newRow("null") << QVariant() << "0.000"
                              << "";
        // With no format a whole real drops its decimals, and other reals keep theirs.
        QTest::newRow("whole real, general") << QVariant(12.0) << ""
                                             << "12";
        QTest::newRow("real, general") << QVariant(12.5) << ""
                                       << "12.5";
        QTest::newRow("integer, general") << QVariant(qint64(40000)) << ""
                                          << "40000";
        QTest::newRow("three decimals") << QVariant(-30) << "0.000"
                                        << "-30.000";
        // 2.0005 with two decimals gives 2.00.
        QTest::newRow("rounded") << QVariant(2.0005) << "0.00"
                                 << "2.00";
        QTest::newRow("grouped") << QVariant(1234567.891) << "#,##0.00"
                                 << "1,234,567.89";
        // Surrounding spaces are trimmed and the number is parsed, so " 7 " with 0.0 gives 7.0;
        // text that isn't a number is returned unchanged.
        QTest::newRow("numeric text") << QVariant(QStringLiteral(" 7 ")) << "0.0"
                                      << "7.0";
        QTest::newRow("text stays") << QVariant(QStringLiteral("abc")) << "0.000"
                                    << "abc";
        // An ISO date string is formatted with date codes: 2003-05-01 gives 2003年5月1日.
        QTest::newRow("iso date") << QVariant(QStringLiteral("2003-05-01")) << "yyyy年M月d日"
                                  << "2003年5月1日";
    }
    void formatValue() {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(Report::formatValue(value, format), text);
    }

    void pdfOfEveryPage() {
        GetData db;
        // 30 rows at 14 per page give 3 pages.
        addGoods(db, 30);
        Report::Document doc(QStringLiteral("rptTest"), pagedLayout(1000));
        doc.setDataSource(goods(db));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.pdf"));
        QVERIFY(doc.writePdf(path));
        QFile pdf(path);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                     bytes.count("/Type /Page "),
                 3);
        // Writing into a directory that doesn't exist makes writePdf return false.
        QVERIFY(!doc.writePdf(dir.filePath(QStringLiteral("missing/out.pdf"))));
    }

    void printsEveryPageToAPrinter() {
        // A printer writing a file stands in for a real one.
        GetData db;
        addGoods(db, 30);
        Report::Document doc(QStringLiteral("rptTest"), pagedLayout(1000));
        doc.setDataSource(goods(db));
        QTemporaryDir dir;
        // The PDF output goes to a file, which is then read back and counted like the writePdf
        // output.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        doc.print(&printer);
        QFile pdf(printer.outputFileName());
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                     bytes.count("/Type /Page "),
                 3);
    }

    // A report of more than a few pages shows its progress, page by page
    // with the page count, while its PDF is written or it is printed; a
    // short one shows none.
    void longReportShowsProgress_data() {
        QTest::addColumn<bool>("printer");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        // 14*40 rows fill exactly 40 pages.
        QTest::newRow("pdf, 40 pages") << false << 14 * 40 << 40;
        QTest::newRow("printer, 40 pages") << true << 14 * 40 << 40;
        QTest::newRow("pdf, 3 pages") << false << 30 << 3;
    }
    void longReportShowsProgress() {
        QFETCH(bool, printer);
        QFETCH(int, rows);
        QFETCH(int, pages);
        GetData db;
        addGoods(db, rows);
        Report::Document doc(QStringLiteral("rptTest"), pagedLayout(1000));
        doc.setDataSource(goods(db));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.pdf"));
        ProgressWatch watch;
        if (printer) {
            QPrinter out(QPrinter::HighResolution);
            out.setOutputFormat(QPrinter::PdfFormat);
            out.setOutputFileName(path);
            QCOMPARE(doc.print(&out), Report::Document::Outcome::Done);
        } else {
            QVERIFY(doc.writePdf(path));
        }
        QCOMPARE(pdfPages(path), pages);
        // The 3-page row takes this branch only if 3 is within QuietPages; otherwise it has to
        // meet the label checks below.
        if (pages <= Report::ProgressDialog::QuietPages) {
            QCOMPARE(watch.labels, QStringList());
            return;
        }
        const QString doing = printer ? QStringLiteral("打印") : QStringLiteral("写入");
        // Labels are not required for every page, only for more than half of them.
        QVERIFY2(watch.labels.size() > pages / 2, qPrintable(watch.labels.join(" | ")));
        // The expected labels name 40 pages literally, so only the 40-page rows reach this point.
        QCOMPARE(watch.labels.first(), QStringLiteral("正在%1第 1 页，共 40 页").arg(doing));
        QVERIFY(watch.labels.contains(QStringLiteral("正在%1第 40 页，共 40 页").arg(doing)));
        // Gone once the report is written.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // "取消" stops the drawing: no PDF is left, and one that was there before
    // stays as it was; the call says so.
    void cancelLeavesNoHalfFile_data() {
        QTest::addColumn<bool>("printer");
        QTest::addColumn<bool>("fileBefore");
        QTest::newRow("pdf") << false << false;
        QTest::newRow("pdf over an older file") << false << true;
        QTest::newRow("printer to a file") << true << false;
        QTest::newRow("printer over an older file") << true << true;
    }
    void cancelLeavesNoHalfFile() {
        QFETCH(bool, printer);
        QFETCH(bool, fileBefore);
        GetData db;
        // 560 rows make a 40-page report, long enough to show the progress.
        addGoods(db, 14 * 40);
        Report::Document doc(QStringLiteral("rptTest"), pagedLayout(1000));
        doc.setDataSource(goods(db));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.pdf"));
        if (fileBefore) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("older report");
        }
        ProgressWatch watch(3);
        if (printer) {
            QPrinter out(QPrinter::HighResolution);
            out.setOutputFormat(QPrinter::PdfFormat);
            out.setOutputFileName(path);
            // Printing reports the cancel through its Outcome, where writePdf only returns false.
            QCOMPARE(doc.print(&out), Report::Document::Outcome::Cancelled);
        } else {
            QVERIFY(!doc.writePdf(path));
        }
        QVERIFY(watch.cancelled);
        // Stopped soon after the press, not at the end.
        QVERIFY2(watch.lastValue < 10, qPrintable(QString::number(watch.lastValue)));
        // After the cancel an older file keeps its bytes, and without one the path stays missing.
        QCOMPARE(contentsOf(path), fileBefore ? QByteArray("older report") : QByteArray("(none)"));
        // Listing hidden files too shows that the cancelled run leaves no other file in the
        // directory.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 fileBefore ? QStringList{QStringLiteral("out.pdf")} : QStringList());
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The preview of a long report shows its progress too; drawn again for
    // new data while its window is open, it draws into a fresh area (the
    // old pages are not painted from while the new ones are drawn); a cancel
    // keeps the pages drawn so far.
    void previewOfALongReport() {
        // The factory builds the layout; get() returns one Document per name, as the next test
        // also checks.
        Report::registerReport(QStringLiteral("rptLong"), [] { return pagedLayout(1000); });
        GetData db;
        addGoods(db, 14 * 40);
        Report::Document &report = Report::get(QStringLiteral("rptLong"));
        report.setDataSource(goods(db));
        {
            ProgressWatch watch;
            report.show();
            QVERIFY(report.preview());
            // All 40 pages are ready before show() returns, and the progress label names the last
            // one.
            QCOMPARE(report.preview()->pageCount(), 40);
            QVERIFY(watch.labels.contains(QStringLiteral("正在准备预览第 40 页，共 40 页")));
        }
        addGoods(db, 14);
        // 574 rows would now make 41 pages.
        report.setDataSource(goods(db));
        {
            ProgressWatch watch(5);
            report.show();
            QVERIFY(watch.cancelled);
            QVERIFY(report.preview()->isVisible());
            const int shown = report.preview()->pageCount();
            // A count below the full 41 shows that the cancel cut the drawing short, and the kept
            // pages are still shown.
            QVERIFY2(shown >= 5 && shown < 41, qPrintable(QString::number(shown)));
        }
        report.closePreview();
    }

    void oneInstanceShownAgainWithNewData() {
        Report::registerReport(QStringLiteral("rptPaged"), [] { return pagedLayout(1000); });
        GetData db;
        addGoods(db, 5);
        Report::Document &report = Report::get(QStringLiteral("rptPaged"));
        // A second get with the same name returns the same object.
        QCOMPARE(&Report::get(QStringLiteral("rptPaged")), &report);
        report.setDataSource(goods(db));
        report.show();
        // The QPointer turns null once the window is deleted, which QTRY_VERIFY(!preview) waits
        // for below.
        QPointer<ReportPreview> preview = report.preview();
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        QCOMPARE(preview->windowTitle(), QStringLiteral("测试报表"));
        QVERIFY(!preview->isModal());
        // Five rows fit on one page; after 20 more the 25 rows need 2 pages.
        QCOMPARE(preview->pageCount(), 1);

        addGoods(db, 20);
        report.setDataSource(goods(db));
        report.show();
        // Showing again reuses the open window instead of making a new one.
        QCOMPARE(report.preview(), preview.data());
        QCOMPARE(preview->pageCount(), 2);

        preview->close();
        QCoreApplication::processEvents();
        QTRY_VERIFY(!preview);
        report.show(); // a closed preview opens again
        QVERIFY(report.preview());
        QCOMPARE(report.preview()->pageCount(), 2);
    }
};

// With the widgets module in use, QTEST_MAIN builds a QApplication, which the preview windows and
// printers need.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
