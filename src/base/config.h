#pragma once
// The settings the program holds in memory while it runs.
#include <QString>

namespace Config {
inline QString WebRoot;    // "HTTP://" + server + "/"
inline int AccessType = 0; // 0 system settings, 1 direct, 2 proxy list
inline QString Proxy;      // "HTTP=a:80 HTTP=b:8080"
inline int AutoDial = 0;
inline int AutoPeerFlag = 0;
inline int PageSize = 0; // rows per page of the paged lists
inline int ViewPict = 0; // 1: windows show record pictures
} // namespace Config
