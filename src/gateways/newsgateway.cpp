/*
 * Reads and writes one of two portal tables, chosen in the constructor, for the news or the
 * document tree. children and body query the table by parent or by id. save writes an entry's
 * short fields and hands the stored id back. postBody then sends the long body for that id, so a
 * new entry is saved first and its body posted with the id that take received. Texts pass
 * PortalText::check before anything is sent.
 */
#include "gateways/newsgateway.h"

#include "base/session.h"
#include "gateways/portalrows.h"
#include "gateways/portaltext.h"
#include "net/portalread.h"
#include "net/portalrequests.h"

NewsGateway::NewsGateway(Family family) {
    if (family == Family::News) {
        table_ = QStringLiteral("xiwe");
        // The owner filter is opened here and closed in children with the firm id and a
        // parenthesis; it admits entries with qiye_id 0 and entries of the member's firm.
        ownerTerm_ = QStringLiteral(" and (qiye_id=0 or qiye_id=");
    } else {
        table_ = QStringLiteral("docu");
        ownerTerm_ = QStringLiteral(" and(qiye_id=0 or qiye_id=");
    }
}

Gateway::Status NewsGateway::children(qint64 parentId, const TakeEntry &take) const {
    // The condition reads P_ID=<parent> and (qiye_id=<0 or firm>), and the answer is ordered by
    // ID.
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, table_, QStringLiteral("id,docu_no,noth,qiye_id,"),
        QStringLiteral("P_ID=") + PortalValue::number(parentId) + ownerTerm_ +
            PortalValue::number(session().OwnFirmId) + QLatin1Char(')'),
        QStringLiteral("ID"));
    return PortalRows::read(address, 4, [&](const QStringList &cells) {
        qint64 owner = 0;
        // The filter lets through only owner 0 and the firm's id, so owner != 0 marks the firm's
        // own entries. An owner that is not a whole number returns false and ends the read.
        if (!PortalRows::wholeNumber(cells[3], &owner)) return false;
        // Only the exact text True, with case counted, marks an entry published.
        return take({cells[0], cells[1], cells[2] == u"True", owner != 0});
    });
}

Gateway::Result<std::optional<QString>> NewsGateway::body(qint64 id) const {
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, table_, QStringLiteral("docu,"),
        QStringLiteral("ID=") + PortalValue::number(id), QStringLiteral("ID"));
    std::optional<QString> text;
    // With several rows the last body wins. With none text stays empty, and the caller gets none
    // rather than a failure.
    if (!PortalRead::rows(address, 1, [&text](const QStringList &cells) { text = cells[0]; }))
        return Gateway::Status::failed(Gateway::Failure::Transfer);
    return text;
}

Gateway::Status NewsGateway::checkTexts(const QString &title, const QString &body) {
    return PortalText::check({{QStringLiteral("DOCU_NO"), title}, {QStringLiteral("DOCU"), body}});
}

Gateway::Status NewsGateway::save(qint64 id, qint64 parentId, const QString &title, bool published,
                                  const TakeId &take) const {
    const PortalRequest::FieldValues values{
        {QStringLiteral("QIYE_ID"), PortalValue::number(session().OwnFirmId)},
        {QStringLiteral("QIYE"), session().OwnFirmName},
        {QStringLiteral("P_ID"), PortalValue::number(parentId)},
        {QStringLiteral("DOCU_NO"), title},
        {QStringLiteral("NOTH"), PortalValue::truth(published)}};
    // All five fields are checked, not only the title, and nothing is sent when any of them fails.
    if (Gateway::Status sendable = PortalText::check(values); !sendable) return sendable;
    const QString address =
        PortalRequest::saveQuery(table_, PortalRequest::recordCondition(table_, id), values);
    // The first cell of each answer row is the stored id, and a false from take ends the read.
    return PortalRows::read(address, 1, [&](const QStringList &cells) { return take(cells[0]); });
}

Gateway::Status NewsGateway::postBody(qint64 id, const QString &text) const {
    if (Gateway::Status sendable = PortalText::check(QStringLiteral("DOCU"), text); !sendable)
        return sendable;
    const PostHandle post = PortalRead::post(PortalRequest::textPost(
        table_, PortalRequest::recordCondition(table_, id), QStringLiteral("DOCU"), text));
    // A null handle and a wait that reports no arrival both become Transfer; the call blocks until
    // wait returns.
    if (post && post->wait()) return {};
    return Gateway::Status::failed(Gateway::Failure::Transfer);
}
