#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// Common set-up of a test process: the program's names and Chinese locale, the
// message window's peer port on loopback, the member state and settings in
// memory reset. A test that links the window fixtures (test_support) also gets
// message boxes and file dialogs scripted, every window registered and the data
// layers' views installed.
namespace TestEnv {
void init();
// Resets member state, settings in memory and the settings store's file (and,
// with the window fixtures, the logs of message boxes and file dialogs).
void resetState();
// Window tests only (test_support): unloads every loaded window and lets the
// deletions they leave run.
void unloadForms();
// Set-up added by the window fixtures: `init` runs once in init(), `reset` in
// every resetState().
void addSetUp(std::function<void()> init, std::function<void()> reset);
// Folder of the built program (DATA.MDB, help.chm).
QString binDir();
// A freshly built DATA.MDB (the program folder's copy may hold a user's data).
QString databaseTemplate();
// The bytes of the database file at path with the first page of one index overwritten: the
// header, size and schema read as before, only checking that page shows the damage. Empty
// when the file cannot be read.
QByteArray withDamagedIndex(const QString &path);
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
