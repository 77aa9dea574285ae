#pragma once
#include <QString>

// One running copy per user: a lock file in the user's runtime folder.
namespace SingleInstance {
// True when this process now holds the lock; false when another copy does.
bool acquire();
void release();
QString lockPath();
} // namespace SingleInstance
