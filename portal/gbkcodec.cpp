#include "gbkcodec.h"

#include <QTextCodec>

namespace {
QTextCodec *codec() {
    static QTextCodec *const c = QTextCodec::codecForName("GBK");
    return c;
}
} // namespace

namespace PortalGbk {
QByteArray encode(const QString &text) {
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

void append(QByteArray &out, QStringView text) {
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char *dst = out.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            out.truncate(start + i);
            out.append(encode(text.mid(i).toString()));
            return;
        }
        dst[i] = char(c);
    }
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
