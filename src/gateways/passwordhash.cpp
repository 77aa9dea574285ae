/*
 * Hashes passwords into libsodium's password-hash string form at its interactive limits, and
 * checks a typed password against a stored value that is either such a hash or plain text.
 * Libsodium is set up once, before its first use.
 */
#include "gateways/passwordhash.h"

#include <QByteArray>

#include <sodium.h>

#include <stdexcept>

namespace {
void ensureSodium() {
    // The static is set on the first call only; a failed start is remembered, so that call and
    // every later one throw.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
}
} // namespace

namespace PasswordHash {
QString hash(const QString &password) {
    ensureSodium();
    const QByteArray bytes = password.toUtf8();
    // crypto_pwhash_STRBYTES leaves room for the whole string and its closing zero.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool isHashed(const QString &stored) {
    return stored.startsWith(QStringLiteral("$argon2"));
}

bool matches(const QString &stored, const QString &typed) {
    if (stored.isEmpty()) return false;
    // A plain stored value must equal the typed text exactly.
    if (!isHashed(stored)) return stored == typed;
    ensureSodium();
    // Latin-1 is enough for the hash string.
    const QByteArray hashed = stored.toLatin1();
    const QByteArray bytes = typed.toUtf8();
    return crypto_pwhash_str_verify(hashed.constData(), bytes.constData(), quint64(bytes.size())) ==
           0;
}
} // namespace PasswordHash
