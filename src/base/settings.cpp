/*
 * Reads, writes and types the stored settings, and copies them into the values held in memory.
 */
#include "base/settings.h"

#include "base/session.h"
#include "base/settingsstore.h"

namespace Settings {
QString stored(TextKey key) {
    return SettingsStore::get(key.name);
}
QString stored(NumberKey key) {
    return SettingsStore::get(key.name);
}

QString value(TextKey key) {
    const QString text = stored(key);
    // Blank or whitespace-only text counts as missing; other text comes back untrimmed.
    return text.trimmed().isEmpty() ? QString(key.defaultValue) : text;
}
int value(NumberKey key) {
    const QString text = stored(key).trimmed();
    // A number only where an ASCII digit leads, after at most one sign.
    const qsizetype first = text.startsWith(u'+') || text.startsWith(u'-') ? 1 : 0;
    // "-12kg" goes on to numericValue; "-", "", "x5" and "+-3" give the default.
    if (first >= text.size() || text.at(first) < u'0' || text.at(first) > u'9')
        return key.defaultValue;
    return SettingsStore::numericValue(text);
}

void set(TextKey key, const QString &text) {
    SettingsStore::set(key.name, text);
}
void set(NumberKey key, const QString &text) {
    SettingsStore::set(key.name, text);
}
void remove(TextKey key) {
    SettingsStore::remove(key.name);
}
void remove(NumberKey key) {
    SettingsStore::remove(key.name);
}

QString portalRoot(const QString &server) {
    return QStringLiteral("HTTP://") + server + u'/';
}
QString storedPortalRoot() {
    return portalRoot(stored(Keys::WebServer));
}

void readPortalRoot() {
    // Kept apart from readCurrent(), so confirming the settings dialog leaves the server in use as
    // it is.
    Current::WebRoot = storedPortalRoot();
}

void readCurrent() {
    Current::AccessType = value(Keys::AccessType);
    // The proxy list is copied as stored; the fetch mode lives in the session, not in Current.
    Current::Proxy = stored(Keys::Proxy);
    session().setFetchMode(value(Keys::FetchMode));
    Current::AutoDial = value(Keys::AutoDial);
    Current::AutoPeerFlag = value(Keys::AutoPeer);
    Current::PageSize = value(Keys::PageSize);
    Current::ViewPict = value(Keys::ViewPict);
}
} // namespace Settings
