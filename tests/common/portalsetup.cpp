/*
 * Builds and tears down what a portal test runs against: the emulator, the temporary program
 * folder and the demo member's login. Each start resets member state and settings before creating
 * anything, so values left by an earlier test do not reach the new emulator. restart keeps the
 * emulator's port. stop lets queued events run before the emulator and the folder are destroyed.
 */
#include "portalsetup.h"

#include <QCoreApplication>

#ifdef HAVE_PORTAL_CORE
#include "base/session.h"
#include "emulatorfixture.h"
#include "onlineclient.h"
#include "sessionwriter.h"
#include "testenv.h"

namespace PortalSetUp {
void stop(std::unique_ptr<TempProgramDir> &program, std::unique_ptr<EmulatorFixture> &portal) {
    QCoreApplication::processEvents();
    portal.reset();
    program.reset();
}

bool restart(std::unique_ptr<EmulatorFixture> &portal) {
    PortalEmulator::Options options;
    // The port is read before the reset on the next lines destroys the emulator, so the new one
    // listens on the same address.
    options.port = portal->port();
    options.seed = true;
    portal.reset();
    portal = std::make_unique<EmulatorFixture>(options);
    return portal->isRunning();
}

bool start(std::unique_ptr<EmulatorFixture> &portal) {
    TestEnv::resetState();
    portal = std::make_unique<EmulatorFixture>();
    if (!portal->isRunning()) return false;
    OnlineClient::connect(*portal);
    return true;
}

bool start(std::unique_ptr<TempProgramDir> &program, std::unique_ptr<EmulatorFixture> &portal) {
    TestEnv::resetState();
    program = std::make_unique<TempProgramDir>();
    return start(portal);
}
} // namespace PortalSetUp

namespace DemoMember {
QString firmName() {
    return QStringLiteral("凯瑞达演示书店");
}

bool logIn(const EmulatorFixture &portal) {
    // The session's firm id and name are filled in before the login call, so they are in place
    // however logInClient turns out.
    testSession().OwnFirmId = EmulatorFixture::DemoId;
    testSession().OwnFirmName = firmName();
    return portal.logInClient(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword);
}
} // namespace DemoMember
#endif
