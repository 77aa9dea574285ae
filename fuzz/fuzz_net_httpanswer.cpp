// The transfer control's HTTP answer reader: any bytes, cut into pieces as
// the network may hand them over, then the connection's end. However the
// bytes are cut, the same answer comes out (state, status, body, the bytes
// left beyond it); the body never holds more than came, a whole answer with
// an announced length holds exactly that length, and after the end the
// answer is whole or broken, never still reading; a close that cannot end a
// body (TLS without its close) makes no answer whole.
#include "base/httpanswerreader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {
struct Read {
    HttpAnswerReader::State state = HttpAnswerReader::State::Head;
    int status = 0;
    QByteArray body;
    qsizetype left = 0;
    bool keepAlive = false;
};

// Feeds bytes in pieces whose lengths the seed picks (0: all at once).
Read read(const QByteArray &bytes, unsigned seed, bool close, bool bodyMayEnd) {
    HttpAnswerLimits limits;
    limits.maxLineBytes = 256;
    limits.maxHeadBytes = 1024;
    limits.maxHeaders = 16;
    limits.maxInterimAnswers = 4;
    HttpAnswerReader reader(limits);
    Read out;
    qsizetype at = 0;
    for (unsigned k = 0; at < bytes.size(); ++k) {
        const qsizetype piece =
            seed == 0 ? bytes.size() : qsizetype(1) << ((seed >> (k % 5)) & 7u); // 1 to 128
        const qsizetype len = std::min(piece, bytes.size() - at);
        const QByteArrayView view = QByteArrayView(bytes).sliced(at, len);
        qsizetype taken = 0;
        while (taken < len) {
            const qsizetype n = reader.feed(view.sliced(taken), out.body);
            if (n < 0 || n > len - taken) __builtin_trap();
            if (n == 0) break;
            taken += n;
        }
        at += taken;
        if (taken < len) break;
    }
    if (close) {
        const bool wholeBefore = reader.state() == HttpAnswerReader::State::Whole;
        reader.closed(bodyMayEnd);
        if (reader.state() != HttpAnswerReader::State::Whole &&
            reader.state() != HttpAnswerReader::State::Broken)
            __builtin_trap();
        // A close that cannot end a body makes no answer whole.
        if (!bodyMayEnd && !wholeBefore && reader.state() == HttpAnswerReader::State::Whole)
            __builtin_trap();
    }
    if (out.body.size() > bytes.size()) __builtin_trap();
    if (out.body.size() != reader.bodyBytes()) __builtin_trap();
    if (reader.state() == HttpAnswerReader::State::Whole && reader.contentLength() >= 0 &&
        out.body.size() != reader.contentLength())
        __builtin_trap();
    if (reader.state() == HttpAnswerReader::State::Broken && reader.error().isEmpty())
        __builtin_trap();
    out.state = reader.state();
    out.status = reader.status();
    out.left = bytes.size() - at;
    out.keepAlive = reader.keepAlive();
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const unsigned seed = data[0];
    const bool close = data[1] & 1;
    // Bit 1: the close is one that cannot end a body (TLS without its close).
    const bool bodyMayEnd = !(data[1] & 2);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const Read whole = read(bytes, 0, close, bodyMayEnd);
    const Read pieces = read(bytes, seed, close, bodyMayEnd);
    // A broken answer may break at another point when cut otherwise (what it
    // took before the fault differs); any other outcome is the same.
    if (whole.state != pieces.state) __builtin_trap();
    if (whole.state != HttpAnswerReader::State::Broken) {
        if (whole.status != pieces.status || whole.body != pieces.body ||
            whole.left != pieces.left || whole.keepAlive != pieces.keepAlive)
            __builtin_trap();
    }
    return 0;
}
