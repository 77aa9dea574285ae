#pragma once
#include <QMainWindow>
#include <QPointer>

class QAction;
class QMdiArea;
class QMenu;
class QTimer;
class QStatusBar;
class TransferControl;
class HelpViewer;

// The main window: the program's one menu, the MDI area that holds the child
// windows, the start timer and the tray icon's pictures.
class MDIFrmMAIN : public QMainWindow {
    Q_OBJECT
public:
    MDIFrmMAIN();
    ~MDIFrmMAIN() override;

    static MDIFrmMAIN *instance();

    // Start-up: splash first, then the load steps.
    void MDIForm_Initialize();
    // Returns false when another copy runs: the caller ends the program.
    bool MDIForm_Load();
    // Shutdown; false when a window's close question was cancelled.
    bool MDIForm_Unload();

    // The tray icon's mouse notification (a Windows mouse message number).
    void TrayIcon_MouseMove(int message);

    QAction *menuItem(const QString &name) const;
    QMenu *mnuSystem() const { return mnuSystem_; }
    QMdiArea *mdiArea() const { return mdi_; }
    QTimer *timer1() const { return Timer1; }
    TransferControl &inetQuotes() const;
    bool isShutDown() const { return shutDown_; }

    void setVisible(bool visible) override;

    static constexpr int WM_LBUTTONDOWN = 0x201;
    static constexpr int WM_RBUTTONDOWN = 0x204;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();
    void SetMenuState();
    void Timer1_Timer();
    // "企业登录": the windows with unsaved changes ask first, then the login window.
    void mnuLogin_QY_Click();
    // Shows the login window with the focus in its password box.
    void showLogin();
    // The portal refused a request because the member's session ended.
    void LoginExpired();
    bool HelpReady();
    void Logout();
    void openPageViewer(const QString &address);
    void mnuHelp_Click();
    void mnuTempExit_Click();

    QMdiArea *mdi_ = nullptr;
    QMenu *mnuSystem_ = nullptr;
    QTimer *Timer1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QPointer<HelpViewer> helpViewer_;
    bool shutDown_ = false;
};
