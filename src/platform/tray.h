#pragma once
#include <QIcon>
#include <QObject>
#include <QString>

class QSystemTrayIcon;

// The notification-area icon. Its state (picture and tip) is kept here so it
// can be read where no tray exists (offscreen, CI); a QSystemTrayIcon mirrors
// it when the desktop has a tray.
class TrayState : public QObject {
    Q_OBJECT
public:
    enum Picture { None, Online, Offline, Waiting };

    static TrayState &instance();

    bool isAdded() const { return added_; }
    Picture picture() const { return picture_; }
    QString tip() const { return tip_; }

    void add(Picture picture, const QString &tip);
    void modify(Picture picture, const QString &tip);
    void remove();

    // The three pictures (online, offline, waiting), set by the main window.
    void setIcons(const QIcon &online, const QIcon &offline, const QIcon &waiting);

signals:
    // The left button went down on the icon.
    void leftPressed();
    // Any other mouse action on the icon (ignored by the program).
    void otherPressed();

private:
    TrayState() = default;
    void apply();

    bool added_ = false;
    Picture picture_ = None;
    QString tip_;
    QIcon icons_[3];
    QSystemTrayIcon *icon_ = nullptr;
};

// The tip field holds 63 GBK bytes and a terminating zero.
constexpr int TrayTipBytes = 63;

void TrayAdd();
void TrayOnline();
void TrayOffline();
void TrayWaiting();
void TrayDelete();
