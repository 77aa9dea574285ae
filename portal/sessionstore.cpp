/*
 * Hands out session tokens and keeps each session in a hash keyed by its token, together with
 * per-kind counts, per-firm counts and a running total of registered characters. Every removal
 * goes through erase, which keeps those three tallies in step with the hash. open makes room first
 * by dropping idle sessions, then the firm's own oldest, then the oldest of its kind. find
 * refreshes a live session's idle clock and drops an expired one.
 */
#include "sessionstore.h"

#include <QList>
#include <QRandomGenerator>

qsizetype SessionStore::bound(Kind kind) {
    switch (kind) {
    case Kind::Visitor:
        return MaxVisitors;
    case Kind::Registration:
        return MaxRegistrations;
    case Kind::Login:
        break;
    }
    return MaxSessions;
}

QByteArray SessionStore::open(qint64 firm, Kind kind) {
    // A session without a firm is counted and bounded as a visitor whatever kind was asked for.
    if (firm == 0) kind = Kind::Visitor;
    // The full scan for idle sessions runs only when a bound is already reached.
    if (count(kind) >= bound(kind) || byFirm_.value(firm) >= MaxPerMember) dropIdle();
    // A firm at MaxPerMember loses its oldest session of any kind. For example, with 32 sessions
    // one is dropped, and the new one brings it back to 32.
    while (firm != 0 && byFirm_.value(firm) >= MaxPerMember &&
           dropOldest([firm](const Session &s) { return s.firm == firm; })) {
    }
    while (count(kind) >= bound(kind) && dropOldest(kind)) {
    }
    // 8 words of 32 bits give 32 random bytes. Base64url without padding turns them into a
    // 43-character token.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray token =
        QByteArray(reinterpret_cast<const char *>(words), sizeof(words))
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    sessions_.insert(token, Session{firm, kind, Clock::now(), {}, 0});
    ++counts_[int(kind)];
    if (firm != 0) ++byFirm_[firm];
    return token;
}

QByteArray SessionStore::tokenOf(const QByteArray &cookieHeader) const {
    const QByteArray prefix = QByteArray(CookieName) + '=';
    // The first part carrying the cookie name wins. For example, "a=1; PortalSession=xyz" gives
    // "xyz"; a header without it gives an empty token.
    for (QByteArray part : cookieHeader.split(';')) {
        part = part.trimmed();
        if (part.startsWith(prefix)) return part.mid(prefix.size());
    }
    return QByteArray();
}

SessionStore::Session *SessionStore::find(const QByteArray &cookieHeader) {
    const QByteArray token = tokenOf(cookieHeader);
    if (token.isEmpty()) return nullptr;
    const auto it = sessions_.find(token);
    if (it == sessions_.end()) return nullptr;
    const auto now = Clock::now();
    // An expired session is erased here, so its counts drop even if dropIdle never runs.
    if (now - it->lastUsed > idle_) {
        erase(it);
        return nullptr;
    }
    it->lastUsed = now;
    return &*it;
}

void SessionStore::end(const QByteArray &token) {
    const auto it = sessions_.find(token);
    if (it != sessions_.end()) erase(it);
}

SessionStore::Map::iterator SessionStore::erase(Map::iterator it) {
    --counts_[int(it->kind)];
    // Visitors have no byFirm_ entry, and a firm's entry is removed at zero, so byFirm_.value
    // answers 0 for both.
    if (const auto f = byFirm_.find(it->firm); f != byFirm_.end() && --*f <= 0) byFirm_.erase(f);
    registeredChars_ -= it->registeredChars;
    return sessions_.erase(it);
}

void SessionStore::dropIdle() {
    const auto now = Clock::now();
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (now - it->lastUsed > idle_)
            it = erase(it);
        else
            ++it;
    }
}

qsizetype SessionStore::endOthers(qint64 firm, const QByteArray &keep) {
    // Every visitor has firm 0, so ending "others" of firm 0 would end all visitors.
    if (firm == 0) return 0;
    qsizetype ended = 0;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->firm == firm && it.key() != keep) {
            it = erase(it);
            ++ended;
        } else {
            ++it;
        }
    }
    return ended;
}

bool SessionStore::dropOldest(Kind kind, const QByteArray &keep) {
    return dropOldest([kind](const Session &s) { return s.kind == kind; }, keep);
}

// A linear scan over all sessions. On equal lastUsed, the first one met in hash order is the one
// dropped.
template <typename Pick> bool SessionStore::dropOldest(Pick &&pick, const QByteArray &keep) {
    auto oldest = sessions_.end();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (!pick(*it) || it.key() == keep) continue;
        if (oldest == sessions_.end() || it->lastUsed < oldest->lastUsed) oldest = it;
    }
    if (oldest == sessions_.end()) return false;
    erase(oldest);
    return true;
}

SessionStore::Registered SessionStore::registerAddress(const QByteArray &token, const QString &key,
                                                       const QString &address) {
    const qsizetype chars = key.size() + address.size();
    // Length is checked before the token is looked up, so an unknown token with an over-long
    // address still answers TooLong.
    if (address.size() > MaxAddressChars || chars > MaxSessionChars) return Registered::TooLong;
    auto it = sessions_.find(token);
    if (it == sessions_.end()) return Registered::NoRoom;
    // The session's own earlier addresses give way first: the one under this
    // key, then all of them when the session is full.
    if (const auto old = it->registered.constFind(key); old != it->registered.cend()) {
        const qsizetype oldChars = key.size() + old->size();
        it->registeredChars -= oldChars;
        registeredChars_ -= oldChars;
        it->registered.erase(old);
    }
    if (it->registered.size() >= MaxRegistered || it->registeredChars + chars > MaxSessionChars) {
        registeredChars_ -= it->registeredChars;
        it->registeredChars = 0;
        it->registered.clear();
    }
    // Then, for the total, the visitors unused longest.
    while (registeredChars_ + chars > MaxTotalChars) {
        // Only visitors other than this session give way. When none is left, the answer is NoRoom.
        if (!dropOldest(Kind::Visitor, token)) return Registered::NoRoom;
    }
    it = sessions_.find(token); // dropping others may have moved it
    it->registered.insert(key, address);
    it->registeredChars += chars;
    registeredChars_ += chars;
    return Registered::Kept;
}

std::optional<QString> SessionStore::registered(const QByteArray &token, const QString &key) const {
    const auto it = sessions_.constFind(token);
    if (it == sessions_.cend()) return std::nullopt;
    const auto address = it->registered.constFind(key);
    if (address == it->registered.cend()) return std::nullopt;
    return *address;
}

QByteArray SessionStore::setCookie(const QByteArray &token) {
    // Without Max-Age or Expires, the cookie lasts for the browser session only.
    return "Set-Cookie: " + QByteArray(CookieName) + '=' + token +
           "; Path=/; HttpOnly; SameSite=Strict";
}

QByteArray SessionStore::clearCookie() {
    // An empty value with Max-Age=0 tells the client to drop the cookie at once.
    return "Set-Cookie: " + QByteArray(CookieName) +
           "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict";
}
