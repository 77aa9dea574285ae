#pragma once
#include "platform/reportlayout.h"

namespace Orders {
// The order form "商品订货清单": both firms' details, the order's header and
// totals, one row per order line.
Report::Layout rptGOHU();
} // namespace Orders
