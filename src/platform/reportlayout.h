#pragma once
// The layout of a report, defined in code: sections of fixed height holding
// labels, text boxes bound to a field of a data level, sum boxes, lines,
// rectangles and pictures. Every length is in twips (1440 an inch), left and
// top relative to the section; a section is placed at the report's left
// margin.
//
// Sections, in the order a report runs through them: the report header
// (once, on the first page), the page header (top of every page), per group
// level its header, then the groups or detail rows inside it, then its
// footer; the report footer (once, after the last row); the page footer
// (bottom of every page). Group i is bound to level i of the data source
// (the top level for group 0, the chapter named by its dataMember for the
// others); the detail is bound to the innermost level (the chapter named by
// detailMember under the last group, or the top level when there is no
// group). Names of levels and fields are matched without regard to case.
//
// Label captions may hold "%p" (page number), "%P" (page count), "%d" (date,
// yyyy-M-d) and "%D" (date, yyyy年M月d日); they are replaced when the page is
// rendered.
#include <QColor>
#include <QImage>
#include <QList>
#include <QPageSize>
#include <QRect>
#include <QString>
#include <QStringList>

namespace Report {

enum class ItemKind {
    Label,   // text: its caption
    Field,   // text: the value of `field` in the current row of `level`
    Sum,     // text: the sum of `field` over the detail rows of the section's scope
    Line,    // from the rect's top left to its bottom right
    Rect,    // outlined and/or filled
    Picture, // `picture` scaled into the rect
};

enum class Align { Left, Center, Right };

struct Item {
    ItemKind kind = ItemKind::Label;
    QRect rect; // twips within the section
    QString text;
    QString field;
    // Field: the level whose current row gives the value; empty means the
    // section's own level, and from there outward the first level that has
    // the field.
    QString level;
    // Number and date formats: "" general, "0", "0.000", "#,##0.00", or a
    // date pattern such as "yyyy-MM-dd".
    QString format;
    Align align = Align::Left;
    int pointSize = 9;
    bool bold = false;
    QColor fill;              // Rect: fill colour, invalid = none
    bool outline = true;      // Rect: draw its border
    QColor color = Qt::black; // text and line colour
    QImage picture;
};

// Builders for the items of a layout.
Item label(const QRect &rect, const QString &caption, Align align = Align::Left, int pointSize = 9);
Item field(const QRect &rect, const QString &field, Align align = Align::Left,
           const QString &format = QString());
Item levelField(const QRect &rect, const QString &level, const QString &field,
                Align align = Align::Left, const QString &format = QString());
// A sum in a group's header or footer sums the detail rows of that group's
// current row; in the report or page sections, every detail row.
Item sum(const QRect &rect, const QString &field, const QString &format = QString(),
         Align align = Align::Right);
Item line(int left, int top, int width, int height = 0);
Item rect(const QRect &rect, const QColor &fill = QColor(), bool outline = true);
Item picture(const QRect &rect, const QImage &image);

struct Section {
    int height = 0;
    QList<Item> items;
};

struct Group {
    QString dataMember; // level alias; ignored for group 0 (the top level)
    Section header;
    Section footer;
};

struct Layout {
    QString caption; // the preview window's title
    QPageSize pageSize = QPageSize(QPageSize::A4);
    bool landscape = false;
    int marginLeft = 720, marginTop = 720, marginRight = 720, marginBottom = 720;
    // The CJK face of every text; missing glyphs fall back through fontconfig.
    QStringList fontFamilies = {QStringLiteral("SimSun"), QStringLiteral("宋体"),
                                QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Noto Sans CJK SC")};

    Section reportHeader;
    Section pageHeader;
    QList<Group> groups; // outer to inner
    QString detailMember;
    Section detail;
    Section reportFooter;
    Section pageFooter;

    // Page size in twips (orientation applied).
    QSize pageTwips() const;
};

} // namespace Report
