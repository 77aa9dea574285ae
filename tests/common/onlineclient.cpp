/*
 * Puts the client's global configuration and test session into the state a test starts from,
 * offline or online against the emulator, by writing Config, the settings store and the session
 * fields directly.
 */
#include "onlineclient.h"
#include "base/config.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "sessionwriter.h"

#ifdef HAVE_PORTAL_CORE
#include "emulatorfixture.h"
#endif

namespace OnlineClient {
void goOffline() {
    // Access type 1 is direct access, and the watched dial-up name matches no real interface, so
    // the connection check never sees one up.
    Config::AccessType = 1;
    SettingsStore::set(QStringLiteral("DialupInterfaces"), QStringLiteral("no-such-interface0"));
}

#ifdef HAVE_PORTAL_CORE
void connect(const EmulatorFixture &portal) {
    SettingsStore::remove(QStringLiteral("DialupInterfaces"));
    Config::WebRoot = portal.webRoot();
    Config::AccessType = 2;
    testSession().FetchMode = 2;
}
#endif
} // namespace OnlineClient
