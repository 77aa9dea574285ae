// Texts received on a peer connection: any bytes, decoded as GBK, split into
// sender id, name and content; and a text formatted from parts taken from the
// input reads back as those parts.
#include "base/gbk.h"
#include "gateways/peerwire.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = Gbk::decode(bytes);
    const PeerText t = PeerWire::parse(text);
    // The parts are cut from the text: never longer than it, the content its tail.
    if (t.senderName.size() + t.content.size() > text.size()) __builtin_trap();
    if (!text.endsWith(t.content)) __builtin_trap();
    (void)PeerWire::leadingId(text);

    // Round trip: id from the first four bytes, the name up to the first ',' of the
    // rest (a name cannot hold one), the content everything after it.
    if (size < 4) return 0;
    qint32 id = 0;
    std::memcpy(&id, data, 4);
    const QString rest = text.size() >= 4 ? text.mid(4) : QString();
    const qsizetype comma = rest.indexOf(u',');
    const QString name = comma < 0 ? rest : rest.left(comma);
    const QString content = comma < 0 ? QString() : rest.mid(comma + 1);
    const PeerText back = PeerWire::parse(PeerWire::format(id, name, content));
    if (back.senderId != id || back.senderName != name || back.content != content) __builtin_trap();
    // The same after the trip through GBK bytes, when the parts have a GBK form.
    const QString wire = PeerWire::format(id, name, content);
    const QByteArray encoded = Gbk::encode(wire);
    if (Gbk::decode(encoded) == wire) {
        const PeerText received = PeerWire::parse(Gbk::decode(encoded));
        if (received.senderId != id || received.senderName != name || received.content != content)
            __builtin_trap();
    }
    return 0;
}
