#pragma once
// The logged-in member: the state the login writes and every window reads.
// Windows read the fields; the login, the logout and the settings write them
// through the functions below, which tell listeners what changed. Nothing
// else can write them.
#include <QObject>
#include <QString>

class Session : public QObject {
    Q_OBJECT
public:
    static Session &instance();

    // The member's state as the login left it. The functions below change
    // it; everyone else reads it through the fields that follow.
    struct State {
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
    };

private:
    State state_;
    // The tests' fixtures set a member's state directly, as a login leaves it.
    friend struct SessionWriter;

public:
    const int &OwnFirmId = state_.OwnFirmId;
    const int &OwnLocalId = state_.OwnLocalId;
    const QString &OwnUserNo = state_.OwnUserNo;
    const QString &OwnFirmName = state_.OwnFirmName;
    const int &OwnTradeId = state_.OwnTradeId;
    const QString &OwnTradeName = state_.OwnTradeName;
    const int &MemberLevel = state_.MemberLevel;
    const bool &LoggedIn = state_.LoggedIn;
    const int &LoginMode = state_.LoginMode;
    const int &FetchMode = state_.FetchMode;

    enum Mode { NoLogin = 0, PortalLogin = 1, LocalLogin = 2 };

    // A member as one row of the portal's member answer names it.
    struct PortalMember {
        int firmId = 0;
        QString userNo;
        QString firmName;
        int fetchMode = 0;
        int tradeId = 0;
        QString tradeName;
        int level = 0;
    };

    // The member of a matching local account (level 0 until the portal says more).
    void setLocalMember(int localId, int firmId, const QString &userNo, const QString &firmName);
    // The member of a portal answer row.
    void setPortalMember(const PortalMember &member);
    // The portal refused the member: no firm id.
    void clearFirm();
    // How portal reads travel (a setting the member may change at any time).
    void setFetchMode(int mode);

    // A login that was accepted in the given mode. The local id stays only
    // when a local account matched: a member without a local row must not see
    // the rows of whoever logged in before. Emits loggedIn(), and before it
    // memberChanged() when the member is not the one the windows' cached
    // lists belong to.
    void logIn(Mode mode, bool localAccountMatched);
    // A new member the portal signed in by storing its registration, whose
    // answer setPortalMember() took. It has no local account row yet, so the
    // local id of whoever was logged in goes (as at a login without a local
    // match). LoggedIn and LoginMode stay as they are; memberChanged() as at a
    // login, when it is not the member the windows' cached lists belong to.
    void signedInByRegistration();
    // Whether an accepted login under this member number keeps the member
    // whose lists the windows hold, so that no memberChanged() follows.
    bool keepsMember(const QString &userNo) const;
    // A login attempt that failed: nobody is logged in, no mode.
    void loginFailed();
    // The login window cancelled: not logged in, the rest kept.
    void logOut();
    // Back to "nobody logged in".
    void reset();

signals:
    void loggedIn();
    void loggedOut();
    // Another member than the one before logged in: lists kept for the
    // earlier member are to be dropped.
    void memberChanged();

private:
    Session() = default;
    void leave();
    // Makes the member in the state the owner of the windows' cached lists;
    // memberChanged() when it was another.
    void takeOverCaches();

    // "number/firm id" of the member the last accepted login named.
    QString cacheOwner_;
};

// The one session of the program.
inline Session &session() {
    return Session::instance();
}
