#pragma once
#ifdef HAVE_PORTAL_CORE
#include <QString>

class EmulatorFixture;

// The client online against the emulator and signed in as its seeded demo
// member, as the order tests start: WebRoot at the emulator, access through a
// proxy, pages read directly, the member's firm id and name in the session.
namespace DemoMember {
// The seeded demo member's firm name.
QString firmName();
// True when the portal accepted the login.
bool logIn(const EmulatorFixture &portal);
} // namespace DemoMember
#endif
