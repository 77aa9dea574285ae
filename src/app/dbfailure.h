#pragma once
#include "gateways/result.h"

// The two message boxes a window shows when a gateway could not read or
// write DATA.MDB: "网络锁定失败，操作无效" (unless the caller names another
// first text), then the error ("number: description") the gateway returned.
void showDbFailure(const Gateway::Status &failed, const QString &firstText = QString());
