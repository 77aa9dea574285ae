#pragma once
#ifdef HAVE_PORTAL_CORE
class EmulatorFixture;

// The client online against the emulator, as the picker and goods search
// tests start each test: no dial-up interface watched, WebRoot at the
// emulator, access through a proxy (which counts as online) and pages read
// directly (fetch mode 2).
namespace OnlineClient {
void connect(const EmulatorFixture &portal);
} // namespace OnlineClient
#endif
