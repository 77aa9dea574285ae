#pragma once
#include "formdecode.h"

#include <QHash>
#include <QString>
#include <chrono>
#include <functional>

// Shapes of reads of records that ran past what the server's thread allows
// a read (its time or its answer) on a reader's thread a short while ago. A
// read of such a shape goes straight to the reader threads instead of
// paying for an attempt on the server's thread first that would be stopped:
// a shape stays known while its reads keep running past the bounds, and is
// tried there again once none has for `expiry`, so a read that became cheap
// comes back.
// A shape is the page, the table, the field list, the condition (its
// values decide the cost: a rare term or a small firm reads few rows) and
// the ordering; the page asked and its size are not part of it. Used on one
// thread.
class OverrunShapes {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    explicit OverrunShapes(Now now = {}, std::chrono::milliseconds expiry = Expiry,
                           qsizetype capacity = Capacity);

    static QString shapeOf(const QString &page, const ParamList &params);
    // True while a read of the shape ran past the bounds within the expiry.
    bool recent(const QString &shape) const;
    // A read of the shape ran past the bounds now. Past the capacity, the
    // shape known longest without such a read is forgotten.
    void ranPast(const QString &shape);
    qsizetype size() const { return seen_.size(); }

    static constexpr std::chrono::milliseconds Expiry{10000};
    static constexpr qsizetype Capacity = 256;

private:
    Clock::time_point now() const { return now_ ? now_() : Clock::now(); }

    Now now_;
    std::chrono::milliseconds expiry_;
    qsizetype capacity_;
    QHash<QString, Clock::time_point> seen_; // the last read past the bounds
};
