#pragma once
#include <QByteArray>
#include <QString>

// The portal and the peers speak GBK. Every conversion goes through here.
namespace Gbk {
QByteArray encode(const QString &text);  // characters without a GBK form become '?'
QString decode(const QByteArray &bytes); // invalid sequences become U+FFFD
// The longest prefix of text whose GBK form fits in maxBytes, cut at a
// character boundary.
QString truncateToBytes(const QString &text, int maxBytes);
} // namespace Gbk
