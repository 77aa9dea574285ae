#pragma once

// The connection check of a member's click that needs the portal: true when
// the portal can be reached. Otherwise the member is told "网络连接失败！！！"
// in the program's message window (unless the check already said so on its
// way to dialling), and the click does nothing more.
bool CheckConnectionForClick();
