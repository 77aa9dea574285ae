/*
 * Builds the four statistics report layouts as plain data and registers them by name. The helper
 * grouped fills one Layout from a GroupedReport for the three 商品出入库统计单 reports. Each gets a framed
 * title header with a chart picture, value captions on every page, and an outer group footer and a
 * goods group footer with sums. It also gets a detail row for each line, page numbers, and a
 * totals footer. rptXIMU_GOKU lays out its own single-group layout. registerReports adds each
 * factory under its name unless that name is already registered, so calling it again adds nothing.
 */
#include "orders/statreports.h"

#include "platform/reportdocument.h"

#include <QPainter>

namespace Stats {

namespace {
using Report::Align;

// The band colour of the outer group footers (a light cyan).
const QColor kBand(0x80, 0xff, 0xff);
// The format handed with every amount field and amount sum; quantity fields and sums (shli, SHLI,
// thsl, THSL) are given none.
const QString kAmount = QStringLiteral("0.000");

// The small picture beside the title: a bar chart.
QImage chartIcon() {
    // A transparent 32×32 image, so only the axes and bars are drawn over whatever lies behind the
    // picture.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QPen(QColor(40, 40, 90), 1));
    // The baseline at y 29 and the vertical axis at x 3; the bars stand on this baseline.
    p.drawLine(3, 29, 30, 29);
    p.drawLine(3, 3, 3, 29);
    const int heights[] = {10, 18, 13, 24};
    const QColor colours[] = {QColor(70, 130, 200), QColor(220, 120, 40), QColor(80, 170, 90),
                              QColor(200, 60, 60)};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(colours[i]);
        // Bar i is 4 px wide at x 6 + 6i and rises heights[i] from the baseline; e.g. i = 3 gives
        // x 24, top 29 − 24 = 5.
        p.drawRect(6 + i * 6, 29 - heights[i], 4, heights[i]);
    }
    return image;
}

// A column: left edge and width in twips.
struct Col {
    // Both in twips, like every position in these layouts.
    int left, width;
};

// Turns a column into a rectangle at the given top and height within its section.
QRect at(const Col &c, int top, int height) {
    return QRect(c.left, top, c.width, height);
}

// One text line of a band: 240 twips high, 15 below the band's top.
constexpr int kTextTop = 15;
constexpr int kTextHeight = 240;

// The standard cell of a column: one text line at kTextTop, kTextHeight high.
QRect text(const Col &c) {
    return at(c, kTextTop, kTextHeight);
}

// The three 商品出入库统计单 layouts differ in title, outer key and a few
// heights; they share columns and sections.
struct GroupedReport {
    // Used both as the layout's caption and as the bold header label.
    QString title;
    // Only the title label is placed by it; the other header items have fixed positions.
    Col titleCol;
    // The width of every frame rectangle drawn across a band.
    int width;
    QString outer;      // alias of the top level
    QString goods;      // alias of the goods level
    QString lines;      // alias of the line level
    QString outerField; // the outer group's key
    // Width of the outer key cell in the outer group footer, which starts at 21.
    int outerWidth;
    // Height of a detail row; below 270 it moves the row's text up (see textTop).
    int detailHeight;
    // Height of the report footer section; its frame stays 270 high.
    int footerHeight;
};

// Fills each section in turn. Sums and fields use the column constants so that a caption, its
// values and its sums end on one right edge. For example, jine ends at 2841 + 1680 = 4521, and the
// detail cell {2834, 1687} ends at 4521 too.
Report::Layout grouped(const GroupedReport &r) {
    // The value columns: captions, values and sums of a column end on one edge.
    const Col shli{1695, 1134}, jine{2841, 1680}, ynsh{4535, 1680}, thje{7370, 1680},
        thys{9071, 1680};

    Report::Layout layout;
    layout.caption = r.title;
    // 360 twips of margin on every side of the page.
    layout.marginLeft = layout.marginTop = layout.marginRight = layout.marginBottom = 360;

    Report::Section &head = layout.reportHeader;
    head.height = 585;
    head.items << Report::rect(QRect(0, 0, r.width, 585))
               << Report::picture(QRect(600, 60, 540, 450), chartIcon())
               << Report::label(at(r.titleCol, 165, 315), r.title, Align::Center, 12);
    // last() is the title label only because it is appended after the frame and the picture;
    // adding items after it would make another item bold.
    head.items.last().bold = true;

    Report::Section &page = layout.pageHeader;
    page.height = 270;
    page.items << Report::rect(QRect(0, 0, r.width, 270))
               << Report::label(text(shli), QStringLiteral("数量:"), Align::Right)
               << Report::label(text(jine), QStringLiteral("金额:"), Align::Right)
               << Report::label(text(ynsh), QStringLiteral("应收:"), Align::Right)
               << Report::label(text({6236, 1120}), QStringLiteral("退货数量:"), Align::Right)
               << Report::label(text(thje), QStringLiteral("退货金额:"), Align::Right)
               << Report::label(text(thys), QStringLiteral("退货应收:"), Align::Right);

    // The outer footer is drawn on the cyan band. It sums amounts only: the quantity columns have
    // no outer sums. The key cell reads outerField from the outer level's rows.
    Report::Group outer;
    outer.dataMember = r.outer;
    outer.footer.height = 270;
    outer.footer.items << Report::rect(QRect(0, 0, r.width, 270), kBand)
                       << Report::levelField(text({21, r.outerWidth}), r.outer, r.outerField)
                       << Report::sum(text(jine), QStringLiteral("jine"), kAmount)
                       << Report::sum(text(ynsh), QStringLiteral("ynsh"), kAmount)
                       << Report::sum(text(thje), QStringLiteral("thje"), kAmount)
                       << Report::sum(text(thys), QStringLiteral("thys"), kAmount);

    // The goods footer sums quantities as well as amounts and names the goods from the ximu field
    // of the goods level.
    Report::Group goods;
    goods.dataMember = r.goods;
    goods.footer.height = 270;
    goods.footer.items << Report::rect(QRect(0, 0, r.width, 270))
                       << Report::levelField(text({36, 1645}), r.goods, QStringLiteral("ximu"))
                       << Report::sum(text(shli), QStringLiteral("SHLI"))
                       << Report::sum(text(jine), QStringLiteral("JINE"), kAmount)
                       << Report::sum(text(ynsh), QStringLiteral("YNSH"), kAmount)
                       << Report::sum(text({6240, 1116}), QStringLiteral("THSL"))
                       << Report::sum(text(thje), QStringLiteral("THJE"), kAmount)
                       << Report::sum(text(thys), QStringLiteral("THYS"), kAmount);
    // The outer group is appended first, then the goods group inside it, as the level aliases nest
    // (outer, outer_ximu, outer_ximu_goku).
    layout.groups << outer << goods;

    layout.detailMember = r.lines;
    Report::Section &detail = layout.detail;
    detail.height = r.detailHeight;
    // A 255-high row (the LEBI report) places text at 8, so 8 + 240 = 248 stays inside the row; at
    // 15 it would end at 255, on the row's bottom edge.
    const int textTop = r.detailHeight < 270 ? 8 : kTextTop;
    auto cell = [&](const Col &c) { return at(c, textTop, kTextHeight); };
    detail.items << Report::rect(QRect(0, 0, r.width, r.detailHeight))
                 << Report::field(cell(shli), QStringLiteral("shli"), Align::Right)
                 << Report::field(cell({2834, 1687}), QStringLiteral("jine"), Align::Right, kAmount)
                 << Report::field(cell(ynsh), QStringLiteral("ynsh"), Align::Right, kAmount)
                 << Report::field(cell({6255, 1101}), QStringLiteral("thsl"), Align::Right)
                 << Report::field(cell(thje), QStringLiteral("thje"), Align::Right, kAmount)
                 << Report::field(cell(thys), QStringLiteral("thys"), Align::Right, kAmount);

    Report::Section &pageFoot = layout.pageFooter;
    pageFoot.height = 270;
    pageFoot.items << Report::label(text({1701, 1140}), QStringLiteral("第[%p]页"))
                   << Report::label(text({2835, 1440}), QStringLiteral("共[%P]页"))
                   << Report::label(text({5669, 2265}), QStringLiteral("%d"));

    Report::Section &foot = layout.reportFooter;
    // The footer section ranges from 555 to 600 twips across the three reports, while its frame
    // and its one totals line take the first 270.
    foot.height = r.footerHeight;
    foot.items << Report::rect(QRect(0, 0, r.width, 270))
               << Report::label(text({25, 750}), QStringLiteral("总计"))
               << Report::sum(text(jine), QStringLiteral("JINE"), kAmount)
               << Report::sum(text(ynsh), QStringLiteral("YNSH"), kAmount)
               << Report::sum(text(thje), QStringLiteral("THJE"), kAmount)
               << Report::sum(text(thys), QStringLiteral("THYS"), kAmount);
    return layout;
}
} // namespace

// The values follow GroupedReport's member order. LEBI is the only report with 255-high detail
// rows, which makes grouped raise the detail text.
Report::Layout rptGOKU_LEBI() {
    return grouped({QStringLiteral("商品出入库统计单-按一级类别"),
                    {2865, 3750},
                    10800,
                    QStringLiteral("Cmd_goku_lebi"),
                    QStringLiteral("Cmd_goku_lebi_ximu"),
                    QStringLiteral("Cmd_goku_lebi_ximu_goku"),
                    QStringLiteral("lebi"),
                    2259,
                    255,
                    555});
}

// Differs from LEBI in title, title column, width, levels keyed by dawe, and the 270 row and 600
// footer heights.
Report::Layout rptGOKU_DAWE() {
    return grouped({QStringLiteral("商品出入库统计单-按发行商"),
                    {3480, 3420},
                    10815,
                    QStringLiteral("Cmdgoku_gosh"),
                    QStringLiteral("Cmdgoku_gosh_ximu"),
                    QStringLiteral("CmdGoku_gosh_ximu_Goku"),
                    QStringLiteral("dawe"),
                    2259,
                    270,
                    600});
}

// Keyed by month_id, with a narrower outer key cell (1692) and a 570-high report footer.
Report::Layout rptGOKU_MONTH() {
    return grouped({QStringLiteral("商品出入库统计单-按发行月份"),
                    {3480, 3420},
                    10830,
                    QStringLiteral("Cmdgoku_month"),
                    QStringLiteral("Cmdgoku_month_ximu"),
                    QStringLiteral("Cmdgoku_month_ximu_goku"),
                    QStringLiteral("month_id"),
                    1692,
                    270,
                    570});
}

// Has one goods group around the order lines, so it does not use grouped. The captions, fields and
// sums share explicit column edges.
Report::Layout rptXIMU_GOKU() {
    // Every frame rectangle of this layout spans this width.
    const int width = 11052;
    Report::Layout layout;
    layout.caption = QStringLiteral("商品订单明细表");
    layout.marginLeft = layout.marginTop = layout.marginRight = layout.marginBottom = 360;

    layout.reportHeader.height = 285;
    // The title label spans 3300 to 6780 twips and is bold, like the grouped headers.
    layout.reportHeader.items << Report::label(QRect(3300, 0, 3480, 270),
                                               QStringLiteral("商品订单明细表"), Align::Center, 12);
    layout.reportHeader.items.last().bold = true;

    Report::Section &page = layout.pageHeader;
    page.height = 300;
    page.items << Report::rect(QRect(0, 0, width, 300));
    // Each caption is placed over the detail field starting at the same left edge; e.g. 数量 at
    // {5106, 849}, over SHLI at the same rectangle.
    const struct {
        int left, width;
        const char16_t *caption;
    } labels[] = {{12, 1689, u"单号:"},   {1701, 1134, u"日期:"}, {2835, 2267, u"发行商:"},
                  {5106, 849, u"数量:"},  {5970, 840, u"单价:"},  {6803, 1701, u"金额:"},
                  {8504, 1501, u"应收:"}, {10020, 450, u"包箱:"}, {10485, 285, u"零:"}};
    // Captions of numbers stand right, over the numbers.
    for (const auto &l : labels)
        page.items << Report::label(text({l.left, l.width}), QString::fromUtf16(l.caption),
                                    l.left >= 5106 ? Align::Right : Align::Left);

    Report::Group goods;
    goods.dataMember = QStringLiteral("Cmd_Ximu_R");
    goods.footer.height = 285;
    // The sums end where the line values above them end.
    goods.footer.items << Report::rect(QRect(0, 0, width, 285), kBand)
                       << Report::levelField(text({25, 2250}), QStringLiteral("Cmd_Ximu_R"),
                                             QStringLiteral("XIMU"))
                       << Report::sum(text({5127, 828}), QStringLiteral("SHLI"))
                       << Report::sum(text({6810, 1694}), QStringLiteral("JINE"))
                       << Report::sum(text({8504, 1501}), QStringLiteral("YNSH"));
    layout.groups << goods;

    // The detail rows come from this member, one row per order line, inside the Cmd_Ximu_R group.
    layout.detailMember = QStringLiteral("Cmd_XIMU_GOKU");
    Report::Section &detail = layout.detail;
    detail.height = 285;
    detail.items << Report::rect(QRect(0, 0, width, 285))
                 << Report::field(text({27, 1674}), QStringLiteral("GOHU_NO"))
                 << Report::field(text({1701, 1134}), QStringLiteral("GHRQ"))
                 << Report::field(text({2835, 2267}), QStringLiteral("DAWE"))
                 << Report::field(text({5106, 849}), QStringLiteral("SHLI"), Align::Right)
                 << Report::field(text({5970, 840}), QStringLiteral("JIGE"), Align::Right)
                 << Report::field(text({6803, 1701}), QStringLiteral("JINE"), Align::Right)
                 << Report::field(text({8504, 1501}), QStringLiteral("YNSH"), Align::Right)
                 << Report::field(text({10020, 450}), QStringLiteral("BAXI"), Align::Right)
                 << Report::field(text({10485, 285}), QStringLiteral("LING"), Align::Right);

    // Only the page number shows at the foot of each page.
    layout.pageFooter.height = 390;
    layout.pageFooter.items << Report::label(text({75, 1440}), QStringLiteral("%p"));

    // The report footer takes 315 twips but carries no items.
    layout.reportFooter.height = 315;
    return layout;
}

// Every StatWizard constructor calls this, so each name is checked before it is registered, and
// later calls register nothing.
void registerReports() {
    const struct {
        const char *name;
        Report::Layout (*factory)();
    } reports[] = {{"rptGOKU_LEBI", &rptGOKU_LEBI},
                   {"rptGOKU_DAWE", &rptGOKU_DAWE},
                   {"rptGOKU_MONTH", &rptGOKU_MONTH},
                   {"rptXIMU_GOKU", &rptXIMU_GOKU}};
    // Names are Latin-1 literals, converted the same way for the check and the registration.
    for (const auto &r : reports)
        if (!Report::isRegistered(QString::fromLatin1(r.name)))
            Report::registerReport(QString::fromLatin1(r.name), r.factory);
}

} // namespace Stats
