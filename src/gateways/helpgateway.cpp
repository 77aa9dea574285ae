/*
 * Builds portal field queries against the HELP table and hands each answer row to the caller's
 * callback, turning the read's success flag into a Gateway status. Topic keys and the online help
 * address are passed through to the portal value and request helpers.
 */
#include "gateways/helpgateway.h"

#include "net/portalread.h"
#include "net/portalrequests.h"

namespace {
const QString HelpTable = QStringLiteral("HELP");

Gateway::Status readStatus(bool ok) {
    // A successful read gives a default Status, and any failed read maps to Transfer; no other
    // failure kind comes from here.
    return ok ? Gateway::Status() : Gateway::Status::failed(Gateway::Failure::Transfer);
}
} // namespace

Gateway::Status HelpGateway::topics(qint64 parentId,
                                    const std::function<void(const Topic &)> &perTopic) {
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Login, HelpTable, QStringLiteral("id,help_no,"),
        QStringLiteral("P_ID=") + PortalValue::number(parentId));
    // Two cells per row, in the order the field list names them: the id first, then help_no.
    return readStatus(PortalRead::rows(address, 2, [&](const QStringList &cells) {
        perTopic({cells.at(0), cells.at(1)});
    }));
}

Gateway::Status HelpGateway::text(qint64 topicId,
                                  const std::function<void(const QString &)> &perText) {
    const QString address =
        PortalRequest::fieldQuery(PortalRequest::Folder::Login, HelpTable, QStringLiteral("help,"),
                                  QStringLiteral("ID=") + PortalValue::number(topicId));
    return readStatus(
        PortalRead::rows(address, 1, [&](const QStringList &cells) { perText(cells.at(0)); }));
}

qint64 HelpGateway::topicId(const QString &key) {
    return PortalValue::leadingNumber(key);
}

QString HelpGateway::onlineHelpAddress() {
    return PortalRequest::portalHelpAddress();
}
