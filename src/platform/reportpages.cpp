/*
 * Turns laid-out pages into output. items(page) merges a page's fixed placed items with the items
 * rowItems adds for each recorded row. texts and dump read the text of those items with tokens
 * replaced, and render paints them in twips onto any paged device. writePdf wraps render in a PDF
 * writer at 1440 dpi, and its path overload writes through QSaveFile, so a failed or cancelled
 * file never replaces the target.
 */
#include "platform/reportpages.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QSaveFile>

namespace Report {

QString replaceTokens(const QString &text, int page, int pageCount, const QDate &date) {
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A '%' at the very end is kept, so "100%" stays "100%".
        if (c != u'%' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        switch (text.at(i + 1).unicode()) {
        case 'p':
            out += QString::number(page);
            break;
        case 'P':
            out += QString::number(pageCount);
            break;
        case 'd':
            out += date.toString(QStringLiteral("yyyy-M-d"));
            break;
        case 'D':
            out += date.toString(QStringLiteral("yyyy年M月d日"));
            break;
        // An unknown letter keeps the '%' and skips the ++i, so the letter is copied on the next
        // pass: "%x" stays "%x".
        default:
            out += c;
            continue;
        }
        ++i;
    }
    return out;
}

QList<PageItem> Pages::items(int page) const {
    const Page &at = pages.at(page);
    // With no rows, or no rowItems to expand them, the placed items are the whole page.
    if (at.rows.empty() || !rowItems) return at.placed;
    QList<PageItem> out;
    out.reserve(at.placed.size() + qsizetype(at.rows.size()) * 8);
    qsizetype next = 0; // the first of `placed` not yet taken
    for (const Page::Row &row : at.rows) {
        // Placed items recorded before a row go in ahead of that row's items, keeping the order of
        // placement; those after the last row follow at the end.
        for (; next < row.placedBefore; ++next)
            out.append(at.placed.at(next));
        rowItems->append(out, row.section, row.chapter, row.row, row.top);
    }
    for (; next < at.placed.size(); ++next)
        out.append(at.placed.at(next));
    return out;
}

QString Pages::textOf(const PageItem &item, int page) const {
    // `page` is zero-based here, but %p shows it one-based, with count() as %P.
    return item.tokens ? replaceTokens(item.text, page + 1, count(), date) : item.text;
}

QStringList Pages::texts(int page) const {
    QStringList out;
    for (const PageItem &item : items(page)) {
        if (item.kind != ItemKind::Label && item.kind != ItemKind::Field &&
            item.kind != ItemKind::Sum)
            continue;
        const QString text = textOf(item, page);
        if (!text.isEmpty()) out << text;
    }
    return out;
}

QString Pages::dump() const {
    QString out;
    for (int p = 0; p < count(); ++p) {
        out += QStringLiteral("--- page %1/%2 ---\n").arg(p + 1).arg(count());
        for (const QString &t : texts(p))
            out += t + u'\n';
    }
    return out;
}

namespace {
int alignFlags(Align align) {
    switch (align) {
    case Align::Center:
        return Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
    case Align::Right:
        return Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine;
    case Align::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
}
} // namespace

bool Pages::render(QPagedPaintDevice *device, int from, int to,
                   const PageProgress &progress) const {
    // A negative or too large `to` means the last page, so render(device, 0, -1) draws them all.
    if (to < 0 || to >= count()) to = count() - 1;
    if (from < 0) from = 0;
    QPainter painter;
    if (!painter.begin(device)) return false;
    // Draw in twips.
    painter.scale(device->logicalDpiX() / 1440.0, device->logicalDpiY() / 1440.0);
    QPen pen(Qt::black);
    pen.setWidth(15); // one pixel at 96 dpi
    // Font and colour are set only when they change between items; -1 matches no font index, so
    // the first text item always sets its font.
    int currentFont = -1;
    QColor currentColor = Qt::black;
    painter.setPen(pen);
    for (int p = from; p <= to; ++p) {
        // Between pages: the drawing may be stopped here.
        if (p > from && progress && !progress(p - from, to - from + 1)) {
            painter.end();
            return false;
        }
        if (p > from) device->newPage();
        for (const PageItem &item : items(p)) {
            const QColor &color = colors.at(item.color);
            // An invalid colour at the item's index keeps the current pen colour.
            if (color.isValid() && color != currentColor) {
                currentColor = color;
                pen.setColor(currentColor);
                painter.setPen(pen);
            }
            switch (item.kind) {
            case ItemKind::Label:
            case ItemKind::Field:
            case ItemKind::Sum: {
                if (item.font != currentFont) {
                    currentFont = item.font;
                    painter.setFont(fonts.at(item.font));
                }
                painter.drawText(item.rect, alignFlags(item.align),
                                 item.tokens ? textOf(item, p) : item.text);
                break;
            }
            case ItemKind::Line:
                painter.drawLine(item.rect.topLeft(),
                                 item.rect.topLeft() +
                                     QPoint(item.rect.width(), item.rect.height()));
                break;
            case ItemKind::Rect:
                // Fill index 0 draws no fill.
                if (item.fill != 0) painter.fillRect(item.rect, colors.at(item.fill));
                if (item.outline) {
                    // The brush is cleared so drawRect draws only the border; any fill came from
                    // fillRect.
                    painter.setBrush(Qt::NoBrush);
                    painter.drawRect(item.rect);
                }
                break;
            case ItemKind::Picture:
                // A negative picture index draws nothing.
                if (item.picture >= 0)
                    painter.drawImage(QRectF(item.rect), pictures.at(item.picture));
                break;
            }
        }
    }
    const bool ended = painter.end();
    // A last call reports every page done; false here still fails the render after the painter has
    // ended.
    if (progress && !progress(to - from + 1, to - from + 1)) return false;
    return ended;
}

bool Pages::writePdf(const QString &path, const PageProgress &progress) const {
    // Written beside the target and put in its place once whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Zero margins with the stored size and orientation, as render draws on the full page.
    const QPageLayout layout(pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                             QMarginsF(0, 0, 0, 0));
    // On failure, cancelWriting drops the partial file and leaves any existing target untouched.
    if (!writePdf(&file, layout, progress)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool Pages::writePdf(QIODevice *device, const QPageLayout &layout,
                     const PageProgress &progress) const {
    QPdfWriter writer(device);
    writer.setPageLayout(layout);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 1440 dpi one device unit is one twip.
    writer.setResolution(1440);
    writer.setCreator(QStringLiteral("凯瑞达电子商务"));
    return render(&writer, 0, -1, progress);
}

} // namespace Report
