#pragma once
#include <QString>

// One running copy per user: a lock file in the user's runtime folder, held by
// an advisory lock of the operating system. The system drops that lock when
// its process ends in any way (also killed), so a copy that died leaves
// nothing that blocks the next start. The copy holding the lock also listens
// on a local socket beside it, where a second start asks it to come forward.
namespace SingleInstance {
// True when this process now holds the lock; false when another copy does.
bool acquire();
void release();
// Asks the copy holding the lock to bring its window to the front; true when
// it answered. Waits up to timeoutMs for a copy that is still starting.
bool bringRunningCopyForward(int timeoutMs = 3000);
QString lockPath();
QString socketPath();
} // namespace SingleInstance
