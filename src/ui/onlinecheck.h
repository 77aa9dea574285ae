#pragma once
#include <QString>

#include <functional>

// The connection check of a member's click that needs the portal: true when
// the portal can be reached. Otherwise the member is told "网络连接失败！！！"
// (unless the check already said so on its way to dialling), and the click
// does nothing more.

// Told in the program's message window.
bool CheckConnectionForClick();
// Told through say (a window's status bar, say).
bool CheckConnectionForClick(const std::function<void(const QString &)> &say);
