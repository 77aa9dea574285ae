#pragma once
#include "answer.h"
#include "formdecode.h"

class PortalStore;
struct TableDef;

// The read family: a page of records, the page count, all matching records,
// and the column read of the public tables.
class ReadPages {
public:
    explicit ReadPages(PortalStore &store) : store_(store) {}
    PortalResponse pageQuery(const QString &folder, const ParamList &params);
    PortalResponse pageCount(const QString &folder, const ParamList &params);
    PortalResponse fieldQuery(const QString &folder, const ParamList &params);
    PortalResponse columnQuery(const ParamList &params);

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
