#include "accounts/frmlogin_qy.h"
#include "app/frmmsgbox.h"
#include "base/loginexpiry.h"
#include "base/session.h"
#include "net/ras.h"

#include "accounts/brandpicture.h"
#include "app/dbfailure.h"
#include "base/busy.h"
#include "gateways/membergateway.h"
#include "platform/dberrorbox.h"
#include "platform/dialogkeys.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/twips.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString kFailure = QStringLiteral("无效的用户名或密码，请重试!");
const QString kNoConnection = QStringLiteral("网络连接失败！！！");
} // namespace

frmLogin_qy::frmLogin_qy() {
    setWindowTitle(QStringLiteral("登录"));
    setFixedSize(Twips::toPx(6900), Twips::toPx(4800));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(Twips::rect(270, 180, 2100, 4020));
    Image1->setPixmap(BrandPicture::login(QSize(Twips::toPx(2100), Twips::toPx(4020))));

    lblLabels_0 = new QLabel(QStringLiteral("用户编号(&U):"), this);
    lblLabels_0->setObjectName(QStringLiteral("lblLabels_0"));
    lblLabels_0->setGeometry(Twips::rect(2925, 480, 1080, 270));
    cmbUser_no = new QComboBox(this);
    cmbUser_no->setObjectName(QStringLiteral("cmbUser_no"));
    // Placed before it becomes editable: a combo box not yet placed works out a size of
    // its own from its font when it gets its line edit.
    cmbUser_no->setGeometry(Twips::rect(4110, 405, 2325, 300 + 60));
    cmbUser_no->setEditable(true);
    cmbUser_no->setInsertPolicy(QComboBox::NoInsert);
    lblLabels_0->setBuddy(cmbUser_no);

    lblLabels_1 = new QLabel(QStringLiteral("密    码(&P):"), this);
    lblLabels_1->setObjectName(QStringLiteral("lblLabels_1"));
    lblLabels_1->setGeometry(Twips::rect(2925, 1020, 1080, 270));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setGeometry(Twips::rect(4110, 975, 2325, 300 + 60));
    lblLabels_1->setBuddy(txtPassword);

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(Twips::rect(0, 4395, 6900, 405));
    CmdRegister = new QPushButton(QStringLiteral("现在注册"), Picture1);
    CmdRegister->setObjectName(QStringLiteral("CmdRegister"));
    CmdRegister->setGeometry(Twips::rect(465, 30, 1110, 330));
    cmdOK = new QPushButton(QStringLiteral("确定"), Picture1);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(Twips::rect(4170, 30, 1110, 330));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取消"), Picture1);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(Twips::rect(5385, 30, 1110, 330));

    connect(cmdOK, &QPushButton::clicked, this, &frmLogin_qy::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin_qy::cmdCancel_Click);
    connect(CmdRegister, &QPushButton::clicked, this, &frmLogin_qy::CmdRegister_Click);
    DialogKeys::bind(this, cmdOK, cmdCancel);
}

void frmLogin_qy::Form_Load() {
    FillUserCombo();
}

void frmLogin_qy::failLocalDatabase(const Gateway::Status &failed) {
    showDbFailure(failed);
    unloadMe();
}

bool frmLogin_qy::FillUserCombo() {
    const auto numbers = MemberGateway::localNumbers();
    if (!numbers) {
        failLocalDatabase(numbers.status());
        return false;
    }
    for (const QString &no : numbers.value()) {
        cmbUser_no->addItem(no);
        cmbUser_no->setEditText(no);
    }
    return !numbers->isEmpty();
}

void frmLogin_qy::cmdOK_Click() {
    const QString userNo = cmbUser_no->currentText();
    const QString password = txtPassword->text();
    // Another member's login drops the windows holding this member's records:
    // changes they still hold are asked about while they can be stored.
    if (!session().keepsMember(userNo) && !Forms::queryUnloadMemberCaches()) return;
    bool accepted = false;
    bool localMatched = false;
    bool portalBusy = false;
    bool unreachable = false;
    Session::Mode mode = Session::NoLogin;
    {
        BusyScope wait;
        const bool online = CheckConnection();
        // A local account first (it also serves when the portal is out of
        // reach), then the portal, whose answer decides when it can be asked.
        Gateway::Status failed;
        const auto local = MemberGateway::checkLocalAccount(userNo, password);
        if (!local) {
            failed = local.status();
        } else if (const std::optional<MemberGateway::LocalAccount> &account = local.value()) {
            session().setLocalMember(account->localId, account->firmId, account->userNo,
                                     account->firmName);
            localMatched = accepted = true;
        }
        if (failed.ok()) {
            if (online) {
                const MemberAnswer::Outcome outcome = MemberGateway::portalLogin(userNo, password);
                accepted = outcome == MemberAnswer::Outcome::Accepted;
                portalBusy = outcome == MemberAnswer::Outcome::Busy;
                if (outcome == MemberAnswer::Outcome::Failed) {
                    // No answer may mean the line went away since the check:
                    // look again rather than blame the password.
                    ForgetConnectionCheck();
                    unreachable = !CheckConnection();
                }
                mode = Session::PortalLogin;
                if (accepted) failed = MemberGateway::storeFirstPassword(userNo, password);
            } else {
                mode = Session::LocalLogin;
                // Without the portal only a local account can be checked.
                unreachable = !accepted;
            }
        }
        if (!failed.ok()) {
            // The local database failed: the attempt ends here, reported.
            wait.end();
            session().loginFailed();
            failLocalDatabase(failed);
            return;
        }
    }

    if (!accepted) {
        // A portal out of reach or too busy to check the password says so:
        // the password may well be right.
        MsgBox::show(portalBusy    ? MemberAnswer::busyText()
                     : unreachable ? kNoConnection
                                   : kFailure,
                     QMessageBox::Ok, QStringLiteral("登录"));
        txtPassword->clear();
        txtPassword->setFocus();
        txtPassword->selectAll();
        session().loginFailed();
        return;
    }

    // Windows that keep lists of another member's data are dropped (the
    // session's memberChanged).
    session().logIn(mode, localMatched);
    // A new portal session: an ended one is announced again.
    if (session().LoginMode == Session::PortalLogin) LoginExpiry::instance().loggedIn();

    unloadMe();
    QString level;
    switch (session().MemberLevel) {
    case 0:
        level = QStringLiteral("网络登录成功！！！免费用户");
        break;
    case 1:
        level = QStringLiteral("网络登录成功！！！正式用户");
        break;
    case 2:
        level = QStringLiteral("网络登录成功！！！VIP用户");
        break;
    default:
        break;
    }
    frmMsgBox::showMessage(level, QStringLiteral("用户编号：") + session().OwnUserNo,
                           QStringLiteral("用户名称：") + session().OwnFirmName);
    CheckConnection();
}

void frmLogin_qy::cmdCancel_Click() {
    session().logOut();
    txtPassword->clear();
    unloadMe();
}

void frmLogin_qy::CmdRegister_Click() {
    unloadMe();
    Forms::show(QStringLiteral("FrmRegister_OK"));
}
