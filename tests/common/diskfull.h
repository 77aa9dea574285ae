#pragma once
// A full disk under SQLite, for tests: an SQLite file system layered over the default one that
// refuses writes (SQLITE_FULL) while it is switched on. It becomes SQLite's default, so the
// program's connections opened after install() use it.
namespace DiskFull {
enum class Files {
    None,         // writes go through
    All,          // the database file, its journal and its WAL file
    DatabaseOnly, // only the database file itself (the disk fills while a commit writes it)
};
void install();
void set(Files refused);
} // namespace DiskFull
