#pragma once
// Values one window leaves for the next one it opens.
#include <QString>

namespace Handover {
inline int SelectedFirmId = 0;
inline QString SelectedFirmName;
inline int SelectedGoodsId = 0;
inline int SelectedBrandId = 0;
inline int CurrentOrderId = 0; // business order to open, 0 = new
inline int CurrentDihuId = 0;  // consumer order to open
} // namespace Handover
