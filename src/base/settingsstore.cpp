/*
 * Keeps string settings in the "config" group of one per-user INI file, syncing it after each
 * change, and reads a stored text's leading number as a 16-bit integer.
 */
#include "base/settingsstore.h"

#include <QSettings>

#include <cmath>

namespace {
QSettings &store() {
    // One object per process; QSettings syncs to disk on its own.
    static QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("portal-client"),
                       QStringLiteral("portal-client"));
    return s;
}
QString fullKey(const QString &key) {
    // Every key is prefixed, so "Proxy" is stored as key Proxy of the [config] section.
    return QStringLiteral("config/") + key;
}
} // namespace

namespace SettingsStore {
QString get(const QString &key) {
    const QVariant v = store().value(fullKey(key));
    return v.isValid() ? v.toString() : QString();
}

void set(const QString &key, const QString &value) {
    store().setValue(fullKey(key), value);
    // Synced after each write, so the file holds the change without waiting for QSettings' own
    // deferred sync.
    store().sync();
}

void remove(const QString &key) {
    store().remove(fullKey(key));
    store().sync();
}

int numericValue(const QString &text) {
    // Leading number: optional blanks, optional sign, digits, optional fraction.
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
    qsizetype digitsStart = i;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
        ++i;
    // No digit after the optional sign, as in "abc", "-" or ".5", gives 0.
    if (i == digitsStart) return 0;
    qsizetype end = i;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
            ++i;
        end = i;
    }
    bool ok = false;
    const double v = t.left(end).toDouble(&ok);
    if (!ok) return 0;
    // Rounded by the current rounding mode, by default to nearest with ties to even: " -12.7x"
    // parses "-12.7" and gives -13, and "2.5" gives 2.
    const double rounded = std::nearbyint(v);
    if (rounded < -32768.0 || rounded > 32767.0) return 0;
    return int(rounded);
}

int getNumber(const QString &key) {
    return numericValue(get(key));
}
} // namespace SettingsStore
