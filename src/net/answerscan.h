#pragma once
// The searches that cut a portal answer into its table, rows and cells. The
// same searches run over decoded text (char16_t) and over a page's GBK bytes
// (char). Every needle is ASCII; a match on the bytes is a match in the text
// because none of the needles can begin inside a multibyte character (the
// marker is checked for that where it is found). Used by the cursor and the
// cutter of this library only.
#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class CellTextBlock;

namespace AnswerScan {
inline const QLatin1String kMarker("start_pos");
inline const QLatin1String kTableEnd("</table>");

inline const char16_t *units(const QString &text) {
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

inline qsizetype findAny(const char16_t *data, qsizetype from, qsizetype end, char16_t a,
                         char16_t b, char16_t c) {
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
inline bool widenAscii(const char *bytes, qsizetype size, const char *readableEnd, char16_t *out) {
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

inline QString toText(Piece<char16_t> cell) {
    return QString(reinterpret_cast<const QChar *>(cell.data), cell.size);
}

// Replaces every occurrence of what (any letter case) in one pass.
QString replaceAnyCase(const QString &text, QLatin1String what, QStringView with);
// Start and end of the answer table: from the first "start_pos" (exact case)
// through the end of the next "</table>" (any case).
bool answerTable(const QString &text, qsizetype &start, qsizetype &end);
// The same on a page's GBK bytes. The marker's first letter could be the
// trail byte of a character before it: such a match is passed over.
bool answerTable(const QByteArray &page, qsizetype &start, qsizetype &end);

// The cell whose "<td" starts at open, in a page's bytes of which those
// before end belong to the answer and those before readableEnd may be read:
// its text into cell, decoded from GBK with "<br>" as a line break, and the
// position of its "</td"; -1 when the cell has no "</td" before end. The one
// cutting of a cell, whether it is cut while the page arrives or when it is
// read.
qsizetype cutCell(const char *data, qsizetype open, qsizetype end, const char *readableEnd,
                  std::string &scratch, CellTextBlock &texts, QString &cell);
} // namespace AnswerScan
