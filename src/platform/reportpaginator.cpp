#include "platform/reportpaginator.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace Report {

namespace {

bool isNumber(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString generalNumber(double d) {
    if (std::floor(d) == d && std::fabs(d) < 1e15) return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

// "0", "0.000", "#,##0.00": digits after the point and whether to group.
// Read by hand: it runs for every number a report prints.
bool numberFormat(const QString &format, int &decimals, bool &grouped) {
    QStringView rest(format);
    grouped = rest.startsWith(u"#,##");
    if (grouped) rest = rest.mid(4);
    if (!rest.startsWith(u'0')) return false;
    rest = rest.mid(1);
    decimals = 0;
    if (rest.isEmpty()) return true;
    if (rest.front() != u'.' || rest.size() < 2) return false;
    for (QChar c : rest.mid(1))
        if (c != u'0') return false;
    decimals = int(rest.size()) - 1;
    return true;
}

bool hasTokens(const QString &text) {
    for (qsizetype i = text.indexOf(u'%'); i >= 0 && i + 1 < text.size();
         i = text.indexOf(u'%', i + 1)) {
        const QChar c = text.at(i + 1);
        if (c == u'p' || c == u'P' || c == u'd' || c == u'D') return true;
    }
    return false;
}

double numeric(const QVariant &v) {
    if (v.isNull()) return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

// A row of a level: the level is kept alive, as pages read it after pagination.
struct RowRef {
    DataPtr level;
    int row = -1;
};

// The text of a sum over the detail rows.
QString sumTextOf(double sum, bool whole, const QString &format) {
    if (format.isEmpty() && whole) return QString::number(qint64(sum));
    return formatValue(sum, format);
}

// A sum over detail rows: its total and whether every value was whole.
struct Total {
    double sum = 0;
    bool whole = true;
};

struct SumField {
    QString name;
    int index = -2; // in the detail level; -2 until a detail level was seen
};

// The sum of a field over the detail rows below row `row` of `level` at `depth`: per row of
// each level below, added up in their order. `aliases` names the level at each depth.
Total sumBelow(const DataPtr &level, int depth, int row, SumField &field, int detailDepth,
               const QStringList &aliases) {
    if (depth == detailDepth) {
        if (field.index == -2) field.index = level->fieldIndex(field.name);
        if (field.index < 0) return {};
        const double v = numeric(level->value(row, field.index));
        return {v, std::floor(v) == v};
    }
    Total total;
    if (const DataPtr child = level->chapter(row, aliases.at(depth + 1))) {
        for (int r = 0, rows = child->rowCount(); r < rows; ++r) {
            const Total t = sumBelow(child, depth + 1, r, field, detailDepth, aliases);
            total.sum += t.sum;
            total.whole = total.whole && t.whole;
        }
    }
    return total;
}

// The sections placed per row of a level (group headers and footers, the detail), each
// laid out once: per item what stays the same from row to row, and where its text comes
// from. A placed band names its section, the chapter (the rows of a level that belong to
// one row of the level around it) and its row there; its items are made when a page is
// read.
class Bands final : public RowItems {
public:
    struct Source {
        enum Kind { Fixed, Field, Sum, Empty } kind = Fixed;
        int depth = -1; // Field: the level whose row gives the value
        int field = -1; // Field: index in that level; Sum: index into sumFields
        QString format;
    };
    struct Section {
        int depth = 0;
        QList<PageItem> items; // tops relative to the section's top
        std::vector<Source> sources;
    };
    // A chapter: its level, and the chapter and row of the level around it.
    struct Chapter {
        int parent;
        int parentRow;
        DataPtr level;
    };
    std::vector<Section> sections;
    std::vector<Chapter> chapters;
    QStringList aliases; // of the level at each depth below the top
    int detailDepth = 0;
    mutable std::vector<SumField> sumFields;

    void append(QList<PageItem> &out, int section, int chapter, int row, int top) const override {
        const Section &s = sections[size_t(section)];
        for (qsizetype i = 0; i < s.items.size(); ++i) {
            PageItem &item = out.emplaceBack(s.items.at(i));
            item.rect.translate(0, top);
            const Source &source = s.sources[size_t(i)];
            switch (source.kind) {
            case Source::Fixed:
                break;
            case Source::Empty:
                item.text.clear();
                break;
            case Source::Field: {
                // The row at the field's depth: up the chapters from the section's own row.
                int c = chapter, r = row;
                for (int d = s.depth; d > source.depth; --d) {
                    r = chapters[size_t(c)].parentRow;
                    c = chapters[size_t(c)].parent;
                }
                item.text =
                    formatValue(chapters[size_t(c)].level->value(r, source.field), source.format);
                break;
            }
            case Source::Sum: {
                const Total total = sumBelow(chapters[size_t(chapter)].level, s.depth, row,
                                             sumFields[size_t(source.field)], detailDepth, aliases);
                item.text = sumTextOf(total.sum, total.whole, source.format);
                break;
            }
            }
        }
    }
};

class Paginator {
public:
    Paginator(const Layout &layout, const DataPtr &data, const QDate &date)
        : layout_(layout), data_(data), depthCount_(int(layout.groups.size()) + 1) {
        pages_.pageTwips = layout.pageTwips();
        pages_.date = date;
        pages_.pageSize = layout.pageSize;
        pages_.landscape = layout.landscape;
        stack_.resize(size_t(depthCount_));
        placedStack_.resize(size_t(depthCount_));
        fieldIndex_.resize(size_t(depthCount_));
        chapterAt_.resize(size_t(depthCount_), -1);
        for (int d = 0; d < depthCount_; ++d)
            aliases_ << aliasAt(d);
        bodyBottom_ = pages_.pageTwips.height() - layout.marginBottom - layout.pageFooter.height;
    }

    Pages run() {
        // Page 1 opens with the report header; the page header follows it.
        startPage(false);
        place(layout_.reportHeader, -1);
        emitSection(layout_.pageHeader, -1);
        if (data_) walk(0, data_);
        place(layout_.reportFooter, -1);
        finishPage();
        if (bands_) pages_.rowItems = std::move(bands_);
        return std::move(pages_);
    }

private:
    using Current = RowRef;

    const Layout &layout_;
    DataPtr data_;
    int depthCount_; // groups, then the detail
    Pages pages_;
    Page page_;
    int y_ = 0;
    int bodyBottom_ = 0;
    bool bodyEmpty_ = true;
    std::vector<Current> stack_;
    std::vector<Current> placedStack_; // the rows as the last body section saw them
    // Per depth: the index of an item's field. Keyed by the item (a layout's
    // items stay put while it is laid out): hashing the name for every row
    // cost more than placing the row.
    std::vector<QHash<const Item *, int>> fieldIndex_;
    QHash<int, int> fontIndex_; // point size and weight -> index into Pages::fonts
    QHash<qint64, int> pictureIndex_;
    std::shared_ptr<Bands> bands_; // made at the first band placed by reference
    std::vector<std::pair<const Section *, int>> bandIndex_; // section -> index in bands_
    std::vector<int> chapterAt_; // per depth: the chapter walked now, -1 until it has a band

    // The alias of the level at `depth`.
    QString aliasAt(int depth) const {
        if (depth < int(layout_.groups.size())) return layout_.groups.at(depth).dataMember;
        return layout_.detailMember;
    }

    const Section &headerAt(int depth) const { return layout_.groups.at(depth).header; }
    const Section &footerAt(int depth) const { return layout_.groups.at(depth).footer; }
    bool isDetail(int depth) const { return depth == depthCount_ - 1; }

    void walk(int depth, const DataPtr &level) {
        const int rows = level->rowCount();
        chapterAt_[size_t(depth)] = -1; // a new chapter when the first band of these is placed
        if (isDetail(depth)) {
            for (int r = 0; r < rows; ++r) {
                stack_[size_t(depth)] = {level, r};
                place(layout_.detail, depth);
            }
            return;
        }
        for (int r = 0; r < rows; ++r) {
            stack_[size_t(depth)] = {level, r};
            place(headerAt(depth), depth);
            if (DataPtr child = level->chapter(r, aliasAt(depth + 1))) walk(depth + 1, child);
            // A group footer reads its own row and the rows outside it; page and
            // report sections read the last rows placed.
            place(footerAt(depth), depth);
        }
    }

    void startPage(bool withPageHeader = true) {
        page_ = Page();
        // Pages of a report hold about as many items each: room for as many
        // as the last page spares the lists' growth steps.
        if (!pages_.pages.isEmpty()) {
            page_.placed.reserve(pages_.pages.last().placed.size());
            page_.rows.reserve(pages_.pages.last().rows.size());
        }
        y_ = layout_.marginTop;
        if (withPageHeader) emitSection(layout_.pageHeader, -1);
        bodyEmpty_ = true;
    }

    void finishPage() {
        y_ = bodyBottom_;
        // The page footer reads the rows of this page, not the row that did
        // not fit any more.
        std::swap(stack_, placedStack_);
        emitSection(layout_.pageFooter, -1);
        std::swap(stack_, placedStack_);
        pages_.pages.append(std::move(page_));
        page_ = Page();
    }

    void place(const Section &section, int depth) {
        if (section.height <= 0 && section.items.isEmpty()) return;
        breakBefore(section.height);
        const int band = depth >= 0 ? bandOf(section, depth) : -1;
        if (band >= 0) {
            // Placed as a reference to its row, its items made when the page is read.
            page_.rows.push_back(
                {band, chapterOf(depth), stack_[size_t(depth)].row, y_, int(page_.placed.size())});
            y_ += section.height;
        } else {
            emitSection(section, depth);
        }
        bodyEmpty_ = false;
        notePlaced();
    }

    void breakBefore(int height) {
        if (y_ + height > bodyBottom_ && !bodyEmpty_) {
            finishPage();
            startPage();
        }
    }

    // The rows the last body section saw; most entries stay the same from row to row.
    void notePlaced() {
        for (size_t d = 0; d < stack_.size(); ++d) {
            if (placedStack_[d].level != stack_[d].level) placedStack_[d].level = stack_[d].level;
            placedStack_[d].row = stack_[d].row;
        }
    }

    // The chapter walked now at `depth`, made at its first band.
    int chapterOf(int depth) {
        int &at = chapterAt_[size_t(depth)];
        if (at < 0) {
            const int parent = depth > 0 ? chapterOf(depth - 1) : -1;
            const int parentRow = depth > 0 ? stack_[size_t(depth) - 1].row : -1;
            bands_->chapters.push_back({parent, parentRow, stack_[size_t(depth)].level});
            at = int(bands_->chapters.size()) - 1;
        }
        return at;
    }

    // The section's index in Bands::sections, laid out at its first placement; -1 for a
    // section placed whole: one that reads a level deeper than its own, whose row is the
    // last one placed there, not one of its own.
    int bandOf(const Section &section, int depth) {
        for (const auto &[known, index] : bandIndex_)
            if (known == &section) return index;
        int index = -1;
        if (reachesOwnRows(section, depth)) index = compile(section, depth);
        bandIndex_.push_back({&section, index});
        return index;
    }

    bool reachesOwnRows(const Section &section, int depth) const {
        for (const Item &item : section.items) {
            if (item.kind != ItemKind::Field || item.level.isEmpty()) continue;
            for (int d = depth + 1; d < depthCount_; ++d)
                if (aliasAt(d).compare(item.level, Qt::CaseInsensitive) == 0) return false;
        }
        return true;
    }

    // What an item's placement holds whatever its row: kind, box with its top
    // at top, alignment, colours, outline, a label's text, the font of a text
    // item, a picture. Fields and sums get their texts from their rows.
    void placeFixed(PageItem &out, const Item &item, int top) {
        out.kind = item.kind;
        out.rect = item.rect.translated(layout_.marginLeft, top);
        out.align = item.align;
        out.color = colorFor(item.color);
        out.fill = colorFor(item.fill);
        out.outline = item.outline;
        switch (item.kind) {
        case ItemKind::Label:
            out.text = item.text;
            out.tokens = hasTokens(item.text);
            out.font = fontFor(item);
            break;
        case ItemKind::Field:
        case ItemKind::Sum:
            out.font = fontFor(item);
            break;
        case ItemKind::Picture:
            out.picture = pictureFor(item.picture);
            break;
        case ItemKind::Line:
        case ItemKind::Rect:
            break;
        }
    }

    // Lays a section out once, with the rows of its first placement: the levels at one
    // depth share their fields, so where an item's text comes from holds for every row.
    int compile(const Section &section, int depth) {
        if (!bands_) {
            bands_ = std::make_shared<Bands>();
            bands_->detailDepth = depthCount_ - 1;
            bands_->aliases = aliases_;
        }
        Bands::Section &out = bands_->sections.emplace_back();
        out.depth = depth;
        for (const Item &item : section.items) {
            placeFixed(out.items.emplaceBack(), item, 0);
            Bands::Source source;
            source.format = item.format;
            if (item.kind == ItemKind::Field) {
                source = fieldSource(item, depth);
            } else if (item.kind == ItemKind::Sum) {
                source.kind = Bands::Source::Sum;
                source.field = bandSumField(item.field);
            }
            out.sources.push_back(std::move(source));
        }
        return int(bands_->sections.size()) - 1;
    }

    int bandSumField(const QString &name) {
        std::vector<SumField> &fields = bands_->sumFields;
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
        fields.push_back({name});
        return int(fields.size()) - 1;
    }

    // Where a field's text comes from, as fieldText finds it.
    Bands::Source fieldSource(const Item &item, int depth) {
        Bands::Source source;
        source.kind = Bands::Source::Empty;
        source.format = item.format;
        const auto found = [&](int d) {
            const int f = indexAt(d, item);
            if (f < 0) return false;
            source.kind = Bands::Source::Field;
            source.depth = d;
            source.field = f;
            return true;
        };
        if (!item.level.isEmpty()) {
            for (int d = 0; d <= depth; ++d) {
                if (aliasAt(d).compare(item.level, Qt::CaseInsensitive) != 0) continue;
                if (stack_[size_t(d)].level) found(d);
                break;
            }
            return source;
        }
        for (int d = depth; d >= 0; --d)
            if (stack_[size_t(d)].level && found(d)) break;
        return source;
    }

    void emitSection(const Section &section, int depth) {
        for (const Item &item : section.items) {
            // Filled where it stays: an item is written once.
            PageItem &out = page_.placed.emplaceBack();
            placeFixed(out, item, y_);
            if (item.kind == ItemKind::Field)
                out.text = fieldText(item, depth);
            else if (item.kind == ItemKind::Sum)
                out.text = sumText(item, depth);
        }
        y_ += section.height;
    }

    // The colour's index in Pages::colors; 0 for the invalid colour. A report uses a few.
    quint16 colorFor(const QColor &color) {
        if (!color.isValid()) return 0;
        for (qsizetype i = 1; i < pages_.colors.size(); ++i)
            if (pages_.colors.at(i) == color) return quint16(i);
        if (pages_.colors.size() > 0xffff) return 0;
        pages_.colors.append(color);
        return quint16(pages_.colors.size() - 1);
    }

    int fontFor(const Item &item) {
        const int key = item.pointSize * 2 + (item.bold ? 1 : 0);
        const auto it = fontIndex_.constFind(key);
        if (it != fontIndex_.constEnd()) return it.value();
        QFont font;
        font.setFamilies(layout_.fontFamilies);
        font.setPixelSize(item.pointSize * 20); // twips
        font.setBold(item.bold);
        font.setStyleStrategy(QFont::PreferOutline);
        pages_.fonts.append(font);
        const int index = int(pages_.fonts.size()) - 1;
        fontIndex_.insert(key, index);
        return index;
    }

    int pictureFor(const QImage &image) {
        if (image.isNull()) return -1;
        const auto it = pictureIndex_.constFind(image.cacheKey());
        if (it != pictureIndex_.constEnd()) return it.value();
        pages_.pictures.append(image);
        const int index = int(pages_.pictures.size()) - 1;
        pictureIndex_.insert(image.cacheKey(), index);
        return index;
    }

    // The field's index in the level at `depth`; chapters of one level share
    // their fields, so it is looked up once per level.
    int indexAt(int depth, const Item &item) {
        QHash<const Item *, int> &cache = fieldIndex_[size_t(depth)];
        const auto it = cache.constFind(&item);
        if (it != cache.constEnd()) return it.value();
        const int index = stack_[size_t(depth)].level->fieldIndex(item.field);
        cache.insert(&item, index);
        return index;
    }

    // Numbers repeat down a report (quantities, prices, zeros): a number an item formatted
    // before gives the text made then, shared, instead of a new one.
    struct FormatKey {
        const Item *item;
        int type;
        quint64 bits;
        bool operator==(const FormatKey &) const = default;
    };
    friend size_t qHash(const FormatKey &k, size_t seed) {
        return qHashMulti(seed, k.item, k.type, k.bits);
    }

    QString formatted(const Item &item, const QVariant &value) {
        if (value.isNull()) return formatValue(value, item.format);
        FormatKey key{&item, value.typeId(), 0};
        switch (key.type) {
        case QMetaType::Double: {
            const double d = *static_cast<const double *>(value.constData());
            std::memcpy(&key.bits, &d, sizeof d);
            break;
        }
        case QMetaType::LongLong:
        case QMetaType::Int:
            key.bits = quint64(value.toLongLong());
            break;
        default:
            return formatValue(value, item.format);
        }
        const auto it = formatted_.constFind(key);
        if (it != formatted_.constEnd()) return it.value();
        // Bounded: a report of ever new numbers keeps the texts of the last few thousand.
        if (formatted_.size() >= 4096) formatted_.clear();
        const QString text = formatValue(value, item.format);
        formatted_.insert(key, text);
        return text;
    }

    QString fieldText(const Item &item, int depth) {
        // Page and report sections read the deepest row placed so far.
        const int from = depth >= 0 ? depth : depthCount_ - 1;
        if (!item.level.isEmpty()) {
            for (int d = 0; d < depthCount_; ++d) {
                if (aliasAt(d).compare(item.level, Qt::CaseInsensitive) != 0) continue;
                const Current &c = stack_[size_t(d)];
                if (!c.level) return QString();
                const int f = indexAt(d, item);
                return f < 0 ? QString() : formatted(item, c.level->value(c.row, f));
            }
            return QString();
        }
        for (int d = from; d >= 0; --d) {
            const Current &c = stack_[size_t(d)];
            if (!c.level) continue;
            const int f = indexAt(d, item);
            if (f >= 0) return formatted(item, c.level->value(c.row, f));
        }
        return QString();
    }

    int sumFieldOf(const QString &name) {
        for (size_t i = 0; i < sumFields_.size(); ++i)
            if (sumFields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
        sumFields_.push_back({name});
        totals_.emplace_back();
        return int(sumFields_.size()) - 1;
    }

    QString sumText(const Item &item, int depth) {
        const int field = sumFieldOf(item.field);
        SumField &f = sumFields_[size_t(field)];
        Total total;
        if (depth >= 0) {
            const Current &c = stack_[size_t(depth)];
            if (c.level) total = sumBelow(c.level, depth, c.row, f, depthCount_ - 1, aliases_);
        } else if (std::optional<Total> &known = totals_[size_t(field)]) {
            total = *known;
        } else {
            for (int r = 0, rows = data_ ? data_->rowCount() : 0; r < rows; ++r) {
                const Total t = sumBelow(data_, 0, r, f, depthCount_ - 1, aliases_);
                total.sum += t.sum;
                total.whole = total.whole && t.whole;
            }
            known = total;
        }
        return sumTextOf(total.sum, total.whole, item.format);
    }

    QHash<FormatKey, QString> formatted_;
    std::vector<SumField> sumFields_;
    // Per sum field: the sum over every detail row, once a report or page section asked.
    std::vector<std::optional<Total>> totals_;
    QStringList aliases_; // of the level at each depth
};

} // namespace

QString formatValue(const QVariant &value, const QString &format) {
    if (value.isNull()) return QString();
    int decimals = 0;
    bool grouped = false;
    if (format.isEmpty()) {
        if (isNumber(value)) {
            if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
                return generalNumber(value.toDouble());
            return value.toString();
        }
        return value.toString();
    }
    if (numberFormat(format, decimals, grouped)) {
        bool ok = isNumber(value);
        double d = ok ? value.toDouble() : value.toString().trimmed().toDouble(&ok);
        if (!ok) return value.toString();
        if (grouped) {
            QLocale c(QLocale::C);
            c.setNumberOptions(QLocale::DefaultNumberOptions); // keeps the group separator
            return c.toString(d, 'f', decimals);
        }
        return QString::number(d, 'f', decimals);
    }
    QDateTime when;
    if (value.typeId() == QMetaType::QDate)
        when = QDateTime(value.toDate(), QTime(0, 0));
    else if (value.typeId() == QMetaType::QDateTime)
        when = value.toDateTime();
    else {
        const QString text = value.toString();
        when = QDateTime::fromString(text, Qt::ISODate);
        if (!when.isValid()) when = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    }
    return when.isValid() ? when.toString(format) : value.toString();
}

Pages paginate(const Layout &layout, const DataPtr &data, const QDate &date) {
    return Paginator(layout, data, date).run();
}

} // namespace Report
