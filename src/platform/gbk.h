#pragma once
#include <QByteArray>
#include <QString>

#include <memory>

class QTextDecoder;

// The portal and the peers speak GBK. Every conversion goes through here.
namespace Gbk {
QByteArray encode(const QString &text);  // characters without a GBK form become '?'
QString decode(const QByteArray &bytes); // invalid sequences become U+FFFD
// The longest prefix of text whose GBK form fits in maxBytes, cut at a
// character boundary.
QString truncateToBytes(const QString &text, int maxBytes);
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
