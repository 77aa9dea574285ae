#pragma once
#include <QString>

// Member passwords kept as salted one-way hashes (Argon2id through libsodium).
namespace Passwords {
QString hash(const QString &password);
bool verify(const QString &stored, const QString &password);
} // namespace Passwords
