/*
 * Keeps each member's reachability in qyxx (its address and online flag, set at login and cleared
 * at logout) and stores relayed messages in the product folder's XIXI table. The insert page
 * checks its parameters in order (session, table name, structure number, receiver id), then reads
 * both firms in one query, then writes the row inside a write transaction. Every refusal is an
 * Answer::noData page with its reason; success answers a one-cell row holding the new message id.
 */
#include "messagepages.h"

#include "fieldvalue.h"
#include "portalstore.h"
#include "tabledef.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {
const QString ProductFolder = QStringLiteral("_vti_product");
constexpr qint64 MaxId = 2147483647;
} // namespace

MessagePages::MessagePages(PortalStore &store)
    : store_(store), messages_(*PortalTables::find(ProductFolder, u"XIXI")) {}

void MessagePages::signedIn(qint64 firm, const QString &address) {
    // A failed update leaves the member offline to others: they relay instead.
    store_.exec(QStringLiteral("UPDATE qyxx SET ipurl = ?, online = 1 WHERE id = ?"),
                {address, firm});
}

void MessagePages::signedOut(qint64 firm) {
    store_.exec(QStringLiteral("UPDATE qyxx SET online = 0 WHERE id = ?"), {firm});
}

PortalResponse MessagePages::insert(const ParamList &params, qint64 sessionFirm) {
    if (sessionFirm <= 0) return Answer::noData(QStringLiteral("no member session"));
    // compare returns nonzero on any difference, so a missing stable (empty after value_or) is
    // refused, while " XiXi " passes after trimming.
    if (paramValue(params, u"stable")
            .value_or(QString())
            .trimmed()
            .compare(u"xixi", Qt::CaseInsensitive))
        return Answer::noData(QStringLiteral("unknown table"));
    // An absent structn is accepted; only a present value other than "7" after trimming is
    // refused.
    if (const auto structn = paramValue(params, u"structn"); structn && structn->trimmed() != u"7")
        return Answer::noData(QStringLiteral("structure number not understood"));
    const auto receiver =
        FieldValue::integer(paramValue(params, u"QYXX_ID").value_or(QString()).trimmed(), 1, MaxId);
    if (!receiver) return Answer::noData(QStringLiteral("receiver not understood"));

    QSqlQuery q(store_.db());
    // When the receiver is the sender's own firm, only one row comes back and it sets both flags,
    // so a member may message itself.
    q.prepare(QStringLiteral("SELECT id, qiye FROM qyxx WHERE id IN (?, ?)"));
    q.addBindValue(*receiver);
    q.addBindValue(sessionFirm);
    if (!q.exec()) return Answer::noData(QStringLiteral("the members could not be read"));
    bool receiverKnown = false;
    QString senderName;
    bool senderKnown = false;
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        if (id == *receiver) receiverKnown = true;
        if (id == sessionFirm) {
            senderKnown = true;
            senderName = q.value(1).toString();
        }
    }
    if (!receiverKnown || !senderKnown) return Answer::noData(QStringLiteral("no such member"));

    // USER_ID and USERNAME from the request are ignored here: the sender's id and name come from
    // the session's firm row. dtime is the server's local time.
    const QList<QPair<QString, QVariant>> values = {
        {QStringLiteral("qyxx_id"), *receiver},
        {QStringLiteral("qyxx"), paramValue(params, u"QYXX").value_or(QString())},
        {QStringLiteral("user_id"), sessionFirm},
        {QStringLiteral("username"), senderName},
        {QStringLiteral("dtime"),
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {QStringLiteral("content"), paramValue(params, u"CONTENT").value_or(QString())}};
    WriteTransaction tx(store_);
    if (!tx.started()) return Answer::noData(QStringLiteral("the store could not be locked"));
    const auto id = store_.insert(messages_, values);
    // A failed commit is refused like a failed insert, so an id is answered only for a committed
    // row.
    if (!id || !tx.commit())
        return Answer::noData(QStringLiteral("the message could not be stored: ") +
                              store_.lastError());
    return Answer::row({QString::number(*id)});
}
