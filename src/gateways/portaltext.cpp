/*
 * Checks texts bound for the portal through PortalRequest::unsendable and words the messages that
 * tell the member which characters cannot be sent.
 */
#include "gateways/portaltext.h"

namespace PortalText {
Gateway::Status check(const PortalRequest::FieldValues &values) {
    if (const auto found = PortalRequest::unsendable(values))
        return Gateway::Status::unsendable(found->field, found->characters);
    return {};
}

Gateway::Status check(const QString &field, const QString &text) {
    return check(PortalRequest::FieldValues{{field, text}});
}

QString message(const QString &where, const QString &characters) {
    QString place = where;
    place.remove(QLatin1Char(' '));
    // U+3000 is the full-width blank; a label made only of blanks counts as no place.
    place.remove(QChar(0x3000)); // the ideographic blank
    const QString head =
        place.isEmpty() ? QStringLiteral("以下字符") : place + QStringLiteral("中的字符");
    return head + QStringLiteral("不能保存到网站：") + characters;
}

QString message(const Gateway::Status &failure) {
    return message(QString(), failure.detail());
}

QString apart(const QString &characters) {
    QStringList each;
    // toUcs4 turns a surrogate pair into one code point, so each piece is a whole character.
    for (const char32_t c : characters.toUcs4())
        each << QString::fromUcs4(&c, 1);
    return each.join(u' ');
}
} // namespace PortalText
