#pragma once
#include <QUrl>

// Whether the portal's host takes a connection: a TCP connection to the
// first hop of a request (the host and port of the address, or the proxy the
// system names for it), closed again at once without a request.
//
// Many handlers ask before their request, several of them in one click, so an
// answer is reused while it is fresh (under a second: a line that went away is
// noticed by the next question after that). One attempt per address runs at a
// time, on a helper thread: a name that resolves slowly or a line that drops
// packets holds the caller no longer than the wait bound, and later callers
// share the attempt instead of starting their own.
namespace HostReach {
// True when a connection to the first hop of a request to root opened within
// the wait bound; false for an address without a host.
bool reachable(const QUrl &root, bool systemProxy);
// Drops the answers kept: the next question tries again (after a request
// that failed, say).
void forget();
} // namespace HostReach
