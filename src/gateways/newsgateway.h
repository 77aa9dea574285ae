#pragma once
// The news and document trees on the portal: entries of the portal and of
// the member's firm, read level by level under their parent, each with a
// title, a published flag and a body. The firm saves its own entries.
#include "gateways/result.h"

#include <QString>

#include <functional>
#include <optional>

class NewsGateway {
public:
    enum class Family { News, Documents };

    // One entry of a level: the id as the portal wrote it, the title, the
    // published flag and whether the member's firm owns it.
    struct Entry {
        QString id;
        QString title;
        bool published = false;
        bool own = false;
    };
    // Takes an entry; false ends the read there (its key is already listed).
    using TakeEntry = std::function<bool(const Entry &entry)>;
    // Takes the stored id of a save; false when it cannot be used.
    using TakeId = std::function<bool(const QString &id)>;

    explicit NewsGateway(Family family);

    // The entries under parentId (0: the top level) that are the portal's or
    // the member's firm's, in id order. A row whose owner is no whole number
    // ends the read (Invalid), as does an entry take refuses.
    Gateway::Status children(qint64 parentId, const TakeEntry &take) const;
    // The body of entry id; none when the answer holds no row.
    Gateway::Result<std::optional<QString>> body(qint64 id) const;
    // Ok when an entry's title and body can both go to the portal as they
    // are; otherwise Unsendable naming "DOCU_NO" (the title) or "DOCU" (the
    // body). A save checks its title itself; the body goes after the save,
    // so a window checks both first.
    static Gateway::Status checkTexts(const QString &title, const QString &body);
    // Saves the firm's entry id (0: a new one) under parentId and hands the
    // id the portal answered to take; sends nothing (Unsendable) for a title
    // the portal cannot keep.
    Gateway::Status save(qint64 id, qint64 parentId, const QString &title, bool published,
                         const TakeId &take) const;
    // Posts the body of entry id; fails when it did not arrive, and sends
    // nothing (Unsendable) for a body the portal cannot keep.
    Gateway::Status postBody(qint64 id, const QString &text) const;

private:
    QString table_;
    QString ownerTerm_;
};
