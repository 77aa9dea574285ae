#pragma once
#include <QString>

// The emulator's compiled-in resources (seed files, placeholder picture): a static library's
// resources are registered by hand, once, before the first read.
namespace SeedResources {
// Registers them when not yet done; returns their root, ":/portal".
QString root();
} // namespace SeedResources
