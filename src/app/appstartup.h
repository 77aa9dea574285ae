#pragma once

// The application object's settings before any window opens: the names under
// which the settings are stored, the title every window bar shows, and Qt's
// own texts in Chinese.
namespace AppStartup {
void configureApplication();
} // namespace AppStartup
