/*
 * Signs the client in as the emulator's seeded demo member: it connects the client to the portal,
 * fills the session's firm id and name, and then logs in.
 */
#include "demomember.h"

#ifdef HAVE_PORTAL_CORE
#include "base/session.h"
#include "emulatorfixture.h"
#include "onlineclient.h"

namespace DemoMember {
QString firmName() {
    return QStringLiteral("凯瑞达演示书店");
}

bool logIn(const EmulatorFixture &portal) {
    OnlineClient::connect(portal);
    session().OwnFirmId = EmulatorFixture::DemoId;
    session().OwnFirmName = firmName();
    return portal.logInClient(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword);
}
} // namespace DemoMember
#endif
