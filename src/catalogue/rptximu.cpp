/*
 * Builds the printed layout of the goods catalogue and price list. The page header holds a drawn
 * box icon, a centred title, rules and bold column captions. Each detail row prints the number,
 * name, price and per-box count from the local catalogue's report columns, with grey underlines
 * left under quantity and amount. The footer holds a rule and two labels. All positions are in
 * twips, and the shared Column table keeps captions and fields in the same columns.
 */
#include "catalogue/rptximu.h"

#include "gateways/localcataloguegateway.h"

#include <QPainter>

namespace Catalogue {
namespace {
using Report::Align;

// The small picture beside the title: a box of goods.
QImage goodsIcon() {
    // The image starts transparent so only the drawn carton shows on the page; the polygon is its
    // lid and the line its centre seam.
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 60, 20), 3));
    p.setBrush(QColor(222, 170, 90));
    p.drawRect(8, 20, 48, 36);
    p.setBrush(QColor(240, 200, 120));
    p.drawPolygon(QPolygon({QPoint(8, 20), QPoint(20, 6), QPoint(60, 6), QPoint(56, 20)}));
    p.drawLine(32, 20, 32, 56);
    return image;
}

// Columns: left and width in twips.
struct Column {
    int left, width;
};
// Each column starts 60 twips after the previous one ends, e.g. kName 0 + 1800 + 60 = 1860. The
// last column ends at 8760 + 1500 = 10260, inside kWidth.
constexpr Column kNo{0, 1800};
constexpr Column kName{1860, 3600};
constexpr Column kPrice{5520, 1140};
constexpr Column kBox{6720, 900};
constexpr Column kCount{7680, 1020};
constexpr Column kAmount{8760, 1500};
constexpr int kWidth = 10290;

QRect cell(const Column &c, int top, int height) {
    return QRect(c.left, top, c.width, height);
}
} // namespace

Report::Layout rptXIMU() {
    Report::Layout layout;
    layout.caption = QStringLiteral("商品目录单");

    Report::Section &header = layout.pageHeader;
    header.height = 1260;
    header.items << Report::picture(QRect(120, 60, 540, 540), goodsIcon())
                 << Report::label(QRect(2400, 150, 5490, 360), QStringLiteral("商品目录/报价单"),
                                  Align::Center, 16)
                 << Report::line(0, 720, kWidth);
    const int labelTop = 840;
    header.items
        << Report::label(cell(kNo, labelTop, 240), QStringLiteral("编号:"))
        << Report::label(cell(kName, labelTop, 240), QStringLiteral("名称:"))
        << Report::label(cell(kPrice, labelTop, 240), QStringLiteral("价格:"), Align::Right)
        << Report::label(cell(kBox, labelTop, 240), QStringLiteral("包箱:"), Align::Right)
        << Report::label(cell(kCount, labelTop, 240), QStringLiteral("数量:"), Align::Right)
        << Report::label(cell(kAmount, labelTop, 240), QStringLiteral("金额:"), Align::Right)
        << Report::line(0, 1140, kWidth);
    // Only labels at 9 points turn bold, so the captions do while the title, made at 16, keeps its
    // weight.
    for (Report::Item &item : header.items)
        if (item.kind == Report::ItemKind::Label && item.pointSize == 9) item.bold = true;

    Report::Section &detail = layout.detail;
    detail.height = 300;
    const LocalCatalogueGateway::ReportColumns columns = LocalCatalogueGateway::reportColumns();
    detail.items << Report::field(cell(kNo, 30, 240), columns.number)
                 << Report::field(cell(kName, 30, 240), columns.name)
                 << Report::field(cell(kPrice, 30, 240), columns.price, Align::Right)
                 << Report::field(cell(kBox, 30, 240), columns.perBox, Align::Right);
    // Underlines to write quantity and amount on.
    detail.items << Report::line(kCount.left + 120, 270, kCount.width - 120)
                 << Report::line(kAmount.left + 120, 270, kAmount.width - 120);
    // Only lines are recoloured. Fields sit 30 twips down and are 240 high, ending at 270 where
    // the underlines run, each starting 120 twips into its column.
    for (Report::Item &item : detail.items)
        if (item.kind == Report::ItemKind::Line) item.color = QColor(160, 160, 160);

    Report::Section &footer = layout.pageFooter;
    footer.height = 420;
    footer.items << Report::line(0, 60, kWidth)
                 << Report::label(QRect(0, 150, 2700, 240), QStringLiteral("%D"))
                 << Report::label(QRect(3900, 150, 2490, 240), QStringLiteral("%p/%P"),
                                  Align::Center);
    return layout;
}
} // namespace Catalogue
