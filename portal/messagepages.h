#pragma once
#include "answer.h"
#include "formdecode.h"

class PortalStore;
struct TableDef;

// Member messaging on the portal: a member's address and online flag, kept
// from login to logout so that other members can reach it directly, and the
// insert page that stores a message for a member who could not be reached.
class MessagePages {
public:
    explicit MessagePages(PortalStore &store);

    // "_vti_product/_vti_insert_xixi.asp": stable xixi, structn 7, QYXX_ID,
    // QYXX, USER_ID, USERNAME, CONTENT. Needs a member's session: the sender is
    // the session's firm (its id and stored name), whatever USER_ID and
    // USERNAME say. The receiver must be a member. Answers a table with the new
    // message's id; a refusal is a page without the answer marker, which the
    // client reads as a failed relay.
    PortalResponse insert(const ParamList &params, qint64 sessionFirm);

    // A member logged in from address / logged out.
    void signedIn(qint64 firm, const QString &address);
    void signedOut(qint64 firm);

private:
    PortalStore &store_;
    const TableDef &messages_;
};
