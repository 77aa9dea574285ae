#include "gbk.h"

#include <QTextCodec>

namespace {
QTextCodec *codec() {
    static QTextCodec *c = QTextCodec::codecForName("GBK");
    return c;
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
    qsizetype i = 0;
    while (i < size && static_cast<unsigned char>(data[i]) < 0x80)
        ++i;
    if (i == size) return QString::fromLatin1(data, size);
    QString text = codec()->toUnicode(data, int(size));
    // The codec drops a lead byte that ends the bytes; cut from a longer
    // text, that byte reads as an invalid sequence, as it does in place.
    const auto last = static_cast<unsigned char>(data[size - 1]);
    if (last >= 0x81 && last <= 0xFE && startsCharacter(bytes, size - 1))
        text.append(QChar(QChar::ReplacementCharacter));
    return text;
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
        const bool pair = lead >= 0x81 && lead <= 0xFE && i + 1 < bytes.size() &&
                          byte(i + 1) >= 0x40 && byte(i + 1) <= 0xFE && byte(i + 1) != 0x7F;
        i += pair ? 2 : 1;
    }
    return i == at;
}

QString truncateToBytes(const QString &text, int maxBytes) {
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
