#include "gbk.h"

#include <QTextCodec>
#include <QTextDecoder>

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
    return codec()->toUnicode(bytes);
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

namespace Gbk {
StreamDecoder::StreamDecoder() : decoder_(codec()->makeDecoder()) {}
StreamDecoder::~StreamDecoder() = default;
QString StreamDecoder::decode(const QByteArray &bytes) {
    return decoder_->toUnicode(bytes);
}
} // namespace Gbk
