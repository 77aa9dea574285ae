/*
 * Reads the two information views. The lists of sources or public tables, and their columns, come
 * from portal field queries, while a source's own table is fetched as HTML and cut out after a
 * marker. Rows of the lists pass through keyedRows, which splits off the id and trims the other
 * cells before the caller's TakeRow decides whether reading goes on. Column reads use PortalRead
 * directly and map a failed read to Transfer.
 */
#include "gateways/infoviewgateway.h"

#include "base/session.h"
#include "gateways/portalrows.h"
#include "net/gethtml.h"
#include "net/portalread.h"
#include "net/portalrequests.h"

#include <QUrl>

namespace {
// Pages are fetched only from web addresses.
bool isWebAddress(const QString &address) {
    // Trimming first lets an address with blanks around it still parse; a URL without a host, such
    // as "http:", is rejected.
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// True when the page has at least n tables after the marker. Without them
// the cut would start over near the top of the page and list rows of some
// other table.
bool hasTablesAfter(const QString &page, const QString &marker, int n) {
    // An empty marker counts as not found, so no page passes without one.
    qsizetype pos = marker.isEmpty() ? -1 : page.indexOf(marker);
    if (pos < 0) return false;
    for (int i = 0; i < n; ++i) {
        pos = page.indexOf(QLatin1String("<table"), pos, Qt::CaseInsensitive);
        if (pos < 0) return false;
        // Steps past the matched "<table" (six characters) and two more, so the next search finds
        // a later table and not the same one; with n 2, two separate tables must follow the
        // marker.
        pos += 8;
    }
    return true;
}

// Keyed rows: the id from the first cell, the others trimmed.
Gateway::Status keyedRows(const QString &address, int cellCount,
                          const InfoViewGateway::TakeRow &take) {
    // With cellCount 5, cell 0 becomes the untrimmed id and cells 1 to 4 the trimmed texts; the
    // TakeRow result goes back to PortalRows, so a false stops the read.
    return PortalRows::read(address, cellCount, [&](const QStringList &cells) {
        QStringList texts;
        for (int i = 1; i < cellCount; ++i)
            texts << cells[i].trimmed();
        return take({cells[0], texts});
    });
}
} // namespace

Gateway::Status InfoViewGateway::entries(View view, const TakeRow &take) {
    // Sources read six fields of FUWU, limited by noth=true; public tables read five fields of
    // FUWU2 with no condition.
    if (view == View::Sources)
        return keyedRows(PortalRequest::fieldQuery(PortalRequest::Folder::Login,
                                                   QStringLiteral("FUWU"),
                                                   QStringLiteral("id,fuwu,wazh,guji,wezh,zidu,"),
                                                   QStringLiteral("noth=true")),
                         6, take);
    return keyedRows(PortalRequest::fieldQuery(PortalRequest::Folder::Login,
                                               QStringLiteral("FUWU2"),
                                               QStringLiteral("id,fuwu,wezh,zidu,biao,")),
                     5, take);
}

Gateway::Status InfoViewGateway::columns(View view, qint64 id, const EachColumn &each) {
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Login,
        view == View::Sources ? QStringLiteral("ZIDU") : QStringLiteral("ZIDU2"),
        QStringLiteral("bimi,chdu,"), QStringLiteral("FUWU_ID=") + PortalValue::number(id));
    const bool ok = PortalRead::rows(address, 2, [&](const QStringList &cells) {
        // The width keeps only the cell's leading number, so "1440" gives 1440 and a cell with no
        // leading digits gives 0.
        each({cells[0], int(PortalValue::leadingNumber(cells[1]))});
    });
    return ok ? Gateway::Status() : Gateway::Status::failed(Gateway::Failure::Transfer);
}

Gateway::Status InfoViewGateway::portalTable(const QString &table, int cellCount,
                                             const TakeRow &take) {
    return keyedRows(PortalRequest::columnQuery(table, cellCount), cellCount, take);
}

Gateway::Result<QList<QStringList>> InfoViewGateway::sourceTable(const QString &address,
                                                                 const QString &marker, int ordinal,
                                                                 int cellCount) {
    if (!isWebAddress(address)) return Gateway::Status::failed(Gateway::Failure::Invalid);
    GetHtml html;
    const QString page = html.GetUrl(session().FetchMode, address);
    if (html.failed()) return Gateway::Status::failed(Gateway::Failure::Transfer);
    if (!hasTablesAfter(page, marker, ordinal))
        return Gateway::Status::failed(Gateway::Failure::Refused);
    // The cursor is set only after hasTablesAfter passed, so the cut starts at the ordinal-th
    // table after the marker.
    html.setHtmlCursor(GetHtml::ParseResponse2(page, marker, ordinal));
    const ParsedArray rows = html.GetARRAY(cellCount);
    // Rows count from 1, so upperRow 0 means no rows; at() takes the column first, then the row.
    if (rows.upperRow() == 0) return Gateway::Status::failed(Gateway::Failure::Refused);
    QList<QStringList> out;
    for (int r = 1; r <= rows.upperRow(); ++r) {
        QStringList cells;
        for (int c = 1; c <= cellCount; ++c)
            cells << rows.at(c, r);
        out << cells;
    }
    return out;
}
