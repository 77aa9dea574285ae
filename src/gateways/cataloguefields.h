#pragma once
// The pieces the catalogue gateways describe their records with: where a
// value they send or store comes from, and which answer cell fills which
// field. Fields are numbered as the catalogue windows number their boxes.
#include "gateways/cataloguegateway.h"

#include <QString>
#include <QVariant>

namespace CatalogueFields {
enum class Source {
    FirmId,    // OwnFirmId
    FirmName,  // OwnFirmName
    LocalId,   // OwnLocalId
    Text,      // a field's text as it stands
    Trimmed,   // a field's text without surrounding blanks
    Number,    // a number: as typed on the wire, its numeric value in a local column
    TagNumber, // the numeric value of a field's tag (0 when none)
    Check      // whether the record is shown
};
struct Value {
    QString name; // parameter or column
    Source source;
    int field = -1;
    // Sent only when the field holds a text: the portal keeps a field an
    // upload leaves out, so an empty copy of it does not wipe the portal's.
    bool onlyWhenHeld = false;
};
// One cell of a record: a field's text or tag.
struct Cell {
    QString name;
    int field;
    bool tag = false;
};

inline Value value(const char *name, Source source, int field = -1) {
    return {QString::fromLatin1(name), source, field};
}
inline Cell text(const char *name, int field) {
    return {QString::fromLatin1(name), field, false};
}
inline Cell tag(const char *name, int field) {
    return {QString::fromLatin1(name), field, true};
}

// A numeric text as the record windows take it: a number, blanks around it
// allowed; an empty text is not numeric.
bool isNumber(const QString &text);
QString textOf(const CatalogueGateway::Fields &fields, int field);
QString tagOf(const CatalogueGateway::Fields &fields, int field);
// Ok when every field's text can go to the portal as it is (the texts a save
// sends and the long texts posted after it); otherwise Unsendable naming the
// first such field by its number, in box order.
Gateway::Status checkTexts(const CatalogueGateway::Fields &fields);
// A value as the portal takes it in a save request.
QString wireValue(const Value &v, const CatalogueGateway::Fields &fields, bool shown);
// A value as a local column takes it.
QVariant localValue(const Value &v, const CatalogueGateway::Fields &fields, bool shown);
} // namespace CatalogueFields
