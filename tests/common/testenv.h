#pragma once
#include <QString>
#include <QTemporaryDir>

// Common set-up of a test process: message boxes and file dialogs scripted,
// every window registered, the member state and settings in memory reset.
namespace TestEnv {
void init();
// Resets member state, settings in memory and the settings store's file.
void resetState();
// Unloads every loaded window and lets the deletions they leave run.
void unloadForms();
// Folder of the built program (DATA.MDB, help.chm).
QString binDir();
// A freshly built DATA.MDB (the program folder's copy may hold a user's data).
QString databaseTemplate();
// The source tree (data/, fixtures).
QString sourceDir();
} // namespace TestEnv

// A temporary program folder holding fresh copies of DATA.MDB and help.chm; it
// becomes the program's folder while the object lives.
class TempProgramDir {
public:
    explicit TempProgramDir(bool withDatabase = true, bool withHelp = true);
    ~TempProgramDir();
    QString path() const { return dir_.path(); }
    QString databasePath() const;

private:
    QTemporaryDir dir_;
};
