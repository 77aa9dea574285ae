#pragma once
// The logged-in member: the state the login writes and every window reads.
#include <QObject>
#include <QString>

class Session : public QObject {
    Q_OBJECT
public:
    static Session &instance();

    int OwnFirmId = 0;   // portal id of the logged-in firm (0 = nobody)
    int OwnLocalId = 0;  // id of the matching row of the local QYXX table
    QString OwnUserNo;   // member number
    QString OwnFirmName; // member (firm) name
    int OwnTradeId = 0;  // trade of the member
    QString OwnTradeName;
    int MemberLevel = 0; // 0 免费用户, 1 正式用户, 2 VIP用户
    bool LoggedIn = false;
    int LoginMode = 0; // 0 none, 1 portal, 2 local only
    int FetchMode = 0; // 0 none, 1 through the relay page, 2 direct

    // Back to "nobody logged in".
    void reset();

private:
    Session() = default;
};

// The one session of the program.
inline Session &session() {
    return Session::instance();
}
