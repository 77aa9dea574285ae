#ifdef HAVE_PORTAL_CORE
#include "onlineclient.h"

#include "emulatorfixture.h"
#include "globals.h"
#include "settingsstore.h"

namespace OnlineClient {
void connect(const EmulatorFixture &portal) {
    SettingsStore::remove(QStringLiteral("DialupInterfaces"));
    Config::WebRoot = portal.webRoot();
    Config::AccessType = 2;
    Member::FetchMode = 2;
}
} // namespace OnlineClient
#endif
