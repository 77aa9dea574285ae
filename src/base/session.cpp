/*
 * Keeps the one member state and the owner of the windows' cached lists; the writers below change
 * the state and emit what listeners must hear, with memberChanged() before loggedIn().
 */
#include "base/session.h"

Session &Session::instance() {
    static Session s;
    return s;
}

void Session::setLocalMember(int localId, int firmId, const QString &userNo,
                             const QString &firmName) {
    state_.OwnLocalId = localId;
    state_.OwnFirmId = firmId;
    state_.OwnUserNo = userNo;
    state_.OwnFirmName = firmName;
    state_.MemberLevel = 0;
}

void Session::setPortalMember(const PortalMember &member) {
    state_.OwnFirmId = member.firmId;
    state_.OwnUserNo = member.userNo;
    state_.OwnFirmName = member.firmName;
    state_.FetchMode = member.fetchMode;
    state_.OwnTradeId = member.tradeId;
    state_.OwnTradeName = member.tradeName;
    state_.MemberLevel = member.level;
}

void Session::clearFirm() {
    state_.OwnFirmId = 0;
}

void Session::setFetchMode(int mode) {
    state_.FetchMode = mode;
}

void Session::logIn(Mode mode, bool localAccountMatched) {
    state_.LoggedIn = true;
    state_.LoginMode = mode;
    if (!localAccountMatched) state_.OwnLocalId = 0;
    takeOverCaches();
    emit loggedIn();
}

void Session::signedInByRegistration() {
    state_.OwnLocalId = 0;
    takeOverCaches();
}

void Session::takeOverCaches() {
    // Member A12 of firm 7 gives "A12/7"; a later login as A12 of firm 9 counts as another member,
    // and the very first owner always counts as changed.
    const QString member = OwnUserNo + u'/' + QString::number(OwnFirmId);
    const bool changed = cacheOwner_.isEmpty() || cacheOwner_ != member;
    cacheOwner_ = member;
    if (changed) emit memberChanged();
}

bool Session::keepsMember(const QString &userNo) const {
    // The owner is "number/firm id"; a number may hold "/" itself, a firm id never.
    const qsizetype slash = cacheOwner_.lastIndexOf(u'/');
    // An empty owner has no slash and keeps nobody; the firm id is not compared.
    return slash >= 0 && QStringView(cacheOwner_).left(slash) == userNo;
}

void Session::leave() {
    // loggedOut() is emitted only on a change from logged in to not, so repeated calls stay
    // silent.
    const bool was = LoggedIn;
    state_.LoggedIn = false;
    if (was) emit loggedOut();
}

void Session::loginFailed() {
    state_.LoginMode = NoLogin;
    leave();
}

void Session::logOut() {
    leave();
}

void Session::reset() {
    state_.OwnFirmId = 0;
    state_.LoginMode = NoLogin;
    leave();
}
