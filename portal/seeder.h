#pragma once
#include <QString>

class PortalStore;

// Fills the store with the seed data shipped with the emulator (tables of
// tab-separated UTF-8 text, one file per store table, the first line naming
// the columns) and copies the seed pictures into the data folder. Tables
// that have a seed file are emptied first.
namespace Seeder {
bool load(PortalStore &store, QString *error = nullptr);
// The folder the seed files are read from (compiled-in resources).
QString seedDir();
} // namespace Seeder
