/*
 * Reads and writes the forum tables of the portal. Boards, posts and board saves go through
 * PortalRows::read, which hands each row to the caller's take callback, and a false from that
 * callback ends the read. A post's text and a deletion are read directly with PortalRead, so the
 * answer is judged here. The session's own firm id and name fill the board condition and the saved
 * board values, and a board's values are checked with PortalText before any request is built.
 */
#include "gateways/forumgateway.h"

#include "base/session.h"
#include "gateways/portalrows.h"
#include "gateways/portaltext.h"
#include "net/portalread.h"
#include "net/portalrequests.h"

namespace {
const QString Boards = QStringLiteral("forum");
const QString Posts = QStringLiteral("publish");
} // namespace

Gateway::Status ForumGateway::boards(const TakeBoard &take) {
    const QString address = PortalRequest::fieldQuery(
        PortalRequest::Folder::Product, Boards, QStringLiteral("id,forum_name,border_id,"),
        QStringLiteral("border_id=0 or border_id=") + PortalValue::number(session().OwnFirmId),
        QStringLiteral("ID"));
    // Three cells per row. An owner cell that does not parse as a whole number makes the callback
    // return false. Any nonzero owner counts as own, and since border_id is limited to 0 or the
    // firm's id, nonzero means the member firm's board.
    return PortalRows::read(address, 3, [&](const QStringList &cells) {
        qint64 owner = 0;
        if (!PortalRows::wholeNumber(cells[2], &owner)) return false;
        return take({cells[0], cells[1], owner != 0});
    });
}

Gateway::Status ForumGateway::posts(qint64 parentId, bool underBoard, const TakePost &take) {
    const QString condition =
        underBoard ? QStringLiteral("p_id=0 and forum_id=") + PortalValue::number(parentId)
                   : QStringLiteral("P_ID=") + PortalValue::number(parentId);
    const QString address =
        PortalRequest::fieldQuery(PortalRequest::Folder::Product, Posts,
                                  QStringLiteral("id,content,"), condition, QStringLiteral("ID"));
    return PortalRows::read(address, 2, [&](const QStringList &cells) {
        return take({cells[0], cells[1]});
    });
}

Gateway::Result<std::optional<QString>> ForumGateway::postText(qint64 id) {
    const QString address =
        PortalRequest::fieldQuery(PortalRequest::Folder::Product, Posts,
                                  QStringLiteral("user_name,publish_time,return_num,content,"),
                                  QStringLiteral("ID=") + PortalValue::number(id));
    std::optional<QString> text;
    // Each row overwrites text, so with several rows the last one wins. With no row, text stays
    // unset and the call still succeeds.
    if (!PortalRead::rows(address, 4, [&text](const QStringList &cells) {
            text = cells.join(QStringLiteral("\r\n"));
        }))
        return Gateway::Status::failed(Gateway::Failure::Transfer);
    return text;
}

Gateway::Status ForumGateway::saveBoard(qint64 id, const QString &name, bool shown,
                                        const TakeId &take) {
    const PortalRequest::FieldValues values{
        {QStringLiteral("BORDER_ID"), PortalValue::number(session().OwnFirmId)},
        {QStringLiteral("BORDER_NAME"), session().OwnFirmName},
        {QStringLiteral("FORUM_NAME"), name},
        {QStringLiteral("NOTH"), PortalValue::truth(shown)}};
    if (Gateway::Status sendable = PortalText::check(values); !sendable) return sendable;
    const QString address =
        PortalRequest::saveQuery(Boards, PortalRequest::recordCondition(Boards, id), values);
    return PortalRows::read(address, 1, [&](const QStringList &cells) { return take(cells[0]); });
}

Gateway::Status ForumGateway::deletePost(qint64 id) {
    bool confirmed = false;
    const bool read =
        PortalRead::rows(PortalRequest::deleteQuery(Posts, id), 1, [&](const QStringList &cells) {
            // v starts at -1 so that a cell which fails to parse never confirms. Only a cell
            // reading exactly 0 sets confirmed, and any such row is enough.
            qint64 v = -1;
            if (PortalRows::wholeNumber(cells[0], &v) && v == 0) confirmed = true;
        });
    if (!read) return Gateway::Status::failed(Gateway::Failure::Transfer);
    if (!confirmed) return Gateway::Status::failed(Gateway::Failure::Refused);
    return {};
}
