#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class QTextDecoder;

// The portal and the peers speak GBK. Every conversion goes through here.
//
// In GBK a character is one byte below 0x80, or a lead byte 0x81..0xFE and a
// trail byte 0x40..0xFE (not 0x7F). No trail byte lies below 0x40, so an
// ASCII character below 0x40 ("<", ">", "&", blank, line breaks) never occurs
// inside a multibyte character: a page can be cut at such bytes and the
// pieces decoded on their own.
namespace Gbk {
QByteArray encode(const QString &text);  // characters without a GBK form become '?'
QString decode(const QByteArray &bytes); // invalid sequences become U+FFFD
QString decode(QByteArrayView bytes);
// Decodes bytes into out, which has room for bytes.size() characters: the
// number of characters written, or -1 when some sequence is invalid (decode
// then gives the text, U+FFFD in place of each such sequence).
qsizetype decodeInto(QByteArrayView bytes, char16_t *out);
// True when bytes[at] starts a character (is not the trail byte of the
// character before it).
bool startsCharacter(QByteArrayView bytes, qsizetype at);
// The longest prefix of text whose GBK form fits in maxBytes, cut at a
// character boundary.
QString truncateToBytes(const QString &text, int maxBytes);
// The characters of text that have no GBK form (emoji, ß, CJK extension B
// ...), each once, in the order they first appear; a character outside the
// Basic Multilingual Plane stays whole. Empty when the whole text has a GBK
// form. Whatever goes to the portal or a peer is checked with this first,
// since encode would send '?' in their place.
QString unencodable(const QString &text);
} // namespace Gbk

namespace Gbk {
// Decodes a stream of GBK bytes that arrives in pieces (one per connection):
// a character split across two pieces is decoded whole with the second.
class StreamDecoder {
public:
    StreamDecoder();
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder &) = delete;
    StreamDecoder &operator=(const StreamDecoder &) = delete;
    QString decode(const QByteArray &bytes);

private:
    std::unique_ptr<QTextDecoder> decoder_;
};
} // namespace Gbk
