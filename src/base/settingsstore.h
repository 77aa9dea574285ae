#pragma once
#include <QString>

// The per-user settings store, section "config", every value a string.
// Lives in $XDG_CONFIG_HOME/portal-client/portal-client.ini.
namespace SettingsStore {
QString get(const QString &key); // empty when missing
void set(const QString &key, const QString &value);
void remove(const QString &key);
// Leading number of a stored text as a 16-bit integer; empty, non-numeric or
// out-of-range text gives 0.
int numericValue(const QString &text);
int getNumber(const QString &key);
} // namespace SettingsStore
