#pragma once
#include <QObject>
#include <QString>
#include <QVariant>

// The tag of a control or window: a text kept with it and not shown, such as
// the id of the record whose name a text box shows, or the value string a
// caller hands to the attribute value editor. Kept as the property "Tag".
namespace Tag {
inline QString of(const QObject *object) {
    return object ? object->property("Tag").toString() : QString();
}
inline void set(QObject *object, const QString &text) {
    if (object) object->setProperty("Tag", text);
}
} // namespace Tag
