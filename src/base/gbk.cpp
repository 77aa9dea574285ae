#include "base/gbk.h"

#include <QTextCodec>
#include <QTextDecoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {
QTextCodec *codec() {
    static QTextCodec *c = QTextCodec::codecForName("GBK");
    return c;
}

bool isLead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}
bool isAscii(const char *data, qsizetype size) {
    // Eight bytes at a time: no byte may have its high bit set.
    quint64 any = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        any |= word;
    }
    for (; i < size; ++i)
        any |= static_cast<unsigned char>(data[i]);
    return (any & 0x8080808080808080ull) == 0;
}

bool isTrail(unsigned char b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// The codec's answer for every byte pair and single byte, read once, so that
// decoding many small pieces costs no codec call each (the codec opens a
// converter per call). A zero entry means "ask the codec".
class DecodeTable {
public:
    DecodeTable() {
        QByteArray probe;
        probe.reserve((1 + 126 * 190) * 3);
        for (int b = 0x80; b <= 0xFF; ++b)
            if (!isLead(static_cast<unsigned char>(b))) probe.append(char(b)).append('\n');
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail)
                if (trail != 0x7F) probe.append(char(lead)).append(char(trail)).append('\n');
        // Every line break stands alone in the answer, so each probe's
        // characters are the text between two of them.
        const QString text = codec()->toUnicode(probe);
        const QList<QStringView> answers = QStringView(text).split(u'\n');
        qsizetype k = 0;
        const auto take = [&]() -> char16_t {
            if (k >= answers.size()) return 0;
            const QStringView a = answers.at(k++);
            return a.size() == 1 && a.at(0) != QChar::ReplacementCharacter && !a.at(0).isSurrogate()
                       ? a.at(0).unicode()
                       : 0;
        };
        for (int b = 0x80; b <= 0xFF; ++b)
            if (!isLead(static_cast<unsigned char>(b))) single_[b - 0x80] = take();
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail)
                if (trail != 0x7F) pair_[(lead - 0x81) * 191 + (trail - 0x40)] = take();
    }

    // Decodes bytes into out (room for size characters); false when a byte
    // sequence has no entry.
    bool decode(const unsigned char *bytes, qsizetype size, char16_t *out,
                qsizetype &written) const {
        qsizetype w = 0;
        for (qsizetype i = 0; i < size; ++i) {
            const unsigned char b = bytes[i];
            char16_t c = b;
            if (b >= 0x80) {
                if (isLead(b)) {
                    if (i + 1 >= size || !isTrail(bytes[i + 1])) return false;
                    c = pair_[(b - 0x81) * 191 + (bytes[i + 1] - 0x40)];
                    ++i;
                } else {
                    c = single_[b - 0x80];
                }
                if (c == 0) return false;
            }
            out[w++] = c;
        }
        written = w;
        return true;
    }

private:
    std::array<char16_t, 0x80> single_{};
    std::array<char16_t, 126 * 191> pair_{};
};

const DecodeTable &decodeTable() {
    static const auto table = std::make_unique<DecodeTable>();
    return *table;
}
} // namespace

namespace Gbk {
QByteArray encode(const QString &text) {
    {
        QTextCodec::ConverterState whole;
        QByteArray bytes = codec()->fromUnicode(text.constData(), int(text.size()), &whole);
        if (whole.invalidChars == 0) return bytes;
    }
    QByteArray out;
    out.reserve(text.size() * 2);
    // Encode per code point so a character without a GBK form becomes one '?'.
    for (qsizetype i = 0; i < text.size();) {
        qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QStringView piece = QStringView(text).mid(i, len);
        QTextCodec::ConverterState st;
        QByteArray bytes = codec()->fromUnicode(piece.data(), int(piece.size()), &st);
        if (st.invalidChars > 0 || bytes.isEmpty())
            out.append('?');
        else
            out.append(bytes);
        i += len;
    }
    return out;
}

QString decode(const QByteArray &bytes) {
    return decode(QByteArrayView(bytes));
}

QString decode(QByteArrayView bytes) {
    // Text that is ASCII throughout reads the same in GBK and in Latin-1,
    // which Qt widens without a table.
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    if (isAscii(data, size)) return QString::fromLatin1(data, size);
    QString text(size, Qt::Uninitialized);
    qsizetype written = 0;
    if (decodeTable().decode(reinterpret_cast<const unsigned char *>(data), size,
                             reinterpret_cast<char16_t *>(text.data()), written)) {
        text.truncate(written);
        return text;
    }
    text = codec()->toUnicode(data, int(size));
    // The codec drops a lead byte that ends the bytes; cut from a longer
    // text, that byte reads as an invalid sequence, as it does in place.
    const auto last = static_cast<unsigned char>(data[size - 1]);
    if (isLead(last) && startsCharacter(bytes, size - 1))
        text.append(QChar(QChar::ReplacementCharacter));
    return text;
}

qsizetype decodeInto(QByteArrayView bytes, char16_t *out) {
    qsizetype written = 0;
    if (!decodeTable().decode(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                              out, written))
        return -1;
    return written;
}

bool startsCharacter(QByteArrayView bytes, qsizetype at) {
    if (at <= 0 || at >= bytes.size()) return at == 0 || at == bytes.size();
    const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    // A byte below 0x40 is never a trail byte, so a character starts after it.
    qsizetype from = at - 1;
    while (from > 0 && byte(from) >= 0x40)
        --from;
    if (byte(from) < 0x40) ++from;
    qsizetype i = from;
    while (i < at) {
        const unsigned char lead = byte(i);
        const bool pair = isLead(lead) && i + 1 < bytes.size() && isTrail(byte(i + 1));
        i += pair ? 2 : 1;
    }
    return i == at;
}

QString unencodable(const QString &text) {
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return {};
    {
        QTextCodec::ConverterState whole;
        codec()->fromUnicode(text.constData(), int(text.size()), &whole);
        if (whole.invalidChars == 0) return {};
    }
    QString found;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QStringView piece = QStringView(text).mid(i, len);
        i += len;
        if (found.contains(piece)) continue;
        QTextCodec::ConverterState st;
        const QByteArray bytes = codec()->fromUnicode(piece.data(), int(piece.size()), &st);
        if (st.invalidChars > 0 || bytes.isEmpty()) found.append(piece);
    }
    return found;
}

QString truncateToBytes(const QString &text, int maxBytes) {
    // No GBK-family encoding takes more than four bytes for one UTF-16 unit: a
    // text that fits at that rate is whole, and the converter is not opened.
    if (text.size() <= maxBytes / 4) return text;
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        int bytes = int(encode(text.mid(i, len)).size());
        if (used + bytes > maxBytes) break;
        used += bytes;
        i += len;
    }
    return text.left(i);
}
} // namespace Gbk

namespace Gbk {
StreamDecoder::StreamDecoder() : decoder_(codec()->makeDecoder()) {}
StreamDecoder::~StreamDecoder() = default;
QString StreamDecoder::decode(const QByteArray &bytes) {
    return decoder_->toUnicode(bytes);
}
} // namespace Gbk
