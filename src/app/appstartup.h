#pragma once

#include <functional>

class QString;

// The application object's settings before any window opens: the names under
// which the settings are stored, the title every window bar shows, and Qt's
// own texts in Chinese.
namespace AppStartup {
void configureApplication();

// The start-up probe of the start-up benchmark, off unless the environment
// variable PORTAL_CLIENT_STARTUP_PROBE is set to 1: the program then leaves
// out the splash's dwell and writes a line to its standard output when the
// login window is first on screen.
bool probeEnabled();
// Calls done once, after the named window's first expose and paint.
void whenFirstShown(const QString &formName, std::function<void()> done);
} // namespace AppStartup
