/*
 * Wraps SQLite's default VFS in a shim that forwards every file call to the wrapped file, except
 * writes, which it answers with SQLITE_FULL while the shared refusal switch covers that file.
 * install() builds and registers the shim once; set() flips the switch, which is read on each
 * write, so a test can fill the disk partway through a run. Each shim file records whether it is
 * the main database, so that DatabaseOnly spares journals and WAL files.
 */
#include "diskfull.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace {
// Atomic because set() and the writes it governs may run on different threads.
std::atomic<DiskFull::Files> g_refused{DiskFull::Files::None};
sqlite3_vfs *g_base = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_io;

// Sits at the start of the block SQLite allocates for each open file (szOsFile). The wrapped VFS's
// own file struct follows it directly, and shimOpen points real at it.
struct ShimFile {
    sqlite3_file base;
    sqlite3_file *real;
    bool mainDb;
};

sqlite3_file *real(sqlite3_file *f) {
    return reinterpret_cast<ShimFile *>(f)->real;
}

// Reads the switch on every call, so a change made by set() takes effect on the next write, even
// inside an open transaction.
int shimWrite(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
    const DiskFull::Files refused = g_refused.load();
    const bool mainDb = reinterpret_cast<ShimFile *>(f)->mainDb;
    if (refused == DiskFull::Files::All || (refused == DiskFull::Files::DatabaseOnly && mainDb))
        return SQLITE_FULL;
    return real(f)->pMethods->xWrite(real(f), data, amount, offset);
}

int shimClose(sqlite3_file *f) {
    return real(f)->pMethods->xClose(real(f));
}
int shimRead(sqlite3_file *f, void *data, int amount, sqlite3_int64 offset) {
    return real(f)->pMethods->xRead(real(f), data, amount, offset);
}
int shimTruncate(sqlite3_file *f, sqlite3_int64 size) {
    return real(f)->pMethods->xTruncate(real(f), size);
}
int shimSync(sqlite3_file *f, int flags) {
    return real(f)->pMethods->xSync(real(f), flags);
}
int shimFileSize(sqlite3_file *f, sqlite3_int64 *size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int shimLock(sqlite3_file *f, int level) {
    return real(f)->pMethods->xLock(real(f), level);
}
int shimUnlock(sqlite3_file *f, int level) {
    return real(f)->pMethods->xUnlock(real(f), level);
}
int shimCheckReservedLock(sqlite3_file *f, int *out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int shimFileControl(sqlite3_file *f, int op, void *arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int shimSectorSize(sqlite3_file *f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int shimDeviceCharacteristics(sqlite3_file *f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int shimShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out) {
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int shimShmLock(sqlite3_file *f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void shimShmBarrier(sqlite3_file *f) {
    real(f)->pMethods->xShmBarrier(real(f));
}
int shimShmUnmap(sqlite3_file *f, int deleteFlag) {
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int shimFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out) {
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int shimUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *p) {
    return real(f)->pMethods->xUnfetch(real(f), offset, p);
}

// pMethods is cleared first and set to the shim's methods only when the real open succeeded and
// set its own methods, because SQLite calls xClose only on files whose pMethods is non-null.
int shimOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags) {
    auto *shim = reinterpret_cast<ShimFile *>(file);
    shim->base.pMethods = nullptr;
    // shim + 1 is the first byte past ShimFile, inside the block sized in install().
    shim->real = reinterpret_cast<sqlite3_file *>(shim + 1);
    shim->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int rc = g_base->xOpen(g_base, name, shim->real, flags, outFlags);
    if (rc == SQLITE_OK && shim->real->pMethods) shim->base.pMethods = &g_io;
    return rc;
}
} // namespace

namespace DiskFull {
void install() {
    // Repeat calls do nothing. The base is captured only the first time, before the shim becomes
    // the default, so the shim never wraps itself.
    if (g_base) return;
    g_base = sqlite3_vfs_find(nullptr);
    g_vfs = *g_base;
    g_vfs.zName = "diskfull";
    // Example: a base file size of 120 bytes gives sizeof(ShimFile) + 120 bytes per open file.
    g_vfs.szOsFile = int(sizeof(ShimFile)) + g_base->szOsFile;
    g_vfs.xOpen = shimOpen;
    std::memset(&g_io, 0, sizeof g_io);
    // Version 3 makes SQLite use the shared-memory and memory-map entries set below.
    g_io.iVersion = 3;
    g_io.xClose = shimClose;
    g_io.xRead = shimRead;
    g_io.xWrite = shimWrite;
    g_io.xTruncate = shimTruncate;
    g_io.xSync = shimSync;
    g_io.xFileSize = shimFileSize;
    g_io.xLock = shimLock;
    g_io.xUnlock = shimUnlock;
    g_io.xCheckReservedLock = shimCheckReservedLock;
    g_io.xFileControl = shimFileControl;
    g_io.xSectorSize = shimSectorSize;
    g_io.xDeviceCharacteristics = shimDeviceCharacteristics;
    g_io.xShmMap = shimShmMap;
    g_io.xShmLock = shimShmLock;
    g_io.xShmBarrier = shimShmBarrier;
    g_io.xShmUnmap = shimShmUnmap;
    g_io.xFetch = shimFetch;
    g_io.xUnfetch = shimUnfetch;
    sqlite3_vfs_register(&g_vfs, 1);
}

// Takes effect at the next write of any connection opened through the shim; nothing is queued or
// retried.
void set(Files refused) {
    g_refused = refused;
}
} // namespace DiskFull
