#pragma once
#include <QString>

// Names and folders of the program.
namespace AppInfo {
// Caption of message boxes, splash title and the window searched at exit.
QString title();
// "3.0.49"
QString versionText();
int versionMajor();
int versionMinor();
int versionPatch();
// The program's folder: where DATA.MDB and help.chm lie. Tests point it at a
// temporary folder.
QString programDir();
void setProgramDir(const QString &dir);
} // namespace AppInfo
