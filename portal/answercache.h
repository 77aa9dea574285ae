#pragma once
#include "answer.h"
#include "formdecode.h"
#include "portalstore.h"

#include <QHash>
#include <QString>
#include <optional>

struct TableDef;

// Answers of the open read pages (a page of records, the page count, all
// matching records) kept for the next request of the same page with the
// same parameters. The entries belong to one state of the store: any commit
// (through the writer, another connection or another program) and any
// change made on the reading connection itself drops them all before the
// next lookup, so a read that follows a write never sees an older answer.
// Only tables whose answers are the same for every caller are kept: none
// with private rows or member-only columns. Used on one thread.
class AnswerCache {
public:
    explicit AnswerCache(PortalStore &store) : store_(store) {}

    // The key of a read page's answer: the page and the values of the
    // parameters the read looks at (names match without regard to case, the
    // first of a name counts, as the pages read them); empty when its
    // answers depend on the caller (or name no table) and are never kept.
    static QString keyOf(const QString &page, const TableDef *table, const ParamList &params);

    // The answer kept under key for the store as it is now, or null. Checks
    // the store's state: call it right before the read whose answer keep()
    // may then hold.
    const PortalResponse *find(const QString &key);
    // The state of the store the last find() saw.
    std::optional<PortalStore::DataStamp> stamp() const { return stamp_; }
    // Keeps a data answer read after a find() that saw the state `readAt`,
    // unless the entries belong to another state by now (a read elsewhere
    // may end after a write). Any other answer, or one too large, is not
    // kept.
    void keep(const QString &key, const PortalResponse &answer,
              const std::optional<PortalStore::DataStamp> &readAt);

    static constexpr qsizetype MaxBytes = 32 * 1024 * 1024;
    static constexpr qsizetype MaxAnswerBytes = 1024 * 1024;
    static constexpr qsizetype MaxEntries = 4096;

private:
    void clear();

    PortalStore &store_;
    std::optional<PortalStore::DataStamp> stamp_; // the state the entries belong to
    QHash<QString, PortalResponse> answers_;
    qsizetype bytes_ = 0;
};
