#pragma once
// The forum on the portal: the boards (the portal's and the member firm's),
// the posts under a board or a post, a post's text, the firm's own boards
// saved and posts deleted.
#include "gateways/result.h"

#include <QString>

#include <functional>
#include <optional>

class ForumGateway {
public:
    // A board: the id as the portal wrote it, its name and whether the
    // member's firm owns it.
    struct Board {
        QString id;
        QString name;
        bool own = false;
    };
    // A post: the id as the portal wrote it and its text.
    struct Post {
        QString id;
        QString content;
    };
    // Each takes one row; false ends the read there (its key is already listed).
    using TakeBoard = std::function<bool(const Board &board)>;
    using TakePost = std::function<bool(const Post &post)>;
    using TakeId = std::function<bool(const QString &id)>;

    // The portal's boards and the member firm's, in id order. A row whose
    // owner is no whole number ends the read (Invalid).
    static Gateway::Status boards(const TakeBoard &take);
    // The posts that open board parentId (underBoard) or answer post
    // parentId, in id order.
    static Gateway::Status posts(qint64 parentId, bool underBoard, const TakePost &take);
    // What the post id shows: author, time, number of replies and text, one
    // a line; none when the answer holds no row.
    static Gateway::Result<std::optional<QString>> postText(qint64 id);
    // Saves the firm's board id (0: a new one) and hands the id the portal
    // answered to take. A name the portal cannot keep sends nothing
    // (Unsendable, "FORUM_NAME").
    static Gateway::Status saveBoard(qint64 id, const QString &name, bool shown,
                                     const TakeId &take);
    // Deletes post id; Refused unless the portal confirmed it (a cell 0).
    static Gateway::Status deletePost(qint64 id);
};
