#pragma once
#include "answer.h"
#include "condition.h"
#include "formdecode.h"

#include <chrono>
#include <optional>
#include <span>

class PortalStore;
struct TableDef;

// The read family: a page of records, the page count, all matching records,
// and the column read of the public tables. `firm` is the firm of the
// caller's member session, 0 without one: private records (messages,
// orders) and member-only columns (where a member is online) need one, and
// private records are answered only where that firm is a party.
class ReadPages {
public:
    // How far a read may go before it gives up: the answer's bounds, and the
    // time the whole read may take on the store's meter, its plan's look-ups
    // included (0: no bound).
    struct Bounds {
        TableAnswer::Bounds answer;
        std::chrono::microseconds time{0};
    };
    explicit ReadPages(PortalStore &store) : store_(store) {}
    ReadPages(PortalStore &store, const Bounds &bounds) : store_(store), bounds_(bounds) {}
    // True when the last read stopped at its short bound or at the bound on
    // its time: its answer is to be read again without them.
    bool stoppedShort() const { return stoppedShort_; }
    // What the last read of records cost on the store's meter, from its
    // first look at the store to its answer.
    std::chrono::nanoseconds lastCost() const { return lastCost_; }

    PortalResponse pageQuery(const QString &folder, const ParamList &params, qint64 firm = 0);
    PortalResponse pageCount(const QString &folder, const ParamList &params, qint64 firm = 0);
    PortalResponse fieldQuery(const QString &folder, const ParamList &params, qint64 firm = 0);
    PortalResponse columnQuery(const ParamList &params);

    // The refusal of a read that needs a member session: no data, and the
    // header that tells the client its login is gone.
    static PortalResponse noSession();

private:
    // One read within the bound on its time, from its first look at the
    // store to its answer; sets stoppedShort() and lastCost() when done.
    class Attempt;
    // The rows of a select written into the answer as they are read.
    template <typename Select> PortalResponse streamed(Select &&select);

    PortalStore &store_;
    Bounds bounds_;
    bool stoppedShort_ = false;
    std::chrono::nanoseconds lastCost_{0};
};

namespace PageParams {
// The table a STABLE (or stable) parameter names in that folder.
const TableDef *table(const QString &folder, const ParamList &params, QStringView name = u"STABLE");
// Rows per page: missing, 0 or less count as 10; no value above 32767 or for
// anything but a number.
std::optional<qint64> pageSize(const ParamList &params);
// A key of the page and the values of the parameters named (names match
// without regard to case, the first of a name counts, as the pages read
// them): each value with its length first, so that no value can pass for
// the end of another.
QString key(const QString &page, const ParamList &params, std::span<const QStringView> names);
} // namespace PageParams
