#pragma once
#ifdef HAVE_PORTAL_CORE
#include <QString>

#include <memory>

class EmulatorFixture;
class TempProgramDir;

// How a portal test starts: the member state and settings reset, a fresh
// temporary program folder (DATA.MDB), the emulator with its seed data and
// the client online against it (WebRoot at the emulator, access through a
// proxy, pages read directly). False when the emulator did not start; its
// error is then in portal->error().
namespace PortalSetUp {
bool start(std::unique_ptr<TempProgramDir> &program, std::unique_ptr<EmulatorFixture> &portal);
// The same without a program folder.
bool start(std::unique_ptr<EmulatorFixture> &portal);
// The emulator ends and starts again on the same address with its seed data:
// every session it held is gone, while the client still believes it is
// logged in. False when it did not start again (its error in portal->error()).
bool restart(std::unique_ptr<EmulatorFixture> &portal);
// Lets queued events run, then stops the emulator and removes the program folder.
void stop(std::unique_ptr<TempProgramDir> &program, std::unique_ptr<EmulatorFixture> &portal);
} // namespace PortalSetUp

// The client signed in as the emulator's seeded demo member, with the
// member's firm id and name in the session.
namespace DemoMember {
QString firmName();
// True when the portal accepted the login.
bool logIn(const EmulatorFixture &portal);
} // namespace DemoMember
#endif
