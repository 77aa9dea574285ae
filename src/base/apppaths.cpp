/*
 * Supplies the program's fixed title, its version from the CLIENT_VERSION_* build macros, and its
 * folder. A non-empty folder set through setProgramDir replaces the application's folder.
 */
#include "base/apppaths.h"

#include <QCoreApplication>

namespace {
// A function-local static, so the override exists on first use; an empty string means no override.
QString &programDirOverride() {
    static QString dir;
    return dir;
}
} // namespace

namespace AppInfo {
QString title() {
    return QStringLiteral("凯瑞达电子商务");
}
int versionMajor() {
    return CLIENT_VERSION_MAJOR;
}
int versionMinor() {
    return CLIENT_VERSION_MINOR;
}
int versionPatch() {
    return CLIENT_VERSION_PATCH;
}
QString versionText() {
    return QStringLiteral("%1.%2.%3").arg(versionMajor()).arg(versionMinor()).arg(versionPatch());
}
QString programDir() {
    if (!programDirOverride().isEmpty()) return programDirOverride();
    return QCoreApplication::applicationDirPath();
}
void setProgramDir(const QString &dir) {
    programDirOverride() = dir;
}
} // namespace AppInfo
