#pragma once
// The goods catalogue report "商品目录单": one line per goods row the local
// catalogue gateway gives (its data source, all columns), with number, name,
// price and units per box, and blank quantity and amount columns for the
// customer to fill in.
#include "platform/reportlayout.h"

namespace Catalogue {
Report::Layout rptXIMU();
} // namespace Catalogue
