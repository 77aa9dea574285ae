#pragma once
// The program's settings in one place: every key of the settings store (section "config" of
// portal-client.ini, every value kept as text) with its type and default, and the values the
// program holds in memory while it runs.
#include <QLatin1StringView>
#include <QString>

namespace Settings {
// A key whose value is text; `defaultValue` stands in for a missing or blank value.
struct TextKey {
    QLatin1StringView name;
    QLatin1StringView defaultValue;
};
// A key whose value is a whole number: the leading number of the stored text as a 16-bit
// integer (SettingsStore::numericValue: out-of-range text gives 0); missing text, or text
// that does not start with a number, gives `defaultValue`.
struct NumberKey {
    QLatin1StringView name;
    int defaultValue;
};

namespace Keys {
using namespace Qt::StringLiterals;
// The portal's server, "host" or "host:port"; empty until the settings dialog stored one.
inline constexpr TextKey WebServer{"WebServer"_L1, ""_L1};
// 0 the system's settings, 1 direct, 2 a local network with proxies.
inline constexpr NumberKey AccessType{"AccessType"_L1, 0};
// The proxy list, "HTTP=host:port" entries separated by blanks.
inline constexpr TextKey Proxy{"Proxy"_L1, ""_L1};
// How portal pages are read (the session's fetch mode): 0 close relay, 1 relay, 2 directly.
inline constexpr NumberKey FetchMode{"Unicode"_L1, 0};
// 1: an offline connection check starts the dial command.
inline constexpr NumberKey AutoDial{"AutoDial"_L1, 0};
// 1: the message window starts listening at start-up.
inline constexpr NumberKey AutoPeer{"AutoPeer"_L1, 0};
// Rows per page of the paged lists.
inline constexpr NumberKey PageSize{"PageSize"_L1, 0};
// 1: windows show record pictures.
inline constexpr NumberKey ViewPict{"ViewPict"_L1, 0};
// Where DATA.MDB was found by the last search.
inline constexpr TextKey DatabaseAddress{"dbAddress"_L1, ""_L1};
// Blank-separated interface names that stand for the dial-up connections; empty: the
// system's network information, or else every interface but loopback.
inline constexpr TextKey DialupInterfaces{"DialupInterfaces"_L1, ""_L1};
// The default dial-up entry.
inline constexpr TextKey DefaultDialup{"DefaultDialup"_L1, ""_L1};
// Program and arguments that dial an entry (the entry is appended as the last argument);
// blank: NetworkManager brings up the connection of that name.
inline constexpr TextKey DialCommand{"DialCommand"_L1, "nmcli connection up"_L1};
} // namespace Keys

// The stored text, empty when missing (the settings dialog shows what is stored as it is).
QString stored(TextKey key);
QString stored(NumberKey key);
// The typed value, the default where nothing usable is stored.
QString value(TextKey key);
int value(NumberKey key);
void set(TextKey key, const QString &text);
void set(NumberKey key, const QString &text);
void remove(TextKey key);
void remove(NumberKey key);

// The portal's root address as the requests use it: "HTTP://" + server + "/".
QString portalRoot(const QString &server);
// The root of the stored server.
QString storedPortalRoot();

// Held in memory while the program runs: read from the store at start-up and when the settings
// dialog is confirmed (the server only at start-up).
namespace Current {
inline QString WebRoot;      // portalRoot() of the server the program started with
inline int AccessType = 0;   // Keys::AccessType
inline QString Proxy;        // Keys::Proxy
inline int AutoDial = 0;     // Keys::AutoDial
inline int AutoPeerFlag = 0; // Keys::AutoPeer
inline int PageSize = 0;     // Keys::PageSize
inline int ViewPict = 0;     // Keys::ViewPict
} // namespace Current

// Reads the values held in memory (all but the server) from the store, and
// the fetch mode into the session.
void readCurrent();
// Reads the stored server into WebRoot: once, at start-up; a server changed
// later takes effect at the next start.
void readPortalRoot();
} // namespace Settings
