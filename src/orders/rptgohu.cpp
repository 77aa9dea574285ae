/*
 * Builds the printed layout of an order list. A group header holds the title and icon, the
 * supplier and customer blocks side by side, a row with the order number, dates and shipping
 * method, two rows of totals, and a grey band of column captions. A detail row per record of the
 * "Cmd_goku" member follows, then a page footer. Every position and size is given as left, top,
 * width and height in the report's own units.
 */
#include "orders/rptgohu.h"

#include "ui/imagelist.h"

#include <QIcon>

namespace Orders {
namespace {
using Report::Align;

QRect at(int left, int top, int width, int height) {
    return QRect(left, top, width, height);
}

// Adds eight label and field pairs stacked at the fixed tops. Labels are right-aligned and 1305
// wide, fields 3375 wide. labels and fields must each hold at least eight entries, since both are
// indexed 0 to 7 unchecked. With firstLabelAtZero, the sixth label (i == 5, the bank line) starts
// at 0 instead of labelLeft.
void firmBlock(Report::Section &s, int labelLeft, int fieldLeft, const QStringList &labels,
               const QStringList &fields, bool firstLabelAtZero) {
    // The rows are 285 apart: 660, 945, and so on down to 2655.
    const int tops[] = {660, 945, 1230, 1515, 1800, 2085, 2370, 2655};
    for (int i = 0; i < 8; ++i) {
        const int left = (firstLabelAtZero && i == 5) ? 0 : labelLeft;
        s.items << Report::label(at(left, tops[i], 1305, 240), labels[i], Align::Right)
                << Report::field(at(fieldLeft, tops[i], 3375, 240), fields[i]);
    }
}
} // namespace

Report::Layout rptGOHU() {
    Report::Layout layout;
    layout.caption = QStringLiteral("商品订货清单");
    layout.marginLeft = layout.marginTop = layout.marginRight = layout.marginBottom = 720;

    Report::Group order;
    Report::Section &h = order.header;
    // 4320 is where the caption band ends: it starts at 4065 and is 255 high.
    h.height = 4320;
    h.items << Report::label(at(4320, 105, 1485, 300), QStringLiteral("商品订货清单"),
                             Align::Center, 12)
            << Report::picture(at(1020, 45, 540, 450),
                               ImageList2::icon(QStringLiteral("Gohu")).pixmap(32).toImage())
            << Report::line(0, 555, 10185) << Report::line(0, 2985, 10185);
    // Supplier block on the left; only this block moves its bank label to 0.
    firmBlock(
        h, 30, 1575,
        {"供商名称:", "地址:", "邮编:", "电话:", "联系人:", "开户银行:", "银行帐户:", "税号:"},
        {"GSMC", "GSDZ", "GSYB", "GSDH", "GSLX", "GSKH", "GSZH", "GSSH"}, true);
    firmBlock(
        h, 5250, 6735,
        {"客户名称:", "地址:", "邮编:", "电话:", "联系人:", "开户银行:", "银行帐户:", "税号:"},
        {"KHMC", "KHDZ", "KHYB", "KHDH", "KHLX", "KHKH", "KHZH", "KHSH"}, false);
    h.items << Report::label(at(105, 3075, 900, 240), QStringLiteral("订货单号:"))
            << Report::field(at(1050, 3060, 2520, 240), QStringLiteral("GOHU_NO"))
            << Report::label(at(3630, 3075, 855, 240), QStringLiteral("销售日期:"))
            << Report::field(at(4530, 3075, 1110, 240), QStringLiteral("GHRQ"))
            << Report::label(at(5655, 3075, 870, 240), QStringLiteral("发货日期:"))
            << Report::field(at(6570, 3075, 1260, 240), QStringLiteral("FHRQ"))
            << Report::label(at(7845, 3075, 1290, 240), QStringLiteral("发货方式:"))
            << Report::field(at(9210, 3075, 900, 240), QStringLiteral("FHFS"));
    // Seven totals in two rows, at tops 3405 and 3720. Each label is 915 wide and each field 1260.
    const struct {
        const char *label;
        int labelLeft;
        const char *field;
        int fieldLeft;
        int top;
    } totals[] = {{"数量合计:", 105, "SHLI", 1080, 3405},  {"码洋合计:", 2430, "JINE", 3390, 3405},
                  {"折扣合计:", 4725, "ZHKO", 5730, 3405}, {"实洋合计:", 7065, "YNSH", 8055, 3405},
                  {"其它费用:", 105, "FEYO", 1065, 3720},  {"税款合计:", 2430, "SHER", 3405, 3720},
                  {"应收合计:", 4725, "HEJI", 5745, 3720}};
    for (const auto &t : totals)
        h.items << Report::label(at(t.labelLeft, t.top, 915, 240), QString::fromUtf8(t.label))
                << Report::field(at(t.fieldLeft, t.top, 1260, 240), QString::fromLatin1(t.field));
    // Grey band behind the column captions, ending exactly at the header's height.
    h.items << Report::rect(at(0, 4065, 10200, 255), QColor(224, 224, 224), false);
    // Serves both the header captions and the detail fields, so each field sits under its caption
    // at the same left edge. Only the widths may differ, such as 1815 against 1800.
    const struct {
        const char *label;
        int left;
        int width;
        const char *field;
        int fieldWidth;
    } columns[] = {{"编号:", 0, 795, "XIMU_BH", 795},   {"条码:", 810, 1815, "XIMU_NO", 1800},
                   {"名称:", 2625, 2025, "XIMU", 2025}, {"数量:", 4680, 570, "SHLI", 555},
                   {"定价:", 5295, 570, "JIGE", 570},   {"金额:", 6015, 1125, "JINE", 1140},
                   {"折扣:", 7215, 570, "ZHKO", 570},   {"应收:", 7860, 1140, "YNSH", 1125},
                   {"包箱:", 9000, 570, "BAXI", 570},   {"零:", 9570, 570, "LING", 570}};
    for (const auto &c : columns)
        h.items << Report::label(at(c.left, 4095, c.width, 195), QString::fromUtf8(c.label));
    layout.groups << order;

    // Each detail row is a bordered 255-high box with its fields 30 down from its top.
    layout.detailMember = QStringLiteral("Cmd_goku");
    layout.detail.height = 255;
    layout.detail.items << Report::rect(at(0, 0, 10200, 255));
    for (const auto &c : columns)
        layout.detail.items << Report::field(at(c.left, 30, c.fieldWidth, 195),
                                             QString::fromLatin1(c.field));

    layout.pageFooter.height = 405;
    // The placeholder texts are passed to the report as they stand, with a "/" label between the
    // second and third.
    layout.pageFooter.items << Report::label(at(8730, 90, 1440, 240), QStringLiteral("%D"))
                            << Report::label(at(3075, 90, 675, 240), QStringLiteral("%p"),
                                             Align::Right)
                            << Report::label(at(3825, 90, 135, 240), QStringLiteral("/"))
                            << Report::label(at(4020, 90, 645, 240), QStringLiteral("%P"));
    return layout;
}
} // namespace Orders
