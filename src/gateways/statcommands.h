#pragma once
// The shaped commands of the order statistics: for the member's purchases or
// sales, one command per report kind over the local order copies (GOHU
// headers, GOKU lines), built from the conditions of statfilters.h.
#include "gateways/statfilters.h"
#include "localdb/shapedrecordset.h"

namespace Stats {

// The shaped command of a kind and direction for the member `ownFirmId`.
LocalDb::ShapeCommand command(Kind kind, Direction direction, qint64 ownFirmId,
                              const Filters &filters);

} // namespace Stats
