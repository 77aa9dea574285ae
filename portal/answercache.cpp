/*
 * Caches read-page answers under a key of page and read parameters, valid only for the store stamp
 * that the last find() recorded. find() compares the store's current stamp with that one and drops
 * every entry on any difference. keep() stores an answer only when its read began under that same
 * stamp, so find() must run before the read and keep() after it.
 */
#include "answercache.h"

#include "readpages.h"
#include "tabledef.h"

namespace {
// Every parameter a read page looks at.
constexpr QStringView ReadParams[] = {u"STABLE",  u"STRDATA", u"STOTHER",
                                      u"STORDER", u"STPAGE",  u"STPAGESIZE"};

bool sameForEveryCaller(const TableDef &table) {
    if (table.privateRows) return false;
    for (const ColumnDef &c : table.columns) {
        if (c.memberOnly) return false;
    }
    return true;
}
} // namespace

QString AnswerCache::keyOf(const QString &page, const TableDef *table, const ParamList &params) {
    // No table, or a table with private rows or any member-only column, gives an empty key, and
    // keep() refuses an empty key.
    if (!table || !sameForEveryCaller(*table)) return {};
    return PageParams::key(page, params, ReadParams);
}

void AnswerCache::clear() {
    answers_.clear();
    bytes_ = 0;
}

const PortalResponse *AnswerCache::find(const QString &key) {
    const std::optional<PortalStore::DataStamp> now = store_.dataStamp();
    // A missing stamp also clears the cache and is recorded, so keep() refuses everything until a
    // later find() sees a real stamp.
    if (!now || now != stamp_) {
        clear();
        stamp_ = now;
        return nullptr;
    }
    const auto it = answers_.constFind(key);
    return it == answers_.constEnd() ? nullptr : &*it;
}

void AnswerCache::keep(const QString &key, const PortalResponse &answer,
                       const std::optional<PortalStore::DataStamp> &readAt) {
    if (key.isEmpty() || !stamp_ || readAt != stamp_ || !Answer::isData(answer)) return;
    // The cost is the body bytes plus the key at two bytes per character: a 1000-byte body under a
    // 50-character key costs 1100.
    const qsizetype size = answer.body.size() + key.size() * 2;
    if (size > MaxAnswerBytes) return;
    // Reaching either limit empties the whole cache instead of evicting single entries.
    if (answers_.size() >= MaxEntries || bytes_ + size > MaxBytes) clear();
    bytes_ += size;
    // The cache's bytes are bounded here: a kept answer holds no room of the
    // budget of answers in flight.
    PortalResponse kept = answer;
    kept.hold.reset();
    answers_.insert(key, std::move(kept));
}
