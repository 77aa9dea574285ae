#pragma once
// Reading a portal list row by row into keyed items: the rows come in answer
// order, and the first row that cannot be taken (an unreadable key or owner,
// a key already listed) ends the read there; the rows before stay taken.
#include "gateways/result.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace PortalRows {
// Takes one row's cells; false ends the read at that row.
using Take = std::function<bool(const QStringList &cells)>;

// Reads the answer to address, cellsPerRow cells a row, handing each row to
// take. Fails as Transfer when the answer could not be read, as Invalid when
// a row ended the read.
Gateway::Status read(const QString &address, int cellsPerRow, const Take &take);

// A whole number written as plain decimal digits (an optional sign and
// surrounding blanks allowed); false for anything else.
bool wholeNumber(const QString &text, qint64 *value);
} // namespace PortalRows
