/*
 * Reads the portal's seven-cell member answer through PortalRead, checks each row's numeric cells
 * and writes valid rows into the session, then ranks the read's flags into one outcome.
 */
#include "gateways/memberanswer.h"
#include "base/session.h"
#include "net/portalread.h"

#include <limits>
#include <optional>

namespace MemberAnswer {
std::optional<int> idNumber(const QString &cell) {
    bool ok = false;
    const qlonglong v = cell.trimmed().toLongLong(&ok);
    // The range check comes before the narrowing cast: "4294967296" parses as a long long but
    // exceeds int, so it gives nothing instead of wrapping.
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

QString busyText() {
    return QStringLiteral("网站繁忙，请稍后再试");
}

Outcome read(const QString &address) {
    bool busy = false;
    bool refused = false;
    bool badCell = false;
    int rowsRead = 0;
    const bool ok = PortalRead::rows(
        address, 7,
        [&](const QStringList &cells) {
            // Once a row is refused or bad, later rows are skipped, so nothing after it is
            // written.
            if (refused || badCell) return;
            const std::optional<int> firmId = idNumber(cells.at(0));
            if (!firmId) {
                badCell = true;
                return;
            }
            if (*firmId == 0) {
                session().clearFirm();
                refused = true;
                return;
            }
            const std::optional<int> fetchMode = idNumber(cells.at(3));
            const std::optional<int> tradeId = idNumber(cells.at(4));
            const std::optional<int> level = idNumber(cells.at(6));
            // All three numbers are checked before the session is touched.
            if (!fetchMode || !tradeId || !level) {
                badCell = true;
                return;
            }
            session().setPortalMember(
                {*firmId, cells.at(1), cells.at(2), *fetchMode, *tradeId, cells.at(5), *level});
            ++rowsRead;
        },
        &busy);
    // Busy outranks everything; a refusal outranks a failed transfer, since the refused row has
    // already cleared the firm.
    if (busy) return Outcome::Busy;
    if (refused) return Outcome::Refused;
    if (!ok || badCell || rowsRead == 0) return Outcome::Failed;
    return Outcome::Accepted;
}
} // namespace MemberAnswer
