#pragma once
#include "answer.h"
#include "formdecode.h"
#include "recordowner.h"

class PortalStore;

// The write family of "_vti_product": the record save (GET), the long-text
// post (POST) and the delete. Each runs on the store's writer for the firm of
// the caller's session and touches only that firm's records.
class WritePages {
public:
    explicit WritePages(PortalStore &store) : store_(store) {}
    PortalResponse save(const ParamList &params, qint64 firm);
    PortalResponse textPost(const ParamList &params, qint64 firm);
    PortalResponse remove(const ParamList &params, qint64 firm);

    // The refusal of a save or a text post: cell 1 is 0.
    static PortalResponse refused(const QString &why);
    // The refusal of a delete: no row (a row with 0 confirms a deletion).
    static PortalResponse notDeleted(const QString &why);

private:
    // The owner columns of a record of a table with several (an order's
    // buyer and seller) as stored; empty for other tables.
    std::optional<RecordOwner::Values> ownersOf(const TableDef &table, qint64 id);

    PortalStore &store_;
};
