/*
 * Builders that fill one Item per kind of layout element and leave every other field at its
 * default, plus the conversion of the page size to twips. The text kinds start from textItem, and
 * levelField is field with a level added.
 */
#include "platform/reportlayout.h"

#include <cmath>

namespace Report {

namespace {
Item textItem(ItemKind kind, const QRect &rect, Align align) {
    Item item;
    item.kind = kind;
    item.rect = rect;
    item.align = align;
    return item;
}
} // namespace

Item label(const QRect &rect, const QString &caption, Align align, int pointSize) {
    Item item = textItem(ItemKind::Label, rect, align);
    item.text = caption;
    item.pointSize = pointSize;
    return item;
}

Item field(const QRect &rect, const QString &name, Align align, const QString &format) {
    Item item = textItem(ItemKind::Field, rect, align);
    item.field = name;
    item.format = format;
    return item;
}

Item levelField(const QRect &rect, const QString &level, const QString &name, Align align,
                const QString &format) {
    Item item = field(rect, name, align, format);
    item.level = level;
    return item;
}

Item sum(const QRect &rect, const QString &name, const QString &format, Align align) {
    Item item = textItem(ItemKind::Sum, rect, align);
    item.field = name;
    item.format = format;
    return item;
}

// A line keeps a width and height, not an end point: render draws from the top left to the top
// left plus that offset, so height 0 gives a horizontal line.
Item line(int left, int top, int width, int height) {
    Item item;
    item.kind = ItemKind::Line;
    item.rect = QRect(left, top, width, height);
    return item;
}

Item rect(const QRect &r, const QColor &fill, bool outline) {
    Item item;
    item.kind = ItemKind::Rect;
    item.rect = r;
    item.fill = fill;
    item.outline = outline;
    return item;
}

Item picture(const QRect &r, const QImage &image) {
    Item item;
    item.kind = ItemKind::Picture;
    item.rect = r;
    item.picture = image;
    return item;
}

QSize Layout::pageTwips() const {
    const QSizeF mm = pageSize.size(QPageSize::Millimeter);
    // Millimetres to twips are divided by 25.4 and multiplied by 1440, so A4's 210 mm gives
    // 11905.5, which rounds to 11906.
    const int w = int(std::lround(mm.width() / 25.4 * 1440));
    const int h = int(std::lround(mm.height() / 25.4 * 1440));
    // Landscape swaps the two, so A4 becomes 16838 by 11906.
    return landscape ? QSize(h, w) : QSize(w, h);
}

} // namespace Report
