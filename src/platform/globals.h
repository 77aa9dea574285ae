#pragma once
// Process-wide state shared by every window: the member state written by the
// login, the settings held in memory, and the values windows hand to each other.
#include <QString>

namespace Member {
inline int OwnFirmId = 0;   // portal id of the logged-in firm (0 = nobody)
inline int OwnLocalId = 0;  // id of the matching row of the local QYXX table
inline QString OwnUserNo;   // member number
inline QString OwnFirmName; // member (firm) name
inline int OwnTradeId = 0;  // trade of the member
inline QString OwnTradeName;
inline int MemberLevel = 0; // 0 免费用户, 1 正式用户, 2 VIP用户
inline bool LoggedIn = false;
inline int LoginMode = 0; // 0 none, 1 portal, 2 local only
inline int FetchMode = 0; // 0 none, 1 through the relay page, 2 direct
} // namespace Member

namespace Config {
inline QString WebRoot;    // "HTTP://" + server + "/"
inline int AccessType = 0; // 0 system settings, 1 direct, 2 proxy list
inline QString Proxy;      // "HTTP=a:80 HTTP=b:8080"
inline int AutoDial = 0;
inline int AutoPeerFlag = 0;
inline int PageSize = 0; // rows per page of the paged lists
inline int ViewPict = 0; // 1: windows show record pictures
} // namespace Config

namespace Handover {
inline int SelectedFirmId = 0;
inline QString SelectedFirmName;
inline int SelectedGoodsId = 0;
inline int SelectedBrandId = 0;
inline int CurrentOrderId = 0; // business order to open, 0 = new
inline int CurrentDihuId = 0;  // consumer order to open
inline int SelectedProvinceId = 0;
inline int AttributeKind = 0; // 0 goods and pictures, 1 services, 2 brands
} // namespace Handover

// Resets the member state to "nobody logged in".
void resetMemberState();
