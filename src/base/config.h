#pragma once
// The settings the program holds in memory while it runs, under their older name: they are
// part of the typed settings (base/settings.h).
#include "base/settings.h"

namespace Config = Settings::Current;
