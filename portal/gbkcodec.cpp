#include "gbkcodec.h"

#include <QTextCodec>
#include <vector>

namespace {
QTextCodec *codec() {
    static QTextCodec *const c = QTextCodec::codecForName("GBK");
    return c;
}

// The GBK form of every character of the basic plane, looked up once:
// 0 for none, a value below 0x100 for one byte, else lead and trail byte.
const std::vector<quint16> &encodeTable() {
    static const std::vector<quint16> table = [] {
        std::vector<quint16> t(0x10000, 0);
        for (char16_t u = 1; u < 0x80; ++u)
            t[u] = u;
        for (quint32 u = 0x80; u < 0x10000; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF) continue; // halves of a pair
            const QChar c{char16_t(u)};
            QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
            const QByteArray b = codec()->fromUnicode(&c, 1, &state);
            if (state.invalidChars > 0 || b.isEmpty() || b.size() > 2) continue;
            t[u] =
                b.size() == 1 ? quint16(quint8(b[0])) : quint16((quint8(b[0]) << 8) | quint8(b[1]));
        }
        return t;
    }();
    return table;
}

// Character by character through the codec: characters without a GBK form
// (and pairs outside the basic plane) become '?'.
QByteArray encodeSlow(const QString &text) {
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    QByteArray bytes = codec()->fromUnicode(text.constData(), int(text.size()), &state);
    if (state.invalidChars == 0) return bytes;
    QByteArray out;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QTextCodec::ConverterState one(QTextCodec::ConvertInvalidToNull);
        const QByteArray piece = codec()->fromUnicode(text.constData() + i, int(len), &one);
        out.append(one.invalidChars > 0 || piece.isEmpty() ? QByteArray("?") : piece);
        i += len;
    }
    return out;
}

// Room for `more` bytes at the end of out, growing it geometrically.
void makeRoom(QByteArray &out, qsizetype more) {
    const qsizetype need = out.size() + more;
    if (out.capacity() < need) out.reserve(qMax(need, 2 * out.capacity()));
}
} // namespace

namespace PortalGbk {
QByteArray encode(const QString &text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    append(out, text);
    return out;
}

void append(QByteArray &out, QStringView text) {
    const std::vector<quint16> &table = encodeTable();
    const qsizetype start = out.size();
    makeRoom(out, 2 * text.size());
    out.resize(start + 2 * text.size());
    char *dst = out.data() + start;
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const quint16 g = c < 0x80 ? quint16(c) : table[c];
        if (g == 0 && c != 0) {
            // A character without a table entry: the rest goes the slow way.
            out.truncate(start + n);
            out.append(encodeSlow(text.mid(i).toString()));
            return;
        }
        if (g < 0x100) {
            dst[n++] = char(g);
        } else {
            dst[n++] = char(g >> 8);
            dst[n++] = char(g & 0xFF);
        }
    }
    out.truncate(start + n);
}

void appendUtf8(QByteArray &out, const char *utf8, qsizetype size) {
    const std::vector<quint16> &table = encodeTable();
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    const qsizetype start = out.size();
    makeRoom(out, 2 * size);
    out.resize(start + 2 * size);
    char *dst = out.data() + start;
    qsizetype n = 0;
    for (qsizetype i = 0; i < size;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            dst[n++] = char(b);
            ++i;
            continue;
        }
        // Two- and three-byte sequences are the basic plane; anything else
        // (four bytes, or not UTF-8 at all) goes the slow way.
        quint32 u = 0;
        qsizetype len = 0;
        if ((b & 0xE0) == 0xC0 && i + 1 < size) {
            u = ((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
            len = 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < size) {
            u = ((b & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
            len = 3;
        }
        const quint16 g = len > 0 && u < 0x10000 ? table[u] : 0;
        if (g == 0) {
            out.truncate(start + n);
            append(out, QString::fromUtf8(utf8 + i, size - i));
            return;
        }
        if (g < 0x100) {
            dst[n++] = char(g);
        } else {
            dst[n++] = char(g >> 8);
            dst[n++] = char(g & 0xFF);
        }
        i += len;
    }
    out.truncate(start + n);
}

std::optional<QString> decode(const QByteArray &bytes) {
    // ASCII needs no table look-up.
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return QString::fromLatin1(bytes);
    // GBK: ASCII, or a lead byte 0x81-0xFE and a trail byte 0x40-0xFE but 0x7F.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) continue;
        if (lead == 0x80 || lead == 0xFF || i + 1 >= bytes.size()) return std::nullopt;
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return std::nullopt;
    }
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    QString text = codec()->toUnicode(bytes.constData(), int(bytes.size()), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0 || text.contains(QChar(0xFFFD)))
        return std::nullopt;
    return text;
}
} // namespace PortalGbk
