#pragma once
#include <QString>
#include <QStringList>

// The attribute value string of goods, brands and services (field shxi): the
// values in the order of the attribute names, each followed by ",". A ","
// inside a value is stored as ";" and stays ";" from then on.
namespace ValueString {
// The values for count names: the k-th value is the text before the k-th
// comma (after the one before it); names past the last comma get "". Text
// after the last comma is not a value, pieces past count are ignored.
QStringList split(const QString &valueString, int count);
// The value string of values: each value with "," replaced by ";", then ",".
// No values give "".
QString join(const QStringList &values);
} // namespace ValueString
