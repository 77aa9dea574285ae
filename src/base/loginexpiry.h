#pragma once
#include <QObject>

// Watches every portal answer for a refusal because the member's session has
// ended. While the program believes a member is logged in on the portal, the
// first such refusal is announced once through expired(), however many
// requests of a burst are refused; the next successful portal login arms it
// again. The announcement is queued, so the window whose request was refused
// first finishes its own handling and keeps what the user typed.
class LoginExpiry : public QObject {
    Q_OBJECT
public:
    static LoginExpiry &instance();

    // A portal login succeeded: a later ended session is announced again.
    void loggedIn();
    // True between an announced expiry and the next successful login.
    bool announced() const { return announced_; }
    // How many answers the portal has refused for an ended session so far,
    // announced or not: a window compares it around its own request to learn
    // why that request failed.
    int refusals() const { return refusals_; }

    // The text the program shows for an ended login.
    static QString message();

signals:
    void expired();

private:
    LoginExpiry();
    void refused();

    bool announced_ = false;
    int refusals_ = 0;
};
