/*
 * Turns a record's fields into the values a catalogue save sends and the values a local copy
 * stores. Each Value's Source picks the session's firm data, a field's text or tag, or the shown
 * flag. localValue types ids, tag numbers, numbers and the check itself, and hands every other
 * source to wireValue.
 */
#include "gateways/cataloguefields.h"

#include "base/session.h"
#include "gateways/portaltext.h"
#include "net/portalrequests.h"

#include <QList>

#include <algorithm>

namespace CatalogueFields {
namespace {
// A numeric text as the record windows take it: a number, blanks around it
// allowed; an empty text is not numeric.
bool isNumeric(const QString &text, double *number) {
    bool ok = false;
    // For example, " 12.5 " gives 12.5 and true, while "12a" or "" gives 0 and false.
    const double v = text.trimmed().toDouble(&ok);
    *number = ok ? v : 0;
    return ok;
}
} // namespace

bool isNumber(const QString &text) {
    double number = 0;
    return isNumeric(text, &number);
}

QString textOf(const CatalogueGateway::Fields &fields, int field) {
    // A field missing from the map, or one without a text, reads as empty.
    return fields.value(field).text.value_or(QString());
}

QString tagOf(const CatalogueGateway::Fields &fields, int field) {
    return fields.value(field).tag.value_or(QString());
}

Gateway::Status checkTexts(const CatalogueGateway::Fields &fields) {
    QList<int> boxes = fields.keys();
    // Sorting makes the first failure reported the lowest box number; each text goes under its box
    // number as its name, such as "3" for box 3.
    std::sort(boxes.begin(), boxes.end());
    PortalRequest::FieldValues texts;
    for (int box : std::as_const(boxes))
        texts.append({QString::number(box), textOf(fields, box)});
    return PortalText::check(texts);
}

QString wireValue(const Value &v, const CatalogueGateway::Fields &fields, bool shown) {
    switch (v.source) {
    case Source::FirmId:
        return PortalValue::number(session().OwnFirmId);
    case Source::FirmName:
        return session().OwnFirmName;
    case Source::LocalId:
        return PortalValue::number(session().OwnLocalId);
    case Source::Text:
    case Source::Number:
        return textOf(fields, v.field);
    case Source::Trimmed:
        return textOf(fields, v.field).trimmed();
    case Source::TagNumber:
        return PortalValue::number(PortalValue::leadingNumber(tagOf(fields, v.field)));
    case Source::Check:
        return PortalValue::truth(shown);
    }
    return QString();
}

QVariant localValue(const Value &v, const CatalogueGateway::Fields &fields, bool shown) {
    double number = 0;
    switch (v.source) {
    case Source::LocalId:
        return session().OwnLocalId;
    case Source::TagNumber:
        return PortalValue::leadingNumber(tagOf(fields, v.field));
    case Source::Number:
        // A text that is no number is left to the column's check.
        return isNumeric(textOf(fields, v.field), &number) ? QVariant(number)
                                                           : QVariant(textOf(fields, v.field));
    case Source::Check:
        return shown;
    default:
        // FirmId, FirmName, Text and Trimmed are stored exactly as they would be sent.
        return wireValue(v, fields, shown);
    }
}
} // namespace CatalogueFields
