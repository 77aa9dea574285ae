#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

// The portal speaks GBK on the wire; every conversion of the emulator goes
// through here (the only place that touches QTextCodec).
namespace PortalGbk {
// Characters without a GBK form become '?'.
QByteArray encode(const QString &text);
// Appends the GBK form of text to out; ASCII goes in without a table look-up.
void append(QByteArray &out, QStringView text);
// Appends the GBK form of UTF-8 text (as SQLite hands it out) to out.
void appendUtf8(QByteArray &out, const char *utf8, qsizetype size);
// Strict decoding: no value when the bytes are not valid GBK.
std::optional<QString> decode(const QByteArray &bytes);
} // namespace PortalGbk
