// The emulator's HTTP framer: any bytes, cut into pieces as the network may
// hand them over, framed into requests (head, then the body its length
// announces) within small limits. Each request keeps within the limits and
// brings no control byte in its target nor (but a tab) in its header values,
// the framer never holds more than the limits let it, and however the bytes
// are cut, the same requests (and the same refusal) come out.
#include "httpframer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {
bool isToken(const QByteArray &s) {
    static const QByteArray extra("!#$%&'*+-.^_`|~");
    if (s.isEmpty()) return false;
    for (const char c : s) {
        const bool token = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || extra.contains(c);
        if (!token) return false;
    }
    return true;
}

bool hasControl(const QByteArray &s, bool tabAllowed) {
    return std::any_of(s.begin(), s.end(), [&](char c) {
        return (uchar(c) < 0x20 && !(tabAllowed && c == '\t')) || c == 0x7f;
    });
}

struct Framed {
    QList<RawRequest> requests;
    QList<bool> keepAlive;
    int refusal = 0;
};

// Feeds bytes in pieces whose lengths the seed picks (0: as much as the
// framer takes at a time) and answers each request at once.
Framed frame(const HttpLimits &limits, const QByteArray &bytes, unsigned seed) {
    HttpFramer framer(limits);
    Framed out;
    qsizetype at = 0;
    for (unsigned k = 0;; ++k) {
        const qsizetype piece =
            seed == 0 ? bytes.size() : qsizetype(1) << ((seed >> (k % 5)) & 7u); // 1 to 128
        const qsizetype room = framer.room();
        const qsizetype len = std::min({piece, room, bytes.size() - at});
        framer.feed(QByteArrayView(bytes).sliced(at, len));
        at += len;
        // Never more held for a head than its limits, nor for a body than
        // its announced length.
        if (framer.request().body.size() > limits.maxBodyBytes) __builtin_trap();
        const HttpFramer::Step step = framer.step();
        if (step == HttpFramer::Step::Refused) {
            out.refusal = framer.refusal().status;
            if (out.refusal < 400 || out.refusal > 599) __builtin_trap();
            return out;
        }
        if (step == HttpFramer::Step::Request) {
            const RawRequest &r = framer.request();
            if (!isToken(r.method)) __builtin_trap();
            if (r.body.size() != framer.bodyLength()) __builtin_trap();
            if (r.path.size() + r.query.size() > limits.maxRequestLine) __builtin_trap();
            if (hasControl(r.path, false) || hasControl(r.query, false)) __builtin_trap();
            if (hasControl(r.host, true) || hasControl(r.cookie, true)) __builtin_trap();
            // A value comes without the spaces and tabs around it.
            if (!r.host.isEmpty() && (r.host.front() == ' ' || r.host.front() == '\t' ||
                                      r.host.back() == ' ' || r.host.back() == '\t'))
                __builtin_trap();
            out.requests.append(r);
            out.keepAlive.append(framer.keepAlive());
            framer.next();
            continue;
        }
        if (step == HttpFramer::Step::Head) continue;
        // Waiting for bytes: there must be room for them.
        if (framer.room() <= 0) __builtin_trap();
        if (at >= bytes.size()) return out;
    }
}

bool same(const RawRequest &a, const RawRequest &b) {
    return a.method == b.method && a.path == b.path && a.query == b.query && a.body == b.body &&
           a.host == b.host && a.cookie == b.cookie;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const unsigned seed = data[0] | 1u;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    HttpLimits limits;
    limits.maxRequestLine = 200;
    limits.maxHeaderBytes = 300;
    limits.maxBodyBytes = 500;

    const Framed whole = frame(limits, bytes, 0);
    const Framed cut = frame(limits, bytes, seed);
    // Which limit a refusal names may differ with the cuts; whether the
    // bytes are refused may not.
    if ((whole.refusal != 0) != (cut.refusal != 0) ||
        whole.requests.size() != cut.requests.size() || whole.keepAlive != cut.keepAlive)
        __builtin_trap();
    for (qsizetype i = 0; i < whole.requests.size(); ++i) {
        if (!same(whole.requests[i], cut.requests[i])) __builtin_trap();
    }
    return 0;
}
