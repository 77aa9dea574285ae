#include "sessionstore.h"

#include <QList>
#include <QRandomGenerator>

QByteArray SessionStore::open(qint64 firm) {
    makeRoom();
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray token =
        QByteArray(reinterpret_cast<const char *>(words), sizeof(words))
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    sessions_.insert(token, Session{firm, Clock::now(), {}});
    return token;
}

QByteArray SessionStore::tokenOf(const QByteArray &cookieHeader) const {
    const QByteArray prefix = QByteArray(CookieName) + '=';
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
    if (now - it->lastUsed > idle_) {
        sessions_.erase(it);
        return nullptr;
    }
    it->lastUsed = now;
    return &*it;
}

void SessionStore::end(const QByteArray &token) {
    sessions_.remove(token);
}

void SessionStore::makeRoom() {
    if (sessions_.size() < MaxSessions) return;
    const auto now = Clock::now();
    sessions_.removeIf([&](const auto &it) { return now - it.value().lastUsed > idle_; });
    while (sessions_.size() >= MaxSessions) {
        auto oldest = sessions_.begin();
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
            if (it->lastUsed < oldest->lastUsed) oldest = it;
        }
        sessions_.erase(oldest);
    }
}

QByteArray SessionStore::setCookie(const QByteArray &token) {
    return "Set-Cookie: " + QByteArray(CookieName) + '=' + token +
           "; Path=/; HttpOnly; SameSite=Strict";
}

QByteArray SessionStore::clearCookie() {
    return "Set-Cookie: " + QByteArray(CookieName) +
           "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict";
}
