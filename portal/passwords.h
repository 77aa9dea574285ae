#pragma once
#include <QString>

// Member passwords kept as salted one-way hashes (Argon2id through libsodium).
namespace Passwords {
// Interactive is the cost every stored password gets; Minimum is libsodium's
// least, for stores made in bulk where the cost buys nothing (test fixtures).
enum class Cost { Interactive, Minimum };
QString hash(const QString &password, Cost cost = Cost::Interactive);
bool verify(const QString &stored, const QString &password);
} // namespace Passwords
