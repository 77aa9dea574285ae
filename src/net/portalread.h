#pragma once
// The frame every portal read runs in: wait cursor, fetch by FetchMode, cut
// the answer at "start_pos", read each row's cells in field-list order. Any
// failure (transfer, no answer table, a missing cell) ends the read with
// false and no message; rows handled before stay handled. An answer table
// without rows is a success with no rows.
#include "net/portalrequests.h"
#include "base/transfercontrol.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace PortalRead {
using RowHandler = std::function<void(const QStringList &cells)>;

// Every row, cellsPerRow cells each, handed to perRow in answer order. Cells
// are not bounded by rows: a short row reads on into the next one.
bool rows(const QString &address, int cellsPerRow, const RowHandler &perRow);
// The same; an answer the portal marked busy (a login or member save refused
// for now) sets *portalBusy and is not read (false).
bool rows(const QString &address, int cellsPerRow, const RowHandler &perRow, bool *portalBusy);
// Every row collected.
bool allRows(const QString &address, int cellsPerRow, QList<QStringList> &out);
// One-record reads: the last row wins; out is left as it was when the answer
// holds no row.
bool lastRow(const QString &address, int cellsPerRow, QStringList &out);
// Numeric value of cell 1 of the last row: the page count of a page-count
// query, the stored id of a save (0 = refused). value is left as it was when
// the answer holds no row.
bool firstCellNumber(const QString &address, qint64 &value);

// Fetch mode 0 (the supplier goods picker): registers address with the
// portal's relay page, reads that page twice and parses the second answer.
bool rowsThroughCloseRelay(const QString &address, int cellsPerRow, const RowHandler &perRow);
// The supplier goods picker's own fetch: by FetchMode, 2 the address, 1 the
// relay page "review.asp", 0 the close relay (as above), any other mode no
// request (false). The answer is used as received, "<br>" left as it is.
bool rowsAsReceived(const QString &address, int cellsPerRow, const RowHandler &perRow);

// Uploads of long texts: POST, returning at once; the handle tells whether
// the text arrived.
PostHandle post(const PortalRequest::TextPost &request);
} // namespace PortalRead
