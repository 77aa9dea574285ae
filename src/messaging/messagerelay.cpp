/*
 * Fetches messaging data from the portal: a partner firm's name, address and online flag, the
 * storing of a message on the portal for a partner, and the messages stored there for the
 * logged-in member. Each request is an address built with PortalRequest. The first two are read
 * through PortalRead::rows, while the fetch reads the answer with GetHtml so it can check every
 * cell and stop early. portalTime turns the fetch's time cells into QDateTime values.
 */
#include "messaging/messagerelay.h"

#include "net/gethtml.h"
#include "base/session.h"
#include "base/busy.h"
#include "net/portalread.h"
#include "net/portalrequests.h"

#include <QRegularExpression>

#include <limits>

namespace MessageRelay {
namespace {
const QString InsertPage = QStringLiteral("_vti_product/_vti_insert_xixi.asp");
const QString MessageTable = QStringLiteral("xixi");
constexpr int MessageStructure = 7;
} // namespace

bool LoadTargetFirm(qint32 firmId, int peerPort, PeerEntry &entry) {
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Login, QStringLiteral("QYXX"), QStringLiteral("qiye,ipurl,online,"),
        QStringLiteral("ID=") + PortalValue::number(firmId));
    // Each answer row overwrites entry, so the last row wins. The port never comes from the
    // portal, only from peerPort. The online cell counts as true only for "True" in any letter
    // case, so an empty cell gives false.
    return PortalRead::rows(address, 3, [&](const QStringList &cells) {
        entry.id = firmId;
        entry.qiye = cells.at(0);
        entry.ipurl = cells.at(1);
        entry.port = peerPort;
        entry.online = cells.at(2).compare(u"True", Qt::CaseInsensitive) == 0;
    });
}

bool RelayMessage(const PeerEntry &to, const QString &text) {
    const QString address = PortalRequest::Address(InsertPage)
                                .add(QStringLiteral("stable"), MessageTable)
                                .add(QStringLiteral("structn"), MessageStructure)
                                .add(QStringLiteral("QYXX_ID"), qint64(to.id))
                                .add(QStringLiteral("QYXX"), to.qiye)
                                .add(QStringLiteral("USER_ID"), qint64(session().OwnFirmId))
                                .add(QStringLiteral("USERNAME"), session().OwnFirmName)
                                .add(QStringLiteral("CONTENT"), text);
    // The answer's rows carry nothing needed, so the handler ignores them and only the read's
    // success is returned.
    return PortalRead::rows(address, 1, [](const QStringList &) {});
}

QDateTime portalTime(const QString &cell) {
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const auto m = form.match(cell);
    if (!m.hasMatch()) return QDateTime();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // A date without a time gives midnight, and hours and minutes without seconds give zero
    // seconds.
    const QTime time = m.captured(4).isEmpty()
                           ? QTime(0, 0)
                           : QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                                   m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    // Numbers that match the pattern but are out of range, such as month 13 or hour 25, make the
    // date or time invalid, and the whole cell is rejected.
    if (!date.isValid() || !time.isValid()) return QDateTime();
    return QDateTime(date, time);
}

bool FetchRelayed(const std::function<bool(const Relayed &)> &perRow) {
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, MessageTable,
        QStringLiteral("user_id,username,dTime,content,"),
        QStringLiteral("qyxx_id=") + PortalValue::number(session().OwnFirmId));
    // Kept for the whole fetch, including every call to perRow.
    BusyScope hourglass;
    GetHtml html;
    if (!html.fetchTable(session().FetchMode, address)) return false;
    // At most 10 digits, so toLongLong cannot overflow, but "3000000000" still passes and is
    // rejected by the qint32 range check below.
    static const QRegularExpression wholeNumber(QStringLiteral(R"(^[+-]?\d{1,10}$)"));
    while (html.GetRow()) {
        QStringList cells;
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            cells << html.GetRowItem(&ok);
            // A row with a missing cell ends the fetch with false; rows already handed to perRow
            // stay handled.
            if (!ok) return false;
        }
        if (!wholeNumber.match(cells.at(0)).hasMatch()) return false;
        bool ok = false;
        const qint64 sender = cells.at(0).toLongLong(&ok);
        if (!ok || sender < std::numeric_limits<qint32>::min() ||
            sender > std::numeric_limits<qint32>::max())
            return false;
        Relayed row;
        row.senderId = qint32(sender);
        row.senderName = cells.at(1);
        row.time = portalTime(cells.at(2));
        if (!row.time.isValid()) return false;
        row.content = cells.at(3);
        // A handler returning false ends the fetch with false at once.
        if (!perRow(row)) return false;
    }
    return true;
}
} // namespace MessageRelay
