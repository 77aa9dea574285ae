#include "gateways/memberanswer.h"
#include "base/session.h"
#include "net/portalread.h"

#include <limits>
#include <optional>

namespace {
// A whole number that fits an id (32 bits); nothing for any other text.
std::optional<int> idNumber(const QString &cell) {
    bool ok = false;
    const qlonglong v = cell.trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}
} // namespace

namespace MemberAnswer {
Outcome read(const QString &address) {
    bool refused = false;
    bool badCell = false;
    int rowsRead = 0;
    auto numeric = [&badCell](const QString &cell, int &target) {
        const std::optional<int> v = idNumber(cell);
        if (v)
            target = *v;
        else
            badCell = true;
        return v.has_value();
    };
    const bool ok = PortalRead::rows(address, 7, [&](const QStringList &cells) {
        if (refused || badCell) return;
        if (!numeric(cells.at(0), session().OwnFirmId)) return;
        if (session().OwnFirmId == 0) {
            refused = true;
            return;
        }
        session().OwnUserNo = cells.at(1);
        session().OwnFirmName = cells.at(2);
        if (!numeric(cells.at(3), session().FetchMode)) return;
        if (!numeric(cells.at(4), session().OwnTradeId)) return;
        session().OwnTradeName = cells.at(5);
        if (!numeric(cells.at(6), session().MemberLevel)) return;
        ++rowsRead;
    });
    if (refused) return Outcome::Refused;
    if (!ok || badCell || rowsRead == 0) return Outcome::Failed;
    return Outcome::Accepted;
}
} // namespace MemberAnswer
