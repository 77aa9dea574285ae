/*
 * Decodes form-encoded parameter text. decode() walks the raw bytes pair by pair, unescapes each
 * name and value into one reused buffer and reads that buffer as GBK. A bad escape or invalid GBK
 * fails the whole decode, with the reason written to why when it is given. paramValue() searches
 * the decoded list by name.
 */
#include "formdecode.h"

#include "gbkcodec.h"

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// '+' as a blank and %XX escapes into bytes, written into out (whose room
// is kept from one part to the next). False when a '%' is not followed by
// two hex digits: such a text is refused rather than read as some other
// bytes.
bool unescapeInto(QByteArrayView text, QByteArray &out) {
    // The buffer is sized to the input because unescaping only shrinks it: each %XX turns three
    // bytes into one.
    out.resize(text.size());
    char *to = out.data();
    const char *in = text.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = in[i];
        if (c == '%') {
            // A '%' too near the end lacks its digits and fails, as in "a%4".
            const int h = i + 1 < n ? hexValue(in[i + 1]) : -1;
            const int l = i + 2 < n ? hexValue(in[i + 2]) : -1;
            if (h < 0 || l < 0) return false;
            *to++ = char((h << 4) | l);
            i += 2;
        } else {
            *to++ = c == '+' ? ' ' : c;
        }
    }
    // This cuts the buffer to the bytes written: "a%20b" fills 3 of 5.
    out.truncate(to - out.constData());
    return true;
}
} // namespace

namespace FormDecode {
qsizetype pairCount(const QByteArray &raw) {
    // Only separators are counted, so "a=1&&b=2" gives 3 even though decode() keeps 2.
    return raw.isEmpty() ? 0 : raw.count('&') + 1;
}

std::optional<ParamList> decode(const QByteArray &raw, QString *why) {
    ParamList out;
    if (raw.isEmpty()) return out;
    out.reserve(raw.count('&') + 1);
    QByteArray bytes;
    const QByteArrayView all(raw);
    qsizetype start = 0;
    // The <= lets a trailing '&' yield one last empty slice, which is skipped like any other empty
    // pair.
    while (start <= all.size()) {
        qsizetype end = all.indexOf('&', start);
        if (end < 0) end = all.size();
        const QByteArrayView pair = all.sliced(start, end - start);
        start = end + 1;
        if (pair.isEmpty()) continue;
        const qsizetype eq = pair.indexOf('=');
        auto part = [&](QByteArrayView text) -> std::optional<QString> {
            if (!unescapeInto(text, bytes)) {
                if (why) *why = QStringLiteral("parameters hold a malformed escape");
                return std::nullopt;
            }
            auto decoded = PortalGbk::decode(bytes);
            if (!decoded && why) *why = QStringLiteral("parameters are not valid GBK");
            return decoded;
        };
        // Without '=' the whole pair is the name and the value is empty; only the first '='
        // splits, so "a=b=c" gives the value "b=c".
        auto n = part(eq < 0 ? pair : pair.first(eq));
        if (!n) return std::nullopt;
        auto v = part(eq < 0 ? QByteArrayView() : pair.sliced(eq + 1));
        if (!v) return std::nullopt;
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
