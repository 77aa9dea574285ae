// GBK bytes arriving in pieces, as a peer connection's reads hand them over:
// the stream decoder reads them the same as the whole text decoded at once,
// wherever the cuts fall (also inside a two-byte character).
#include "base/gbk.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the cut lengths (1 to 8 bytes, in turn).
    const unsigned seed = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    Gbk::StreamDecoder stream;
    QString pieced;
    qsizetype at = 0;
    for (unsigned k = 0; at < bytes.size(); ++k) {
        const qsizetype len = qsizetype(((seed >> (k % 8)) & 7u) + 1);
        pieced += stream.decode(bytes.mid(at, len));
        at += len;
    }
    // A line break closes whatever character was left open.
    pieced += stream.decode(QByteArray("\n"));
    const QString whole = Gbk::decode(bytes + '\n');
    if (pieced != whole) __builtin_trap();

    // Every cut that startsCharacter allows leaves two pieces decoded on their own
    // that join to the whole (each cut costs a decode: short inputs only).
    if (bytes.size() > 256) return 0;
    const QString all = Gbk::decode(bytes);
    for (qsizetype cut = 1; cut < bytes.size(); ++cut) {
        if (!Gbk::startsCharacter(bytes, cut)) continue;
        if (Gbk::decode(bytes.left(cut)) + Gbk::decode(bytes.mid(cut)) != all) __builtin_trap();
    }
    return 0;
}
