#pragma once
#include <QString>

#include <functional>

// The connection check in front of a click of the lookup windows. The check
// itself tells the user of a failure only when it starts dialling; otherwise
// the click would do nothing without a word, so the window says it with the
// check's own text through `say` (its status bar, or a message box).
namespace OnlineGate {
inline const QString FailureText = QStringLiteral("网络连接失败！！！");

bool check(const std::function<void(const QString &)> &say);
// The same, told in a message box.
bool check();
} // namespace OnlineGate
