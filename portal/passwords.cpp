/*
 * Hashes and verifies member passwords with libsodium's crypto_pwhash string format, after a
 * one-time library init.
 */
#include "passwords.h"

#include <QByteArray>
#include <sodium.h>

namespace {
bool ready() {
    // The static is initialised once; a failed sodium_init stays failed for the process's life.
    static const bool ok = sodium_init() >= 0;
    return ok;
}
} // namespace

namespace Passwords {
QString hash(const QString &password, Cost cost) {
    const bool least = cost == Cost::Minimum;
    // An empty string signals failure, both here and from crypto_pwhash_str.
    if (!ready()) return QString();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          least ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          least ? crypto_pwhash_MEMLIMIT_MIN
                                : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return QString();
    return QString::fromLatin1(out);
}

bool verify(const QString &stored, const QString &password) {
    // An empty stored hash or an empty password never verifies.
    if (!ready() || stored.isEmpty() || password.isEmpty()) return false;
    const QByteArray h = stored.toLatin1();
    // A stored string too long for the fixed-size hash format is refused before libsodium reads
    // it.
    if (h.size() >= crypto_pwhash_STRBYTES) return false;
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(),
                                    static_cast<unsigned long long>(pw.size())) == 0;
}
} // namespace Passwords
