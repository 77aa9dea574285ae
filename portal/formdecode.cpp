#include "formdecode.h"

#include "gbkcodec.h"

namespace FormDecode {
QByteArray unescape(QByteArray text) {
    text.replace('+', ' ');
    return QByteArray::fromPercentEncoding(text);
}

std::optional<ParamList> decode(const QByteArray &raw) {
    ParamList out;
    if (raw.isEmpty()) return out;
    for (const QByteArray &pair : raw.split('&')) {
        if (pair.isEmpty()) continue;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        auto n = PortalGbk::decode(unescape(name));
        auto v = PortalGbk::decode(unescape(value));
        if (!n || !v) return std::nullopt;
        out.append({*n, *v});
    }
    return out;
}
} // namespace FormDecode

std::optional<QString> paramValue(const ParamList &params, QStringView name) {
    for (const auto &p : params) {
        if (QStringView(p.first).compare(name, Qt::CaseInsensitive) == 0) return p.second;
    }
    return std::nullopt;
}
