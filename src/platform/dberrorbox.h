#pragma once
#include "localdb/dberror.h"

namespace LocalDb {
// The two message boxes the windows show when a database operation failed:
// `firstText` ("网络锁定失败，操作无效" unless the caller names another), then the error's
// number, ": " and description. Both OK only, with the application title.
void showDbError(const DbError &error, const QString &firstText = QString());
} // namespace LocalDb
