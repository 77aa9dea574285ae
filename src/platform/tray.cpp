/*
 * Keeps the tray icon's state in one object and mirrors it onto a system tray icon when the
 * desktop has a tray. add() marks the icon added and makes the tray icon once; modify() and
 * apply() only act after add(), and remove() clears the flag and drops the tray icon, so a later
 * add() makes a new one. The Tray functions set the picture and a tip naming the session's own
 * firm.
 */
#include "platform/tray.h"

#include "base/gbk.h"
#include "base/session.h"
#include <QSystemTrayIcon>

TrayState &TrayState::instance() {
    static TrayState s;
    return s;
}

void TrayState::setIcons(const QIcon &online, const QIcon &offline, const QIcon &waiting) {
    icons_[0] = online;
    icons_[1] = offline;
    icons_[2] = waiting;
    apply();
}

void TrayState::add(Picture picture, const QString &tip) {
    added_ = true;
    picture_ = picture;
    // The tip is cut to TrayTipBytes GBK bytes, as the tray's field holds them.
    tip_ = Gbk::truncateToBytes(tip, TrayTipBytes);
    // Made only where a tray exists; without one, the state is still kept and readable.
    if (!icon_ && QSystemTrayIcon::isSystemTrayAvailable()) {
        icon_ = new QSystemTrayIcon(this);
        connect(icon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // A double click arrives as a press first: the menu opens then.
                    if (reason == QSystemTrayIcon::Trigger)
                        emit leftPressed();
                    else
                        emit otherPressed();
                });
    }
    apply();
}

void TrayState::modify(Picture picture, const QString &tip) {
    // Before add or after remove the change is dropped, state included.
    if (!added_) return;
    picture_ = picture;
    tip_ = Gbk::truncateToBytes(tip, TrayTipBytes);
    apply();
}

void TrayState::remove() {
    added_ = false;
    if (icon_) {
        icon_->hide();
        icon_->deleteLater();
        icon_ = nullptr;
    }
}

void TrayState::apply() {
    if (!icon_ || !added_) return;
    // Online and None both show the first picture, Offline the second, Waiting the third.
    const int index = picture_ == Offline ? 1 : picture_ == Waiting ? 2 : 0;
    icon_->setIcon(icons_[index]);
    icon_->setToolTip(tip_);
    icon_->show();
}

void TrayAdd() {
    TrayState::instance().add(TrayState::Online, QStringLiteral("凯瑞达电子商务系统初始化"));
}

void TrayOnline() {
    TrayState::instance().modify(TrayState::Online, QStringLiteral("凯瑞达电子商务系统已经连网：") +
                                                        session().OwnFirmName);
}

void TrayOffline() {
    TrayState::instance().modify(
        TrayState::Offline, QStringLiteral("凯瑞达电子商务系统尚未连网：") + session().OwnFirmName);
}

void TrayWaiting() {
    TrayState::instance().modify(
        TrayState::Waiting, QStringLiteral("凯瑞达电子商务系统正在等待：") + session().OwnFirmName);
}

void TrayDelete() {
    TrayState::instance().remove();
}
