#pragma once
#include <QString>

// Passwords kept on this computer are stored as salted one-way hashes
// (libsodium's Argon2id string form, which carries its salt and parameters and
// begins with "$argon2"). A stored value without that mark is a plain password
// an earlier version wrote.
namespace PasswordHash {
QString hash(const QString &password);
bool isHashed(const QString &stored);
// True when the typed password matches the stored value, hashed or plain. An
// empty stored value (no password kept) matches nothing.
bool matches(const QString &stored, const QString &typed);
} // namespace PasswordHash
