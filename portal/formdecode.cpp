#include "formdecode.h"

#include "gbkcodec.h"

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return c; // as QByteArray::fromPercentEncoding takes it
}

// '+' as a blank and %XX escapes into bytes, written into out (whose room
// is kept from one part to the next). An escape needs two characters after
// its '%'; the two are taken whatever they are, as
// QByteArray::fromPercentEncoding takes them.
void unescapeInto(QByteArrayView text, QByteArray &out) {
    out.resize(text.size());
    char *to = out.data();
    const char *in = text.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = in[i] == '+' ? ' ' : in[i];
        if (c == '%' && i + 2 < n) {
            const auto high = hexValue(in[i + 1] == '+' ? ' ' : in[i + 1]);
            const auto low = hexValue(in[i + 2] == '+' ? ' ' : in[i + 2]);
            *to++ = char((high << 4) | low);
            i += 2;
        } else {
            *to++ = c;
        }
    }
    out.truncate(to - out.constData());
}
} // namespace

namespace FormDecode {
QByteArray unescape(QByteArray text) {
    QByteArray out;
    unescapeInto(text, out);
    return out;
}

qsizetype pairCount(const QByteArray &raw) {
    return raw.isEmpty() ? 0 : raw.count('&') + 1;
}

std::optional<ParamList> decode(const QByteArray &raw) {
    ParamList out;
    if (raw.isEmpty()) return out;
    out.reserve(raw.count('&') + 1);
    QByteArray bytes;
    const QByteArrayView all(raw);
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf('&', start);
        if (end < 0) end = all.size();
        const QByteArrayView pair = all.sliced(start, end - start);
        start = end + 1;
        if (pair.isEmpty()) continue;
        const qsizetype eq = pair.indexOf('=');
        unescapeInto(eq < 0 ? pair : pair.first(eq), bytes);
        auto n = PortalGbk::decode(bytes);
        unescapeInto(eq < 0 ? QByteArrayView() : pair.sliced(eq + 1), bytes);
        auto v = PortalGbk::decode(bytes);
        if (!n || !v) return std::nullopt;
        out.append({std::move(*n), std::move(*v)});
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
