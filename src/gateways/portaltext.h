#pragma once
// Texts on their way to the portal. The portal speaks GBK and stores "?" for
// a character that has no GBK form (emoji, ß, rare CJK characters), so every
// write checks its texts before it sends anything: a text that cannot go as
// it is stops the write with nothing sent and nothing stored, and the window
// that asked tells the member which characters stop it, and where.
#include "gateways/result.h"
#include "net/portalrequests.h"

#include <QString>

namespace PortalText {
// Ok when every value can go to the portal as it is; otherwise Unsendable,
// naming the first value that cannot (its parameter name) and its characters.
Gateway::Status check(const PortalRequest::FieldValues &values);
// The same for one value, named field.
Gateway::Status check(const QString &field, const QString &text);

// What the member is told: where the characters are (a box's label, blanks
// inside it dropped) and the characters: "名称中的字符不能保存到网站：😀";
// without a place, "以下字符不能保存到网站：😀".
QString message(const QString &where, const QString &characters);
// The message of an Unsendable failure, where its field is not known to the
// window.
QString message(const Gateway::Status &failure);
// The characters one by one with a blank between them ("😀 ẞ 𠀀"): a
// character outside the basic plane stays whole.
QString apart(const QString &characters);
} // namespace PortalText
