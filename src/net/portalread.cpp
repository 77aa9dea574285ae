/*
 * Fetches portal answers for the session's fetch mode and passes each row's cells to a handler.
 * rows cuts the table while it arrives. The close-relay and as-received paths take a whole page as
 * text and parse it with setAnswer. Each entry point uses its own GetHtml, so no cursor is shared,
 * and each read holds a BusyScope for its duration.
 */
#include "net/portalread.h"

#include "net/gethtml.h"
#include "base/session.h"
#include "base/busy.h"

namespace PortalRead {
namespace {
// Reads the rows of an answer table already in html's cursor.
bool readRows(GetHtml &html, int cellsPerRow, const RowHandler &perRow) {
    QStringList cells;
    while (html.GetRow()) {
        // One list is reused for every row: the handler gets it by reference and must copy what it
        // keeps, as allRows and lastRow do.
        cells.clear();
        for (int i = 0; i < cellsPerRow; ++i) {
            bool ok = false;
            cells.append(html.GetRowItem(&ok));
            // The first missing cell ends the read with false; rows already passed to the handler
            // stay handled.
            if (!ok) return false;
        }
        perRow(cells);
    }
    return true;
}
} // namespace

bool rows(const QString &address, int cellsPerRow, const RowHandler &perRow) {
    return rows(address, cellsPerRow, perRow, nullptr);
}

bool rows(const QString &address, int cellsPerRow, const RowHandler &perRow, bool *portalBusy) {
    BusyScope hourglass;
    GetHtml html;
    const bool fetched = html.fetchTable(session().FetchMode, address);
    // The busy flag is checked only for callers that asked for it, and it gives false even when a
    // table arrived.
    if (portalBusy) {
        *portalBusy = html.portalBusy();
        if (*portalBusy) return false;
    }
    if (!fetched) return false;
    return readRows(html, cellsPerRow, perRow);
}

bool allRows(const QString &address, int cellsPerRow, QList<QStringList> &out) {
    return rows(address, cellsPerRow, [&out](const QStringList &cells) { out.append(cells); });
}

bool lastRow(const QString &address, int cellsPerRow, QStringList &out) {
    // Each row overwrites out, so the last one remains; with no rows, out is left as it was and
    // the result is still true.
    return rows(address, cellsPerRow, [&out](const QStringList &cells) { out = cells; });
}

bool firstCellNumber(const QString &address, qint64 &value) {
    return rows(address, 1, [&value](const QStringList &cells) {
        value = PortalValue::leadingNumber(cells.at(0));
    });
}

namespace {
// Registers address with the close relay, reads the relay page twice and
// keeps the second answer.
QString closeRelayPage(GetHtml &html, const QString &address) {
    html.PutUrl(PortalRequest::closeRelayRegistration(address));
    html.openUrl(PortalRequest::closeRelayAddress());
    return html.openUrl(PortalRequest::closeRelayAddress());
}

bool readPage(GetHtml &html, const QString &page, int cellsPerRow, const RowHandler &perRow) {
    // failed() reflects only the last openUrl, since each GET overwrites the transfer flag.
    if (html.failed()) return false;
    if (!html.setAnswer(page)) return false;
    return readRows(html, cellsPerRow, perRow);
}
} // namespace

bool rowsThroughCloseRelay(const QString &address, int cellsPerRow, const RowHandler &perRow) {
    BusyScope hourglass;
    GetHtml html;
    const QString page = closeRelayPage(html, address);
    // Here "<br>" is decoded before parsing, while rowsAsReceived parses its page unchanged.
    return readPage(html, AnswerText::decodeLineBreaks(page), cellsPerRow, perRow);
}

bool rowsAsReceived(const QString &address, int cellsPerRow, const RowHandler &perRow) {
    BusyScope hourglass;
    GetHtml html;
    QString page;
    switch (session().FetchMode) {
    case 2:
        page = html.openUrl(address);
        break;
    case 1:
        page = html.openUrl(PortalRequest::relayAddress(address));
        break;
    case 0:
        page = closeRelayPage(html, address);
        break;
    default:
        // Any other fetch mode returns false without making a request.
        return false;
    }
    return readPage(html, page, cellsPerRow, perRow);
}

PostHandle post(const PortalRequest::TextPost &request) {
    GetHtml html;
    return html.post(request.url, request.body);
}
} // namespace PortalRead
