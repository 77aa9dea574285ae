#pragma once
#include <QString>

// Another program holding DATA.MDB: an exclusive SQLite lock with a row written and not yet
// committed, for as long as the object lives.
class DatabaseLock {
public:
    explicit DatabaseLock(const QString &path);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;
    // False when the lock could not be taken (the test then fails at its check of this).
    bool isHeld() const { return held_; }

private:
    QString connection_;
    bool held_ = false;
};
