#pragma once
// The four order statistics reports, laid out over the levels of the shaped
// commands of statcommands.h:
//   rptGOKU_LEBI, rptGOKU_DAWE, rptGOKU_MONTH  "商品出入库统计单" by category,
//       partner or month: outer group, goods group, one detail row per order
//       line; sums of quantities per goods, of amounts per goods, per outer
//       group and for the report, returns in columns of their own;
//   rptXIMU_GOKU "商品订单明细表": the order lines of each goods with their sums.
#include "platform/reportlayout.h"

namespace Stats {
Report::Layout rptGOKU_LEBI();
Report::Layout rptGOKU_DAWE();
Report::Layout rptGOKU_MONTH();
Report::Layout rptXIMU_GOKU();

// Registers the four layouts with the report registry (once per process).
void registerReports();
} // namespace Stats
