/*
 * Carries member-to-member messages between the portal and the local table XIXI. Each portal call
 * builds a query address with PortalRequest and reads the answer row by row. targetFirm keeps the
 * last row it is handed, and relay only needs the answer to read. fetchRelayed walks the rows
 * itself through GetHtml inside a busy scope, checking each row before handing it to the caller.
 * Each local call opens its own GetData connection and turns any LocalDb::DbError into a LocalDb
 * failure that carries the error text.
 */
#include "gateways/messagegateway.h"

#include "base/busy.h"
#include "base/session.h"
#include "localdb/getdata.h"
#include "net/gethtml.h"
#include "net/portalread.h"
#include "net/portalrequests.h"

#include <QRegularExpression>

#include <limits>

using Gateway::Failure;
using Gateway::Status;

namespace {
// The portal page that inserts a row; relay passes the table name and its structure number to it
// as parameters.
const QString InsertPage = QStringLiteral("_vti_product/_vti_insert_xixi.asp");
const QString MessageTable = QStringLiteral("xixi");
constexpr int MessageStructure = 7;

Status transferFailed() {
    return Status::failed(Failure::Transfer);
}
} // namespace

Gateway::Result<std::optional<PeerEntry>> MessageGateway::targetFirm(qint32 firmId, int peerPort) {
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Login, QStringLiteral("QYXX"), QStringLiteral("qiye,ipurl,online,"),
        QStringLiteral("ID=") + PortalValue::number(firmId));
    std::optional<PeerEntry> found;
    // Three cells are asked for, and each row overwrites found: with several rows the last one
    // wins, and with none found stays empty, which the caller gets as a success.
    const bool ok = PortalRead::rows(address, 3, [&](const QStringList &cells) {
        PeerEntry entry;
        entry.id = firmId;
        entry.qiye = cells.at(0);
        entry.ipurl = cells.at(1);
        // The port is not read from the portal; it is the caller's value, copied into the entry.
        entry.port = peerPort;
        // Only the text True, in any letter case, marks the partner online; any other text,
        // including an empty cell, means offline.
        entry.online = cells.at(2).compare(u"True", Qt::CaseInsensitive) == 0;
        found = entry;
    });
    if (!ok) return transferFailed();
    return found;
}

Status MessageGateway::relay(const PeerEntry &to, const QString &text) {
    const QString address = PortalRequest::Address(InsertPage)
                                .add(QStringLiteral("stable"), MessageTable)
                                .add(QStringLiteral("structn"), MessageStructure)
                                .add(QStringLiteral("QYXX_ID"), qint64(to.id))
                                .add(QStringLiteral("QYXX"), to.qiye)
                                .add(QStringLiteral("USER_ID"), qint64(session().OwnFirmId))
                                .add(QStringLiteral("USERNAME"), session().OwnFirmName)
                                .add(QStringLiteral("CONTENT"), text);
    // The answer's rows are ignored; only whether the read succeeded decides between success and
    // Transfer.
    if (!PortalRead::rows(address, 1, [](const QStringList &) {})) return transferFailed();
    return {};
}

QDateTime MessageGateway::portalTime(const QString &cell) {
    // The groups are year, month and day, then an optional hour and minute with optional seconds,
    // joined by a space or T. A date alone gets midnight, and missing seconds count as 0.
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const auto m = form.match(cell);
    if (!m.hasMatch()) return QDateTime();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time = m.captured(4).isEmpty()
                           ? QTime(0, 0)
                           : QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                                   m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    // Parts that fit the pattern but not the calendar, such as month 13 or hour 25, make an
    // invalid date or time. They come back as an invalid QDateTime and are not clamped.
    if (!date.isValid() || !time.isValid()) return QDateTime();
    return QDateTime(date, time);
}

Status MessageGateway::fetchRelayed(const std::function<bool(const Relayed &)> &perRow) {
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, MessageTable,
        QStringLiteral("user_id,username,dTime,content,"),
        QStringLiteral("qyxx_id=") + PortalValue::number(session().OwnFirmId));
    // The busy scope lasts until the function returns, so it covers the fetch and every handler
    // call.
    BusyScope hourglass;
    GetHtml html;
    if (!html.fetchTable(session().FetchMode, address)) return transferFailed();
    // A sign and up to ten digits are checked before conversion, so text like 12abc or a decimal
    // is refused. The range test below then refuses ten-digit values beyond qint32, such as
    // 9999999999.
    static const QRegularExpression wholeNumber(QStringLiteral(R"(^[+-]?\d{1,10}$)"));
    while (html.GetRow()) {
        QStringList cells;
        // Four cells are read per row, in the order of the requested fields; a cell that fails to
        // read aborts the whole fetch.
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            cells << html.GetRowItem(&ok);
            if (!ok) return transferFailed();
        }
        if (!wholeNumber.match(cells.at(0)).hasMatch()) return transferFailed();
        bool ok = false;
        const qint64 sender = cells.at(0).toLongLong(&ok);
        if (!ok || sender < std::numeric_limits<qint32>::min() ||
            sender > std::numeric_limits<qint32>::max())
            return transferFailed();
        Relayed row;
        row.senderId = qint32(sender);
        row.senderName = cells.at(1);
        row.time = portalTime(cells.at(2));
        if (!row.time.isValid()) return transferFailed();
        row.content = cells.at(3);
        // A refusal by the handler is reported as Invalid rather than Transfer, so the caller can
        // tell its own stop from a bad answer.
        if (!perRow(row)) return Status::failed(Failure::Invalid);
    }
    return {};
}

Gateway::Result<QList<MessageGateway::Contact>> MessageGateway::contacts(qint32 ownFirmId) {
    try {
        GetData db;
        // The UNION joins receivers of sent rows with senders of received rows and drops duplicate
        // id-and-name pairs. A partner stored under two names therefore appears once per name.
        // Both placeholders take ownFirmId.
        const LocalDb::RecordSetPtr rs = db.GetXIXI(
            QStringLiteral("SELECT DISTINCT QYXX_ID, QYXX FROM XIXI WHERE USER_ID = ? "
                           "UNION SELECT DISTINCT USER_ID AS QYXX_ID, USERNAME AS QYXX FROM XIXI "
                           "WHERE QYXX_ID = ?"),
            {ownFirmId, ownFirmId});
        QList<Contact> out;
        // An empty record set returns at once, before any move to a first record.
        if (rs->recordCount() == 0) return out;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            out.append(
                {rs->value(QStringLiteral("QYXX_ID")).toInt(), rs->text(QStringLiteral("QYXX"))});
        return out;
    } catch (const LocalDb::DbError &e) {
        return Status::failed(Failure::LocalDb, e.text());
    }
}

Gateway::Result<QList<MessageGateway::Stored>> MessageGateway::conversation(qint32 partnerId) {
    try {
        GetData db;
        // The query matches rows where the partner is the receiver or the sender. They are sorted
        // newest dtime first, and equal times by descending id.
        const LocalDb::RecordSetPtr rs =
            db.GetXIXI(QStringLiteral("SELECT * FROM XIXI WHERE QYXX_ID = ? OR USER_ID = ? "
                                      "ORDER BY dtime DESC, id DESC"),
                       {partnerId, partnerId});
        QList<Stored> out;
        if (rs->recordCount() == 0) return out;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            out.append({rs->value(QStringLiteral("id")).toInt(), rs->text(QStringLiteral("dtime")),
                        rs->value(QStringLiteral("qyxx_id")).toInt() == partnerId,
                        rs->text(QStringLiteral("content"))});
        return out;
    } catch (const LocalDb::DbError &e) {
        return Status::failed(Failure::LocalDb, e.text());
    }
}
