#include "net/answerparser.h"

#include "base/gbk.h"

#include <QByteArrayView>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
const QLatin1String kMarker("start_pos");
const QLatin1String kTableEnd("</table>");

// The same searches run over decoded text (char16_t) and over a page's GBK
// bytes (char). Every needle is ASCII; a match on the bytes is a match in the
// text because none of the needles can begin inside a multibyte character
// (the marker is checked for that where it is found).

const char16_t *units(const QString &text) {
    return reinterpret_cast<const char16_t *>(text.constData());
}

// Position of the first unit in [from, end) that is a, b or c, or end. The
// bytes of a page are looked at 16 at a time; inlined where it is called, so
// the characters are constants there.
[[gnu::always_inline]] inline qsizetype findAny(const char *data, qsizetype from, qsizetype end,
                                                char a, char b, char c) {
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi8(a);
    const __m128i wantB = _mm_set1_epi8(b);
    const __m128i wantC = _mm_set1_epi8(c);
    for (; from + 16 <= end; from += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + from));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, wantA), _mm_cmpeq_epi8(chunk, wantB)),
                         _mm_cmpeq_epi8(chunk, wantC));
        const int hits = _mm_movemask_epi8(hit);
        if (hits != 0) return from + __builtin_ctz(unsigned(hits));
    }
#endif
    for (; from < end; ++from)
        if (data[from] == a || data[from] == b || data[from] == c) return from;
    return end;
}

qsizetype findAny(const char16_t *data, qsizetype from, qsizetype end, char16_t a, char16_t b,
                  char16_t c) {
    for (; from < end; ++from)
        if (data[from] == a || data[from] == b || data[from] == c) return from;
    return end;
}

// Position of c in [from, end), or -1.
template <typename Unit>
[[gnu::always_inline]] inline qsizetype findUnit(const Unit *data, qsizetype from, qsizetype end,
                                                 Unit c) {
    if (from >= end) return -1;
    const qsizetype at = findAny(data, from, end, c, c, c);
    return at < end ? at : -1;
}

template <typename Unit> bool sameLetter(Unit c, char want, bool anyCase) {
    if (c == Unit(want)) return true;
    return anyCase && want >= 'a' && want <= 'z' && c == Unit(want - ('a' - 'A'));
}

// Position of needle in [from, end), or -1; with anyCase its letters match
// either case.
template <typename Unit>
qsizetype findTag(const Unit *data, qsizetype from, qsizetype end, QLatin1String needle,
                  bool anyCase) {
    const qsizetype n = needle.size();
    if (from < 0 || n == 0) return -1;
#if defined(__SSE2__)
    // Long stretches of a page (the whole table, looking for its end) are
    // passed 16 positions at a time: a position stays a candidate only when
    // its first four units match (a letter's case folded by setting 0x20,
    // which maps no other byte onto a lower-case letter).
    if constexpr (std::is_same_v<Unit, char>) {
        if (n >= 4) {
            __m128i want[4];
            __m128i fold[4];
            for (int k = 0; k < 4; ++k) {
                const char c = needle.data()[k];
                const bool letter = anyCase && c >= 'a' && c <= 'z';
                want[k] = _mm_set1_epi8(c);
                fold[k] = _mm_set1_epi8(letter ? 0x20 : 0);
            }
            for (; from + n <= end && from + 3 + 16 <= end; from += 16) {
                __m128i hit = _mm_set1_epi8(char(0xFF));
                for (int k = 0; k < 4; ++k) {
                    const __m128i chunk =
                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + from + k));
                    hit = _mm_and_si128(hit, _mm_cmpeq_epi8(_mm_or_si128(chunk, fold[k]), want[k]));
                }
                for (unsigned hits = unsigned(_mm_movemask_epi8(hit)); hits != 0;
                     hits &= hits - 1) {
                    const qsizetype at = from + __builtin_ctz(hits);
                    if (at + n > end) return -1;
                    qsizetype k = 4;
                    while (k < n && sameLetter(data[at + k], needle.data()[k], anyCase))
                        ++k;
                    if (k == n) return at;
                }
            }
        }
    }
#endif
    const Unit first = Unit(needle.at(0).unicode());
    while (from + n <= end) {
        const qsizetype at = findUnit(data, from, end - n + 1, first);
        if (at < 0) return -1;
        qsizetype k = 1;
        while (k < n && sameLetter(data[at + k], needle.data()[k], anyCase))
            ++k;
        if (k == n) return at;
        from = at + 1;
    }
    return -1;
}

// Successive positions of "<", ">" and "&" from a position on: the units
// are compared 16 at a time and the hits of each group handed out one by one,
// so a cell costs one look at each of its units whatever it holds.
template <typename Unit> class SpecialUnits {
public:
    SpecialUnits(const Unit *data, qsizetype from, qsizetype end)
        : data_(data), end_(end), base_(from) {
        load();
    }

    // The next position, or end when none is left.
    qsizetype next() {
        while (hits_ == 0) {
            base_ += 16;
            if (base_ >= end_) return end_;
            load();
        }
        const qsizetype at = base_ + __builtin_ctz(hits_);
        hits_ &= hits_ - 1;
        return at;
    }

private:
    static bool special(Unit u) { return u == Unit('<') || u == Unit('>') || u == Unit('&'); }

    void load() {
        hits_ = 0;
#if defined(__SSE2__)
        if constexpr (std::is_same_v<Unit, char>) {
            if (base_ + 16 <= end_) {
                const __m128i chunk =
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(data_ + base_));
                const __m128i hit =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('<')),
                                              _mm_cmpeq_epi8(chunk, _mm_set1_epi8('>'))),
                                 _mm_cmpeq_epi8(chunk, _mm_set1_epi8('&')));
                hits_ = unsigned(_mm_movemask_epi8(hit));
                return;
            }
        }
#endif
        const qsizetype stop = std::min(end_, base_ + 16);
        for (qsizetype i = base_; i < stop; ++i)
            if (special(data_[i])) hits_ |= 1u << unsigned(i - base_);
    }

    const Unit *data_;
    qsizetype end_;
    qsizetype base_;
    unsigned hits_ = 0;
};

// True when "</td" (any case) starts at i, a "<" before end.
template <typename Unit>
[[gnu::always_inline]] inline bool cellCloseAt(const Unit *data, qsizetype i, qsizetype end) {
    return i + 4 <= end && data[i + 1] == Unit('/') && sameLetter(data[i + 2], 't', true) &&
           sameLetter(data[i + 3], 'd', true);
}

// Where a cell's text lies, as one pass over it finds.
struct CellBounds {
    qsizetype close = -1;  // the "</td" (any case) that closes the cell, or -1
    qsizetype textAt = -1; // plain cells ("<td ...>text</td", no other "<" or
                           // ">"): where the text starts; otherwise -1
    bool hasAmpersand = false;
};

// The cell whose "<td" is the position scan handed out last.
template <typename Unit>
CellBounds findCellClose(const Unit *data, SpecialUnits<Unit> &scan, qsizetype end) {
    CellBounds cell;
    int angles = 0; // a ">" counts 1, a "<" 2: plain means exactly one ">"
    for (qsizetype i; (i = scan.next()) < end;) {
        const Unit u = data[i];
        if (u == Unit('&')) {
            cell.hasAmpersand = true;
        } else if (u == Unit('>')) {
            if (++angles == 1) cell.textAt = i + 1;
        } else if (cellCloseAt(data, i, end)) {
            if (angles != 1) cell.textAt = -1;
            cell.close = i;
            return cell;
        } else {
            angles += 2;
        }
    }
    cell.textAt = -1;
    return cell;
}

// The first "<" at or after from followed by the two letters a and b (exact
// case), or end.
template <typename Unit>
[[gnu::always_inline]] inline qsizetype findOpeningTag(const Unit *data, qsizetype from,
                                                       qsizetype end, char a, char b) {
    for (;; ++from) {
        from = findAny(data, from, end, Unit('<'), Unit('<'), Unit('<'));
        if (from >= end) return end;
        if (from + 3 <= end && data[from + 1] == Unit(a) && data[from + 2] == Unit(b)) return from;
    }
}

// Widens ASCII bytes to characters; false (out then partly written) at the
// first byte that is not ASCII. Bytes up to readableEnd may be read, and out
// has room for 16 more characters than size.
bool widenAscii(const char *bytes, qsizetype size, const char *readableEnd, char16_t *out) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto widen16 = [&](qsizetype at, unsigned care) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
        if ((unsigned(_mm_movemask_epi8(chunk)) & care) != 0) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at + 8), _mm_unpackhi_epi8(chunk, zero));
        return true;
    };
    for (; i + 16 <= size; i += 16)
        if (!widen16(i, 0xFFFFu)) return false;
    if (i == size) return true;
    if (readableEnd - (bytes + i) >= 16) return widen16(i, (1u << unsigned(size - i)) - 1);
#else
    Q_UNUSED(readableEnd);
#endif
    for (; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80) return false;
        out[i] = b;
    }
    return true;
}

// True when "<br>" (any case) starts at i, before end.
template <typename Unit> bool lineBreakTagAt(const Unit *data, qsizetype i, qsizetype end) {
    return i + 4 <= end && data[i] == Unit('<') && sameLetter(data[i + 1], 'b', true) &&
           sameLetter(data[i + 2], 'r', true) && data[i + 3] == Unit('>');
}

// Length of "&lt;" or "&gt;" (any case) at i, or 0; its character in c.
template <typename Unit> qsizetype entityAt(const Unit *data, qsizetype i, qsizetype end, Unit &c) {
    if (i + 4 > end || data[i] != Unit('&') || !sameLetter(data[i + 2], 't', true) ||
        data[i + 3] != Unit(';'))
        return 0;
    if (sameLetter(data[i + 1], 'l', true))
        c = Unit('<');
    else if (sameLetter(data[i + 1], 'g', true))
        c = Unit('>');
    else
        return 0;
    return 4;
}

// "&lt;" and "&gt;" (any case) of text from position from on become "<" and
// ">", left to right.
template <typename Unit> void decodeEntities(std::basic_string<Unit> &text, qsizetype from) {
    Unit *data = text.data();
    const qsizetype size = qsizetype(text.size());
    qsizetype w = from;
    for (qsizetype r = from; r < size;) {
        Unit c{};
        const qsizetype n = entityAt(data, r, size, c);
        data[w++] = n > 0 ? c : data[r];
        r += n > 0 ? n : 1;
    }
    text.resize(size_t(w));
}

// A cell's text as a piece of the answer or of a scratch buffer.
template <typename Unit> struct Piece {
    const Unit *data;
    qsizetype size;
    bool inScratch = false; // in the scratch buffer rather than the answer
};

// The text of the cell whose "<td" starts at open and whose "</td" starts at
// close: the characters outside tags, walking from after the "<" of "<td"
// through the "<" of "</td" with a tag depth that starts at 1; only blanks
// trimmed at both ends; "&lt;" and "&gt;" decoded. With lineBreakTags every
// "<br>" (any case) is a line break wherever it stands, as if the page had
// been decoded before the walk. bounds are what findCellClose found.
template <typename Unit>
Piece<Unit> cellText(const Unit *all, qsizetype open, const CellBounds &bounds, bool lineBreakTags,
                     std::basic_string<Unit> &scratch) {
    const qsizetype close = bounds.close;
    const qsizetype textAt = bounds.textAt;
    Piece<Unit> cell{nullptr, 0};
    bool walked = false;
    // Most cells are "<td ...>text</td>": their text is one slice.
    if (textAt >= 0) {
        cell = {all + textAt, close - textAt};
    } else {
        scratch.clear();
        int depth = 1;
        qsizetype run = -1;
        for (qsizetype i = open + 1; i <= close; ++i) {
            const Unit c = all[i];
            if (c != Unit('<') && c != Unit('>')) {
                if (depth == 0 && run < 0) run = i;
                continue;
            }
            if (run >= 0) {
                scratch.append(all + run, size_t(i - run));
                run = -1;
            }
            if (lineBreakTags && lineBreakTagAt(all, i, close)) {
                if (depth == 0) {
                    scratch.push_back(Unit('\r'));
                    scratch.push_back(Unit('\n'));
                }
                i += 3;
                continue;
            }
            depth += c == Unit('<') ? 1 : -1;
        }
        cell = {scratch.data(), qsizetype(scratch.size()), true};
        walked = true;
    }
    while (cell.size > 0 && cell.data[0] == Unit(' ')) {
        ++cell.data;
        --cell.size;
    }
    while (cell.size > 0 && cell.data[cell.size - 1] == Unit(' '))
        --cell.size;

    const qsizetype amp =
        bounds.hasAmpersand ? findUnit(cell.data, 0, cell.size, Unit('&')) : qsizetype(-1);
    if (amp < 0) return cell;
    // Entities only shorten the text: it is rewritten in place once it lies
    // in the scratch buffer.
    if (walked) {
        scratch.erase(0, size_t(cell.data - scratch.data()));
        scratch.resize(size_t(cell.size));
    } else {
        scratch.assign(cell.data, size_t(cell.size));
    }
    decodeEntities(scratch, amp);
    return {scratch.data(), qsizetype(scratch.size()), true};
}

QString toText(Piece<char16_t> cell) {
    return QString(reinterpret_cast<const QChar *>(cell.data), cell.size);
}

// Replaces every occurrence of what (any letter case) in one pass.
QString replaceAnyCase(const QString &text, QLatin1String what, QStringView with) {
    const char16_t *data = units(text);
    const qsizetype size = text.size();
    qsizetype hit = findTag(data, 0, size, what, true);
    if (hit < 0) return text;
    QString out;
    out.reserve(size);
    qsizetype from = 0;
    while (hit >= 0) {
        out.append(QStringView(text).mid(from, hit - from));
        out.append(with);
        from = hit + what.size();
        hit = findTag(data, from, size, what, true);
    }
    out.append(QStringView(text).mid(from));
    return out;
}

// Start and end of the answer table: from the first "start_pos" (exact case)
// through the end of the next "</table>" (any case).
bool answerTable(const QString &text, qsizetype &start, qsizetype &end) {
    start = text.indexOf(kMarker);
    if (start < 0) return false;
    const qsizetype close = findTag(units(text), start, text.size(), kTableEnd, true);
    if (close < 0) return false;
    end = close + kTableEnd.size();
    return true;
}

// The same on a page's GBK bytes. The marker's first letter could be the
// trail byte of a character before it: such a match is passed over.
bool answerTable(const QByteArray &page, qsizetype &start, qsizetype &end) {
    const char *data = page.constData();
    const qsizetype size = page.size();
    start = -1;
    for (qsizetype from = 0;; from = start + 1) {
        start = findTag(data, from, size, kMarker, false);
        if (start < 0) return false;
        if (Gbk::startsCharacter(page, start)) break;
    }
    const qsizetype close = findTag(data, start, size, kTableEnd, true);
    if (close < 0) return false;
    end = close + kTableEnd.size();
    return true;
}

namespace AnswerCells {
// The cell whose "<td" starts at open, in a page's bytes of which those
// before end belong to the answer and those before readableEnd may be read:
// its text into cell, decoded from GBK with "<br>" as a line break, and the
// position of its "</td"; -1 when the cell has no "</td" before end. The one
// cutting of a cell, whether it is cut while the page arrives or when it is
// read.
qsizetype cut(const char *data, qsizetype open, qsizetype end, const char *readableEnd,
              std::string &scratch, CellTextBlock &texts, QString &cell) {
    // Most cells are "<td ...>text</td" with no other "<", ">" or "&": the
    // text is found by two searches and taken as it lies. Any other cell
    // takes the full walk.
    const qsizetype textAt = open + 3 < end && data[open + 3] == '>'
                                 ? open + 4
                                 : findAny(data, open + 3, end, '<', '>', '&') + 1;
    if (textAt <= end && data[textAt - 1] == '>') {
        const qsizetype close = findAny(data, textAt, end, '<', '>', '&');
        if (close < end && data[close] == '<' && cellCloseAt(data, close, end)) {
            qsizetype from = textAt;
            qsizetype to = close;
            while (from < to && data[from] == ' ')
                ++from;
            while (to > from && data[to - 1] == ' ')
                --to;
            cell = texts.text(data + from, to - from, readableEnd);
            return close;
        }
    }
    SpecialUnits<char> scan(data, open + 1, end);
    const CellBounds bounds = findCellClose(data, scan, end);
    if (bounds.close < 0) return -1;
    const Piece<char> text = cellText(data, open, bounds, true, scratch);
    cell = texts.text(text.data, text.size,
                      text.inScratch ? scratch.data() + scratch.size() : readableEnd);
    return bounds.close;
}
} // namespace AnswerCells
} // namespace

namespace AnswerText {
QString ParseResponse(const QString &text) {
    qsizetype start = 0;
    qsizetype end = 0;
    return answerTable(text, start, end) ? text.mid(start, end - start) : QString();
}

QString decodeLineBreaks(const QString &page) {
    return replaceAnyCase(page, QLatin1String("<br>"), u"\r\n");
}

QString decodeCellEntities(const QString &cell) {
    const qsizetype amp = cell.indexOf(QLatin1Char('&'));
    if (amp < 0) return cell;
    std::u16string text(units(cell), size_t(cell.size()));
    decodeEntities(text, amp);
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

QString ParseResponse2(const QString &text, const QString &marker, int n) {
    const qsizetype start = text.indexOf(marker);
    if (marker.isEmpty() || start < 0) return QString();
    const char16_t *data = units(text);
    const qsizetype size = text.size();
    qsizetype pos = start;
    for (int i = 0; i < n; ++i) {
        const qsizetype table = findTag(data, pos, size, QLatin1String("<table"), true);
        // Past the tag's first 8 characters; with no further table the search
        // starts over near the beginning of the page.
        pos = table >= 0 ? table + 8 : 7;
        if (pos > size) pos = size;
    }
    const qsizetype end = findTag(data, pos, size, kTableEnd, true);
    if (end < 0) return QString();
    return text.mid(pos, end + kTableEnd.size() - pos);
}
} // namespace AnswerText

QString ParsedArray::at(int col, int row) const {
    if (row < 0 || row >= rows_.size() || col < 0 || col > cols_) return QString();
    return rows_.at(row).at(col);
}

QStringList ParsedArray::blankRow() const {
    QStringList row;
    row.reserve(cols_ + 1);
    for (int i = 0; i <= cols_; ++i)
        row.append(QString());
    return row;
}

void ParsedArray::appendRow(const QStringList &cells) {
    QStringList row = blankRow();
    for (int i = 0; i < cols_ && i < cells.size(); ++i)
        row[i + 1] = cells.at(i);
    rows_.append(row);
}

void AnswerCursor::reset(const QString &text) {
    ready_.reset();
    text_ = text;
    bytes_.clear();
    raw_ = false;
    pos_ = 0;
    end_ = text_.size();
    rowAt_ = -1;
    failed_ = false;
}

bool AnswerCursor::resetToAnswerTable(const QString &page) {
    qsizetype start = 0;
    qsizetype end = 0;
    if (!answerTable(page, start, end)) {
        reset(QString());
        return false;
    }
    reset(page);
    pos_ = start;
    end_ = end;
    return true;
}

bool AnswerCursor::resetToRawAnswerTable(const QByteArray &page) {
    qsizetype start = 0;
    qsizetype end = 0;
    if (!answerTable(page, start, end)) {
        reset(QString());
        return false;
    }
    reset(QString());
    bytes_ = page;
    raw_ = true;
    pos_ = start;
    end_ = end;
    return true;
}

QString AnswerCursor::remainder() const {
    if (!raw_) return text_.mid(pos_, end_ - pos_);
    return AnswerText::decodeLineBreaks(
        Gbk::decode(QByteArrayView(bytes_.constData() + pos_, end_ - pos_)));
}

template <typename Unit> bool AnswerCursor::nextRowIn(const Unit *data) {
    qsizetype from = pos_;
    if (rowAt_ >= 0 && rowAt_ == pos_) from = pos_ + 1;
    const qsizetype row = findOpeningTag(data, from, end_, 't', 'r');
    if (row >= end_) {
        pos_ = end_;
        rowAt_ = -1;
        return false;
    }
    pos_ = row;
    rowAt_ = row;
    return true;
}

bool AnswerCursor::nextRow() {
    if (raw_) return nextRowIn(bytes_.constData());
    return nextRowIn(units(text_));
}

bool AnswerCursor::nextTextCell(qsizetype open, QString &cell) {
    const char16_t *data = units(text_);
    SpecialUnits<char16_t> scan(data, open + 1, end_);
    const CellBounds bounds = findCellClose(data, scan, end_);
    if (bounds.close < 0) return false;
    cell = toText(cellText(data, open, bounds, false, textScratch_));
    pos_ = bounds.close;
    rowAt_ = -1;
    return true;
}

bool AnswerCursor::nextRawCell(QString &cell) {
    const char *data = bytes_.constData();
    // A cell's "<td" mostly follows the last one's "</td>" at once, and its
    // text the "<td>": those are looked at before any search.
    qsizetype open = 0;
    if (pos_ + 8 <= end_ && std::memcmp(data + pos_, "</td><td", 8) == 0)
        open = pos_ + 5;
    else if (pos_ + 7 <= end_ && std::memcmp(data + pos_, "<tr><td", 7) == 0)
        open = pos_ + 4;
    else
        open = findOpeningTag(data, pos_, end_, 't', 'd');
    if (open >= end_) return false;
    const qsizetype close =
        AnswerCells::cut(data, open, end_, data + bytes_.size(), rawScratch_, cellTexts_, cell);
    if (close < 0) return false;
    pos_ = close;
    rowAt_ = -1;
    return true;
}

bool AnswerCursor::takeReadyCell(QString &cell) {
    qsizetype close = 0;
    if (!ready_.take(pos_, cell, close)) return false;
    pos_ = close;
    rowAt_ = -1;
    return true;
}

namespace {
// Small blocks: a text made from a cell (a copy its holder changes, a key
// built by appending to it) is allocated with room for everything in front of
// the cell in its block as well, so the block size bounds what such a text
// wastes; one allocation still serves dozens of cells.
constexpr qsizetype kBlockUnits = 1024 - 32;
// Cells longer than this get a text of their own, so a block is never mostly
// one cell and a kept cell never holds a block much larger than it.
constexpr qsizetype kLongestInBlock = 256;
// Blocks given up by their holders, on the thread that used them; the oldest
// are let go beyond this many.
constexpr size_t kSpareBlocks = 16;
thread_local std::vector<QString> tSpareBlocks;

// A block no cell uses any more, or a new one.
QString takeBlock() {
    for (auto it = tSpareBlocks.begin(); it != tSpareBlocks.end(); ++it) {
        // Whatever another thread did with a cell it let go of happens
        // before the block is written again.
        if (it->data_ptr().d_ptr()->ref_.loadAcquire() != 1) continue;
        QString block = std::move(*it);
        tSpareBlocks.erase(it);
        return block;
    }
    return QString(kBlockUnits, Qt::Uninitialized);
}
} // namespace

CellTextBlock &CellTextBlock::operator=(const CellTextBlock &other) {
    if (this != &other) release();
    return *this;
}

void CellTextBlock::release() {
    if (block_.isNull()) return;
    if (prepaid_ > 0) block_.data_ptr().d_ptr()->ref_.fetchAndSubOrdered(prepaid_);
    prepaid_ = 0;
    if (tSpareBlocks.size() >= kSpareBlocks) tSpareBlocks.erase(tSpareBlocks.begin());
    tSpareBlocks.push_back(std::move(block_));
    block_ = QString();
    used_ = 0;
}

QString CellTextBlock::text(const char *bytes, qsizetype size, const char *readableEnd) {
    // References are taken many at a time: an atomic operation costs here
    // about what allocating a cell's own text would.
    constexpr int kPrepaid = 1024;
    if (size == 0) return QString(reinterpret_cast<const QChar *>(u""), 0);
    const QByteArrayView view(bytes, size);
    if (size > kLongestInBlock) return Gbk::decode(view);
    // Room for the text, its terminating zero and a last 16 characters
    // written whole.
    if (block_.isNull() || used_ + size + 17 > block_.size()) {
        release();
        block_ = takeBlock();
    }
    QString::DataPointer &block = block_.data_ptr();
    char16_t *out = block.data() + used_;
    const qsizetype written =
        widenAscii(bytes, size, readableEnd, out) ? size : Gbk::decodeInto(view, out);
    if (written < 0) return Gbk::decode(view);
    out[written] = u'\0';
    used_ += written + 1;
    if (prepaid_ == 0) {
        block.d_ptr()->ref_.fetchAndAddRelaxed(kPrepaid);
        prepaid_ = kPrepaid;
    }
    --prepaid_;
    return QString(QString::DataPointer(block.d_ptr(), out, written));
}

QString AnswerCursor::nextCell(bool *ok) {
    QString cell;
    bool found = false;
    if (raw_) {
        found = takeReadyCell(cell) || nextRawCell(cell);
    } else {
        const qsizetype open = findOpeningTag(units(text_), pos_, end_, 't', 'd');
        found = open < end_ && nextTextCell(open, cell);
    }
    if (!found) failed_ = true;
    if (ok) *ok = found;
    return cell;
}

ParsedArray AnswerCursor::readArray(int cols) {
    ParsedArray array(cols);
    while (nextRow()) {
        QStringList cells;
        for (int c = 0; c < cols; ++c) {
            bool ok = false;
            cells.append(nextCell(&ok));
            if (!ok) return array;
        }
        array.appendRow(cells);
    }
    return array;
}

bool AnswerCursor::resetToCutAnswer(const QByteArray &page, AnswerCutter &cutter) {
    qsizetype start = 0;
    qsizetype end = 0;
    if (!cutter.table(page, start, end)) {
        cutter.abandon();
        return resetToRawAnswerTable(page);
    }
    reset(QString());
    bytes_ = page;
    raw_ = true;
    pos_ = start;
    end_ = end;
    ready_.adopt(cutter.takeWork());
    return true;
}

namespace {
// A few threads that cut stretches of arriving answers. They wait for work
// while none is there, and finish all work handed to them before they end.
class CutterPool {
public:
    static CutterPool &instance() {
        static CutterPool pool;
        return pool;
    }

    void run(std::function<void()> work) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(work));
        }
        wake_.notify_one();
    }

    // Runs one piece of work waiting to be run, if any.
    bool runOne() {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) return false;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
        return true;
    }

    ~CutterPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread &thread : threads_)
            thread.join();
    }

private:
    CutterPool() {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned count = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u);
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] { serve(); });
    }

    void serve() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

// Stretches are handed out once this many bytes have arrived past the last
// one, so a piece of work is worth waking a thread for.
constexpr qsizetype kStretchBytes = 24 * 1024;
// Cells are cut ahead only in a page's first bytes: a page of tiny cells
// costs several times its size in cells, and the transfer bounds only the
// page. The read cuts any cells beyond.
constexpr qsizetype kCutAheadBytes = 32 * 1024 * 1024;
// A stretch ends at a row's "<tr" looked for this far before its planned end.
constexpr qsizetype kRowSearch = 2048;

// A stretch of the chain of cells: the cells whose "<td" lies before stop,
// the search for the first one starting at from, cut from the bytes before
// limit.
struct CutStretch {
    const char *data = nullptr;
    const char *readableEnd = nullptr;
    qsizetype from = 0;
    qsizetype stop = 0;
    qsizetype limit = 0;
    std::vector<ReadyCell> cells;
    std::atomic<bool> done{false};

    void cut() {
        std::string scratch;
        CellTextBlock texts;
        cells.reserve(size_t(std::max<qsizetype>(stop - from, 0) / 16));
        qsizetype pos = from;
        for (;;) {
            const qsizetype open = findOpeningTag(data, pos, limit, 't', 'd');
            if (open >= stop) break;
            QString text;
            const qsizetype close =
                AnswerCells::cut(data, open, limit, readableEnd, scratch, texts, text);
            if (close < 0) break;
            cells.push_back({std::move(text), quint32(open), quint32(close)});
            pos = close;
        }
    }
};
} // namespace

// The stretches of one answer, shared by its cutter, the helper threads
// cutting them and the cursor that reads them.
struct CutWork {
    QByteArray page; // the bytes being cut, once the whole page is in
    std::mutex mutex;
    std::condition_variable stretchDone;
    int running = 0;
    std::vector<std::unique_ptr<CutStretch>> stretches;

    void start(CutStretch *stretch, const std::shared_ptr<CutWork> &self) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++running;
        }
        CutterPool::instance().run([self, stretch] {
            stretch->cut();
            std::lock_guard<std::mutex> lock(self->mutex);
            stretch->done.store(true, std::memory_order_release);
            --self->running;
            self->stretchDone.notify_all();
        });
    }

    // Waits until every stretch is cut, meanwhile cutting what no helper has
    // taken up yet.
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        while (running > 0) {
            lock.unlock();
            const bool ran = CutterPool::instance().runOne();
            lock.lock();
            if (!ran) stretchDone.wait(lock, [this] { return running == 0; });
        }
    }
};

CutCells &CutCells::operator=(const CutCells &other) {
    if (this != &other) reset();
    return *this;
}

void CutCells::adopt(std::shared_ptr<CutWork> work) {
    reset();
    work_ = std::move(work);
}

void CutCells::reset() {
    if (work_) work_->wait();
    work_.reset();
    stretch_ = 0;
    at_ = 0;
}

bool CutCells::take(qsizetype pos, QString &text, qsizetype &close) {
    if (!work_) return false;
    const std::vector<std::unique_ptr<CutStretch>> &stretches = work_->stretches;
    // Cells that lie before the position can no longer be read; the cells
    // of a stretch all passed are let go at once.
    while (stretch_ < stretches.size()) {
        CutStretch &stretch = *stretches[stretch_];
        if (!stretch.done.load(std::memory_order_acquire)) {
            if (stretch.stop <= pos) {
                ++stretch_;
                at_ = 0;
                continue;
            }
            // Not cut yet: the read cuts the cell itself meanwhile.
            return false;
        }
        std::vector<ReadyCell> &cells = stretch.cells;
        while (at_ < cells.size() && qsizetype(cells[at_].open) < pos)
            ++at_;
        if (at_ < cells.size()) break;
        std::vector<ReadyCell>().swap(cells);
        ++stretch_;
        at_ = 0;
    }
    if (stretch_ >= stretches.size()) return false;
    CutStretch &stretch = *stretches[stretch_];
    // The cell's own search would find this "<td" only if it starts between
    // where the cut's search started and that "<td".
    const qsizetype searchFrom = at_ == 0 ? stretch.from : qsizetype(stretch.cells[at_ - 1].close);
    if (searchFrom > pos) return false;
    ReadyCell &cell = stretch.cells[at_++];
    text = std::move(cell.text);
    close = cell.close;
    return true;
}

AnswerCutter::AnswerCutter() : work_(std::make_shared<CutWork>()) {}

AnswerCutter::~AnswerCutter() {
    if (work_) work_->wait();
}

void AnswerCutter::arrived(const QByteArray &soFar) {
    data_ = soFar.constData();
    size_ = soFar.size();
    // Cells keep their places in 32 bits; the read of a larger page (more
    // than the transfer takes) cuts it itself.
    if (size_ > qsizetype(std::numeric_limits<quint32>::max())) failed_ = true;
    if (!failed_) look(false);
}

void AnswerCutter::moving() {
    work_->wait();
    data_ = nullptr;
}

void AnswerCutter::ended(bool ok, const QByteArray &whole) {
    // Without the bytes' last place (they moved and none came since) the
    // read cuts them itself.
    if (!ok || !data_ || whole.constData() != data_ || whole.size() != size_) failed_ = true;
    if (!failed_) {
        // The stretches cut on after this hold the bytes themselves.
        work_->page = whole;
        look(true);
    }
    if (failed_ || tableEnd_ < 0) abandon();
}

void AnswerCutter::abandon() {
    failed_ = true;
    work_->wait();
    work_->stretches.clear();
    work_->page = QByteArray();
}

void AnswerCutter::finishCutting() {
    work_->wait();
}

bool AnswerCutter::table(const QByteArray &page, qsizetype &start, qsizetype &end) const {
    if (failed_ || start_ < 0 || tableEnd_ < 0 || page.constData() != data_ || page.size() != size_)
        return false;
    start = start_;
    end = tableEnd_ + kTableEnd.size();
    return true;
}

std::shared_ptr<CutWork> AnswerCutter::takeWork() {
    if (failed_) abandon();
    return std::exchange(work_, std::make_shared<CutWork>());
}

// Finds the answer table's bounds in what has arrived and hands out the
// stretches that lie before its end; last: the whole page is in.
void AnswerCutter::look(bool last) {
    const char *data = data_;
    if (start_ < 0) {
        // The same search as on a whole page: the marker's first letter
        // could be the trail byte of a character before it.
        for (;;) {
            const qsizetype at = findTag(data, markerFrom_, size_, kMarker, false);
            if (at < 0) {
                markerFrom_ = std::max({markerFrom_, size_ - (kMarker.size() - 1), qsizetype(0)});
                return;
            }
            markerFrom_ = at + 1;
            if (Gbk::startsCharacter(QByteArrayView(data, size_), at)) {
                start_ = at;
                tableEndFrom_ = at;
                dispatched_ = at;
                break;
            }
        }
    }
    if (tableEnd_ < 0) {
        tableEnd_ = findTag(data, tableEndFrom_, size_, kTableEnd, true);
        if (tableEnd_ < 0) tableEndFrom_ = std::max(tableEndFrom_, size_ - (kTableEnd.size() - 1));
    }
    // A page in whose end no table's end came has nothing to read.
    if (last && tableEnd_ < 0) return;
    if (tableEnd_ >= 0 && tableEnd_ <= kCutAheadBytes) {
        // Everything up to the table's end is known.
        if ((last && dispatched_ < tableEnd_) || tableEnd_ - dispatched_ >= kStretchBytes)
            dispatch(tableEnd_, tableEnd_, last);
        return;
    }
    // A "</table>" may yet begin in the last bytes; a stretch's cells end
    // before them, and a "<td" before its stop is whole before that.
    const qsizetype limit =
        std::min(tableEnd_ >= 0 ? tableEnd_ : size_ - (kTableEnd.size() - 1), kCutAheadBytes);
    if (limit - 2 - dispatched_ >= (last ? 1 : kStretchBytes)) dispatch(limit - 2, limit, last);
}

// Hands out [dispatched_, stop) in stretches, each ending at a row's "<tr"
// where one lies near its planned end, so the read's row search lands on
// the next stretch's start.
void AnswerCutter::dispatch(qsizetype stop, qsizetype limit, bool last) {
    const qsizetype span = stop - dispatched_;
    const qsizetype pieces = std::max<qsizetype>(span / kStretchBytes, 1);
    const qsizetype base = dispatched_;
    CutStretch *here = nullptr;
    for (qsizetype i = 1; i <= pieces; ++i) {
        qsizetype end = i == pieces ? stop : base + span * i / pieces;
        if (i < pieces || stop != tableEnd_) {
            const qsizetype row =
                findOpeningTag(data_, std::max(dispatched_ + 1, end - kRowSearch), end, 't', 'r');
            if (row < end) end = row;
        }
        if (end <= dispatched_) continue;
        auto stretch = std::make_unique<CutStretch>();
        stretch->data = data_;
        stretch->readableEnd = data_ + size_;
        stretch->from = dispatched_;
        stretch->stop = end;
        stretch->limit = limit;
        dispatched_ = end;
        CutStretch *work = stretch.get();
        work_->stretches.push_back(std::move(stretch));
        if (last && !here)
            here = work;
        else
            work_->start(work, work_);
    }
    // The whole page is in: the first of the stretches handed out now is cut
    // here, on the transfer's thread, while the helpers take the others. A
    // page of one stretch (most answers) wakes no helper, and the read, which
    // takes the stretches in order, does not race a helper for this one.
    if (here) {
        here->cut();
        here->done.store(true, std::memory_order_release);
    }
}
