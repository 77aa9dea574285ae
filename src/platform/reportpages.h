#pragma once
// The pages of a report as placed by pagination: every item at its place on
// its page (twips from the paper's top left), texts resolved except the page
// tokens. Rendering and the page dump read the same pages, so a report is
// laid out once and drawn once.
//
// The sections placed once per row of a level (the detail, group headers and
// footers) make most of a long report's items: a page keeps such a band as a
// reference to its data row and makes its items when they are read (items(),
// texts(), render()), so pagination only counts heights and breaks pages. The data source the
// report was laid out from is kept with the pages and must not change while they are read.
#include "platform/reportlayout.h"

#include <QDate>
#include <QFont>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QPagedPaintDevice;
class QPageLayout;
class QPainter;

namespace Report {

// Kept small: the items of a page, or of a section laid out once, are copied for each
// reading.
struct PageItem {
    QString text;
    QRect rect;       // twips on the page
    int font = 0;     // index into Pages::fonts
    int picture = -1; // index into Pages::pictures
    ItemKind kind = ItemKind::Label;
    Align align = Align::Left;
    quint16 color = 0;   // index into Pages::colors; 0: none
    quint16 fill = 0;    // index into Pages::colors; 0: none
    bool tokens = false; // the text holds "%p", "%P", "%d" or "%D"
    bool outline = true;
};

// Makes the items of bands placed by reference (see Page::rows).
class RowItems {
public:
    virtual ~RowItems() = default;
    // Appends the items of section `section` for row `row` of chapter `chapter`, the
    // section's top at `top`.
    virtual void append(QList<PageItem> &out, int section, int chapter, int row, int top) const = 0;
};

struct Page {
    // The items of the sections placed whole (report and page sections), in placement
    // order.
    QList<PageItem> placed;
    // A band placed by reference: its section, its chapter and row there, where the
    // section's top stands, and how many of `placed` come before it on the page.
    struct Row {
        int section;
        int chapter;
        int row;
        int top;
        int placedBefore;
    };
    std::vector<Row> rows;
};

// Told after each page drawn: the pages drawn so far and the pages to draw.
// Returning false stops the drawing after that page.
using PageProgress = std::function<bool(int done, int total)>;

class Pages {
public:
    QList<Page> pages;
    QList<QFont> fonts;
    QList<QImage> pictures;
    // The colours items name by index; the first is the invalid colour (none).
    QList<QColor> colors{QColor()};
    QSize pageTwips;
    QDate date;
    QPageSize pageSize;
    bool landscape = false;

    // Makes the items of the bands placed by reference; null when there are none.
    std::shared_ptr<const RowItems> rowItems;

    int count() const { return int(pages.size()); }
    // The items of page `page` (0-based) in placement order.
    QList<PageItem> items(int page) const;
    // An item's text as printed on page `page` (0-based).
    QString textOf(const PageItem &item, int page) const;
    // The texts placed on a page, in placement order, empty ones left out.
    QStringList texts(int page) const;
    // Every page's texts, a "--- page n/N ---" line before each page.
    QString dump() const;

    // Draws pages [from, to] (0-based, to -1 = last) onto a paged device:
    // a PDF writer or a printer with full-page coordinates and no margins.
    // False when the device cannot be painted on or progress stopped the
    // drawing (the device is ended either way).
    bool render(QPagedPaintDevice *device, int from = 0, int to = -1,
                const PageProgress &progress = {}) const;
    // Writes every page as a PDF file at path. The file appears only when it
    // is written whole: a failure or a stop leaves no file (and a file that
    // was there before as it was).
    bool writePdf(const QString &path, const PageProgress &progress = {}) const;
    // The same with the page set-up given (a printer's), onto a device.
    bool writePdf(QIODevice *device, const QPageLayout &layout,
                  const PageProgress &progress = {}) const;
};

// Replaces the page and date tokens of a caption.
QString replaceTokens(const QString &text, int page, int pageCount, const QDate &date);

} // namespace Report

// Moved in memory as bytes when a page's list of items grows.
Q_DECLARE_TYPEINFO(Report::PageItem, Q_RELOCATABLE_TYPE);
