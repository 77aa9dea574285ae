#include "singleinstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#include <memory>

namespace {
std::unique_ptr<QLockFile> &lock() {
    static std::unique_ptr<QLockFile> l;
    return l;
}
} // namespace

namespace SingleInstance {
QString lockPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("portal-client.lock"));
}

bool acquire() {
    if (lock() && lock()->isLocked()) return true;
    lock() = std::make_unique<QLockFile>(lockPath());
    lock()->setStaleLockTime(0); // a lock is stale only when its process is gone
    if (lock()->tryLock(0)) return true;
    lock().reset();
    return false;
}

void release() {
    lock().reset();
}
} // namespace SingleInstance
