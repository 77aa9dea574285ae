#include "app/mdifrmmain.h"
#include "app/windowroles.h"

#include "app/connectionsettings.h"
#include "app/frmhttp_web.h"
#include "app/frminternet.h"
#include "base/apppaths.h"
#include "base/config.h"
#include "base/loginexpiry.h"
#include "base/session.h"
#include "base/settings.h"
#include "base/settingsstore.h"
#include "gateways/helpgateway.h"
#include "gateways/membergateway.h"
#include "net/ras.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/helpviewer.h"
#include "platform/msgbox.h"
#include "platform/reportdocument.h"
#include "platform/singleinstance.h"
#include "platform/tray.h"
#include "platform/windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>

namespace {
MDIFrmMAIN *g_main = nullptr;

enum class Act { Show, Load, Preview, OnlineHelp, Help, Dial, Exit, ShowLogin };

struct MenuItem {
    const char *name;
    const char *caption;
    char mode1, mode2, mode0; // 'E' enabled, 'D' disabled, '-' untouched
    Act action;
    const char *target; // window class
};

// The items of the system menu, in menu order; nullptr names are separators.
const MenuItem kMenu[] = {
    {"mnuLogin_QY", "企业登录", '-', '-', '-', Act::ShowLogin, "frmLogin_qy"},
    {nullptr, nullptr, 0, 0, 0, Act::Show, nullptr},
    {"mnuRegister_QY", "修改注册信息", 'E', 'D', 'D', Act::Show, "FrmRegister_QY"},
    {nullptr, nullptr, 0, 0, 0, Act::Show, nullptr},
    {"mnuPeer", "接收消息", 'E', 'D', 'D', Act::Show, "frmPeer"},
    {"mnuXIXI", "历史消息", 'E', 'E', 'D', Act::Show, "frmXIXI"},
    {nullptr, nullptr, 0, 0, 0, Act::Show, nullptr},
    {"mnuFuwu", "服务登记(本地)", 'E', 'E', 'D', Act::Load, "FrmFUWU"},
    {"mnuXimu", "商品登记(本地)", 'E', 'E', 'D', Act::Load, "FrmXIMU"},
    {"mnuFuwu_WEB", "服务登记", 'E', 'D', 'D', Act::Load, "FrmFUWU_WEB"},
    {"mnuXimu_WEB", "商品登记", 'E', 'D', 'D', Act::Load, "FrmXIMU_WEB"},
    {"mnuDocu_WEB", "文件登记", 'E', 'D', 'D', Act::Load, "frmDOCU_WEB"},
    {"mnuXiwe_WEB", "新闻登记", 'E', 'D', 'D', Act::Load, "frmXIWE_WEB"},
    {"mnuQust_WEB", "调查登记", 'E', 'D', 'D', Act::Load, "FrmQUST_WEB"},
    {"mnuMumu_WEB", "品牌登记", 'E', 'D', 'D', Act::Load, "FrmMUMU_WEB"},
    {"mnuForum_WEB", "论坛管理", 'E', 'D', 'D', Act::Load, "frmPUBL_WEB"},
    {"mnuTupi_WEB", "图片登记", 'E', 'D', 'D', Act::Load, "FrmTUPI_WEB"},
    {"mnuHTTP_WEB", "查看效果", 'E', 'D', 'D', Act::Preview, nullptr},
    {nullptr, nullptr, 0, 0, 0, Act::Show, nullptr},
    {"mnuDIHU_XS", "销售订单(BTOC)", 'E', 'D', 'D', Act::Load, "FrmQueryDH_XS"},
    {"mnuGOHU_XS", "销售订单(BTOB)", 'E', 'D', 'D', Act::Show, "FrmQueryGH_XS"},
    {"mnuQueryXish", "销售订单统计", 'E', 'E', 'D', Act::Show, "FrmQueryXISH"},
    {nullptr, nullptr, 0, 0, 0, Act::Show, nullptr},
    {"mnuSelect", "征订商品检索", 'E', 'D', 'D', Act::Load, "FrmSelect"},
    {"mnuGOHU_JH", "进货订单", 'E', 'D', 'D', Act::Show, "FrmQueryGH_JH"},
    {"mnuQueryJIHU", "进货订单统计", 'E', 'E', 'D', Act::Show, "FrmQueryJIHU"},
    {nullptr, nullptr, 0, 0, 0, Act::Show, nullptr},
    {"mnuView2", "公共信息", 'E', 'D', 'D', Act::Load, "FrmView2"},
    {"mnuView", "变动信息", 'E', 'D', 'D', Act::Load, "FrmView"},
    {"mnuHelp_online", "在线帮助", 'E', 'D', 'D', Act::OnlineHelp, nullptr},
    {"mnuHelp", "帮助", '-', '-', 'E', Act::Help, nullptr},
    // The portal's help topics need no login: never disabled.
    {"mnuHelpBrowser", "系统帮助", '-', '-', '-', Act::Show, "frmHELP"},
    {nullptr, nullptr, 0, 0, 0, Act::Show, nullptr},
    {"mnuDial", "拨号网络", '-', '-', '-', Act::Dial, nullptr},
    {"Internet", "网络设置", '-', '-', '-', Act::Show, "FrmINTERNET"},
    {"mnuCalc", "计算器", '-', '-', '-', Act::Show, "Calculator"},
    {nullptr, nullptr, 0, 0, 0, Act::Show, nullptr},
    {"mnuAbout", "关于凯瑞达", '-', '-', '-', Act::Show, "frmSplash"},
    {nullptr, nullptr, 0, 0, 0, Act::Show, nullptr},
    {"mnuTempExit", "退出", '-', '-', '-', Act::Exit, nullptr},
};

QIcon roundIcon(const QColor &color) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(QPen(Qt::black, 2));
    p.drawEllipse(3, 3, 26, 26);
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(11, 16, 21, 16);
    return QIcon(pm);
}
} // namespace

MDIFrmMAIN::MDIFrmMAIN() {
    g_main = this;
    setObjectName(QStringLiteral("MDIFrmMAIN"));
    // The window bar names the program by its title, not by the executable.
    setWindowTitle(AppInfo::title());
    setWindowIcon(roundIcon(QColor(0, 120, 200)));
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("MDIArea"));
    QLinearGradient background(0, 0, 0, 800);
    background.setColorAt(0, QColor(40, 90, 150));
    background.setColorAt(1, QColor(170, 200, 230));
    mdi_->setBackground(background);
    // A child window that cannot be made as small as the area is scrolled to.
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    Forms::setMdiArea(mdi_);
    WindowPlacement::setMainWindow(this);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &MDIFrmMAIN::Timer1_Timer);

    buildMenu();

    TrayState::instance().setIcons(roundIcon(QColor(0, 160, 60)), roundIcon(QColor(150, 150, 150)),
                                   roundIcon(QColor(230, 160, 0)));
    connect(&TrayState::instance(), &TrayState::leftPressed, this,
            [this] { TrayIcon_MouseMove(WM_LBUTTONDOWN); });
    connect(&LoginExpiry::instance(), &LoginExpiry::expired, this, &MDIFrmMAIN::LoginExpired);
    resize(1024, 720);
}

MDIFrmMAIN::~MDIFrmMAIN() {
    if (g_main == this) g_main = nullptr;
    if (Forms::mdiArea() == mdi_) Forms::setMdiArea(nullptr);
}

MDIFrmMAIN *MDIFrmMAIN::instance() {
    return g_main;
}

TransferControl &MDIFrmMAIN::inetQuotes() const {
    return ConnectionSettings::transfer();
}

void MDIFrmMAIN::buildMenu() {
    mnuSystem_ = menuBar()->addMenu(QStringLiteral("系统"));
    mnuSystem_->setObjectName(QStringLiteral("mnuSystem"));
    for (const MenuItem &item : kMenu) {
        if (!item.name) {
            mnuSystem_->addSeparator();
            continue;
        }
        QAction *action = mnuSystem_->addAction(QString::fromUtf8(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        const QString target = item.target ? QString::fromLatin1(item.target) : QString();
        const Act kind = item.action;
        connect(action, &QAction::triggered, this, [this, kind, target] {
            switch (kind) {
            case Act::Show:
                Forms::show(target);
                break;
            case Act::ShowLogin:
                mnuLogin_QY_Click();
                break;
            case Act::Load:
                // The window shows itself in its own load. Once loaded, the
                // item brings it back into view: a window minimised or lost
                // behind others is always reachable from its item.
                if (Forms::isLoaded(target))
                    Forms::show(target);
                else
                    Forms::load(target);
                break;
            case Act::Preview:
                openPageViewer(MemberGateway::previewAddress());
                break;
            case Act::OnlineHelp:
                openPageViewer(HelpGateway::onlineHelpAddress());
                break;
            case Act::Help:
                mnuHelp_Click();
                break;
            case Act::Dial:
                StartDialup(GetDefaultDialup());
                break;
            case Act::Exit:
                mnuTempExit_Click();
                break;
            }
        });
    }
}

QAction *MDIFrmMAIN::menuItem(const QString &name) const {
    return mnuSystem_->findChild<QAction *>(name);
}

void MDIFrmMAIN::SetMenuState() {
    const int mode = session().LoginMode;
    if (mode < 0 || mode > 2) return;
    for (const MenuItem &item : kMenu) {
        if (!item.name) continue;
        const char state = mode == 1 ? item.mode1 : mode == 2 ? item.mode2 : item.mode0;
        if (state == '-') continue;
        if (QAction *a = menuItem(QString::fromLatin1(item.name))) a->setEnabled(state == 'E');
    }
}

void MDIFrmMAIN::MDIForm_Initialize() {
    Forms::show(QStringLiteral("frmSplash"));
}

bool MDIFrmMAIN::MDIForm_Load() {
    session().reset();
    if (!SingleInstance::acquire()) return false;
    TrayAdd();
    if (Settings::stored(Settings::Keys::WebServer).isEmpty())
        Forms::showModal(QStringLiteral("FrmINTERNET"));
    Settings::readPortalRoot();
    FrmINTERNET::readConfigVariables();
    if (Config::AutoPeerFlag == 1) {
        // The message window lives in a library above this one: it is found
        // by name and started through its role.
        FormBase *peer = Forms::load(QStringLiteral("frmPeer"));
        if (auto *relay = Forms::roleOf<RelayTimerOwner>(peer)) relay->startRelayTimer();
    }
    ConnectionSettings::apply(Config::AccessType, Config::Proxy);
    Timer1->start();
    return true;
}

void MDIFrmMAIN::showLogin() {
    FormBase *login = Forms::show(QStringLiteral("frmLogin_qy"));
    if (auto *entry = Forms::roleOf<PasswordEntry>(login)) entry->focusPassword();
}

void MDIFrmMAIN::mnuLogin_QY_Click() {
    // Another member's login closes the windows that hold this member's
    // records. Their unsaved changes are asked about now, while this member's
    // portal session can still store them; Cancel keeps everything and opens
    // no login window. Once that session has ended nothing can be stored
    // under it: the login window then asks, should another member log in.
    if (!LoginExpiry::instance().announced() && !Forms::queryUnloadMemberCaches()) return;
    showLogin();
}

void MDIFrmMAIN::Timer1_Timer() {
    Timer1->stop();
    showLogin();
    Forms::unload(QStringLiteral("frmSplash"));
}

void MDIFrmMAIN::LoginExpired() {
    if (shutDown_) return;
    // The window whose request was refused stays as it is; the member logs in
    // again and repeats what failed.
    // Over the main window, which outlives whichever window asked.
    MsgBox::show(LoginExpiry::message(), QMessageBox::Ok, QString(), QMessageBox::Information,
                 this);
    if (!shutDown_) showLogin();
}

void MDIFrmMAIN::TrayIcon_MouseMove(int message) {
    if (message != WM_LBUTTONDOWN) return;
    if (TrayState::instance().picture() == TrayState::Waiting) return;
    SetMenuState();
    mnuSystem_->popup(QCursor::pos());
}

void MDIFrmMAIN::openPageViewer(const QString &address) {
    auto *viewer = qobject_cast<frmHTTP_WEB *>(Forms::load(QStringLiteral("frmHTTP_WEB")));
    if (!viewer) return;
    viewer->showAddress(address);
}

bool MDIFrmMAIN::HelpReady() {
    if (!helpViewer_) {
        helpViewer_ = new HelpViewer();
    }
    return true;
}

void MDIFrmMAIN::mnuHelp_Click() {
    const QString path = QDir(AppInfo::programDir()).filePath(QStringLiteral("help.chm"));
    if (!HelpReady()) return;
    QString error;
    if (!helpViewer_->display(path, 0, &error))
        // Without the help file the rest of the program goes on working.
        MsgBox::show(error);
}

void MDIFrmMAIN::Logout() {
    MemberGateway::logout();
}

void MDIFrmMAIN::mnuTempExit_Click() {
    MDIForm_Unload();
}

bool MDIFrmMAIN::MDIForm_Unload() {
    if (shutDown_) return true;
    // Every open window answers its own close question first; a Cancel keeps
    // the program running with nothing sent or closed.
    if (!Forms::queryUnloadAll()) return false;
    shutDown_ = true;
    Logout();
    ConnectionSettings::cancelTransfers();
    Forms::unload(QStringLiteral("frmPeer"));
    TrayDelete();
    for (const QString &name : Forms::loadedNames())
        Forms::unload(name);
    Report::closeAllPreviews();
    delete helpViewer_;
    hide();
    SingleInstance::release();
    QCoreApplication::quit();
    return true;
}

void MDIFrmMAIN::setVisible(bool visible) {
    // Its design size where the screen has room for it, else the screen's free area.
    if (visible && !isVisible()) WindowPlacement::placeNewWindow(this);
    QMainWindow::setVisible(visible);
}

void MDIFrmMAIN::closeEvent(QCloseEvent *event) {
    if (shutDown_ || MDIForm_Unload())
        event->accept();
    else
        event->ignore();
}
