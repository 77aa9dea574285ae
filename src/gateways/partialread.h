#pragma once
// A portal read that may stop part way: what was read before a failure is
// kept with the status, since the windows show the rows they got and then
// say that the read failed.
#include "gateways/result.h"

#include <QList>

#include <optional>

namespace Gateway {

template <class T> struct Partial {
    T value{};
    Status status;
    bool ok() const { return status.ok(); }
};

// The rows of a list read, in answer order.
template <class Row> using PartialRows = Partial<QList<Row>>;
// A number read from a one-cell answer (a page count): none when the answer
// held no row.
using PartialNumber = Partial<std::optional<qint64>>;

} // namespace Gateway
