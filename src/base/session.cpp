#include "base/session.h"

Session &Session::instance() {
    static Session s;
    return s;
}

void Session::setLocalMember(int localId, int firmId, const QString &userNo,
                             const QString &firmName) {
    OwnLocalId = localId;
    OwnFirmId = firmId;
    OwnUserNo = userNo;
    OwnFirmName = firmName;
    MemberLevel = 0;
}

void Session::setPortalMember(const PortalMember &member) {
    OwnFirmId = member.firmId;
    OwnUserNo = member.userNo;
    OwnFirmName = member.firmName;
    FetchMode = member.fetchMode;
    OwnTradeId = member.tradeId;
    OwnTradeName = member.tradeName;
    MemberLevel = member.level;
}

void Session::clearFirm() {
    OwnFirmId = 0;
}

void Session::setFetchMode(int mode) {
    FetchMode = mode;
}

void Session::logIn(Mode mode, bool localAccountMatched) {
    LoggedIn = true;
    LoginMode = mode;
    if (!localAccountMatched) OwnLocalId = 0;
    const QString member = OwnUserNo + u'/' + QString::number(OwnFirmId);
    const bool changed = cacheOwner_.isEmpty() || cacheOwner_ != member;
    cacheOwner_ = member;
    if (changed) emit memberChanged();
    emit loggedIn();
}

void Session::leave() {
    const bool was = LoggedIn;
    LoggedIn = false;
    if (was) emit loggedOut();
}

void Session::loginFailed() {
    LoginMode = NoLogin;
    leave();
}

void Session::logOut() {
    leave();
}

void Session::reset() {
    OwnFirmId = 0;
    LoginMode = NoLogin;
    leave();
}
