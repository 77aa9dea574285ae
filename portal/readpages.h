#pragma once
#include "answer.h"
#include "formdecode.h"

class PortalStore;
struct TableDef;

// The read family: a page of records, the page count, all matching records,
// and the column read of the public tables. `firm` is the firm of the
// caller's member session, 0 without one: private records (messages,
// orders) and member-only columns (where a member is online) need one, and
// private records are answered only where that firm is a party.
class ReadPages {
public:
    explicit ReadPages(PortalStore &store) : store_(store) {}
    PortalResponse pageQuery(const QString &folder, const ParamList &params, qint64 firm = 0);
    PortalResponse pageCount(const QString &folder, const ParamList &params, qint64 firm = 0);
    PortalResponse fieldQuery(const QString &folder, const ParamList &params, qint64 firm = 0);
    PortalResponse columnQuery(const ParamList &params);

    // The refusal of a read that needs a member session: no data, and the
    // header that tells the client its login is gone.
    static PortalResponse noSession();

private:
    PortalStore &store_;
};

namespace PageParams {
// The table a STABLE (or stable) parameter names in that folder.
const TableDef *table(const QString &folder, const ParamList &params, QStringView name = u"STABLE");
// Rows per page: missing, 0 or less count as 10; no value above 32767 or for
// anything but a number.
std::optional<qint64> pageSize(const ParamList &params);
} // namespace PageParams
