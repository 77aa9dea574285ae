#pragma once
// Values one window leaves for the next one it opens.
#include <QString>

namespace Handover {
inline int SelectedProvinceId = 0;
inline int AttributeKind = 0; // 0 goods and pictures, 1 services, 2 brands
} // namespace Handover
