#pragma once

// The client's connection state as tests set it up.
namespace OnlineClient {
// Offline: direct access, with the connection check watching an interface
// that does not exist, so no connection is ever up.
void goOffline();
} // namespace OnlineClient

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
