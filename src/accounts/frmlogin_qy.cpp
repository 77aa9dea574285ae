#include "accounts/frmlogin_qy.h"

#include "accounts/brandpicture.h"
#include "localdb/dberror.h"
#include "platform/dberrorbox.h"
#include "platform/dialogkeys.h"
#include "platform/forms.h"
#include "app/frmmsgbox.h"
#include "localdb/getdata.h"
#include "base/session.h"
#include "platform/hourglass.h"
#include "base/loginexpiry.h"
#include "gateways/memberanswer.h"
#include "platform/msgbox.h"
#include "gateways/passwordhash.h"
#include "net/portalread.h"
#include "net/portalrequests.h"
#include "net/ras.h"
#include "platform/tray.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <limits>
#include <optional>

namespace {
// Twips to pixels at 96 dpi.
int tw(int twips) {
    return twips * 96 / 1440;
}
QRect twRect(int left, int top, int width, int height) {
    return QRect(tw(left), tw(top), tw(width), tw(height));
}

// A whole number that fits an id; nothing for any other text.
std::optional<int> idCell(const QString &cell) {
    bool ok = false;
    const qlonglong v = cell.trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

const QString kFailure = QStringLiteral("无效的用户名或密码，请重试!");
} // namespace

frmLogin_qy::frmLogin_qy() {
    setWindowTitle(QStringLiteral("登录"));
    setFixedSize(tw(6900), tw(4800));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(twRect(270, 180, 2100, 4020));
    Image1->setPixmap(BrandPicture::login(QSize(tw(2100), tw(4020))));

    lblLabels_0 = new QLabel(QStringLiteral("用户编号(&U):"), this);
    lblLabels_0->setObjectName(QStringLiteral("lblLabels_0"));
    lblLabels_0->setGeometry(twRect(2925, 480, 1080, 270));
    cmbUser_no = new QComboBox(this);
    cmbUser_no->setObjectName(QStringLiteral("cmbUser_no"));
    cmbUser_no->setEditable(true);
    cmbUser_no->setInsertPolicy(QComboBox::NoInsert);
    cmbUser_no->setGeometry(twRect(4110, 405, 2325, 300 + 60));
    lblLabels_0->setBuddy(cmbUser_no);

    lblLabels_1 = new QLabel(QStringLiteral("密    码(&P):"), this);
    lblLabels_1->setObjectName(QStringLiteral("lblLabels_1"));
    lblLabels_1->setGeometry(twRect(2925, 1020, 1080, 270));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setGeometry(twRect(4110, 975, 2325, 300 + 60));
    lblLabels_1->setBuddy(txtPassword);

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twRect(0, 4395, 6900, 405));
    CmdRegister = new QPushButton(QStringLiteral("现在注册"), Picture1);
    CmdRegister->setObjectName(QStringLiteral("CmdRegister"));
    CmdRegister->setGeometry(twRect(465, 30, 1110, 330));
    cmdOK = new QPushButton(QStringLiteral("确定"), Picture1);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twRect(4170, 30, 1110, 330));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取消"), Picture1);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(twRect(5385, 30, 1110, 330));

    connect(cmdOK, &QPushButton::clicked, this, &frmLogin_qy::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin_qy::cmdCancel_Click);
    connect(CmdRegister, &QPushButton::clicked, this, &frmLogin_qy::CmdRegister_Click);
    DialogKeys::bind(this, cmdOK, cmdCancel);
}

void frmLogin_qy::Form_Load() {
    FillUserCombo();
}

void frmLogin_qy::failLocalDatabase(const QString &description, int number) {
    LocalDb::showDbError(LocalDb::DbError(number, description));
    unloadMe();
}

bool frmLogin_qy::FillUserCombo() {
    try {
        GetData db;
        LocalDb::RecordSetPtr rs = db.GetQYXX(QStringLiteral("SELECT * FROM QYXX ORDER BY id"));
        if (rs->recordCount() == 0) return false;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            const QString no = rs->text(QStringLiteral("user_no"));
            cmbUser_no->addItem(no);
            cmbUser_no->setEditText(no);
        }
        return true;
    } catch (const LocalDb::DbError &e) {
        failLocalDatabase(e.description(), e.number());
        return false;
    }
}

bool frmLogin_qy::LocalLogin() {
    GetData db;
    LocalDb::RecordSetPtr rs =
        db.GetQYXX(QStringLiteral("SELECT * FROM QYXX WHERE user_no = ? ORDER BY id"),
                   {cmbUser_no->currentText()});
    const QString typed = txtPassword->text();
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const QString stored = rs->text(QStringLiteral("user_pass"));
        if (!PasswordHash::matches(stored, typed)) continue;
        const std::optional<int> id = idCell(rs->text(QStringLiteral("id")));
        const std::optional<int> portalId = idCell(rs->text(QStringLiteral("R_ID")));
        if (!id || !portalId)
            throw LocalDb::DbError(LocalDb::DbError::NotUpdatable,
                                   QStringLiteral("本地账户的编号无效"));
        if (!PasswordHash::isHashed(stored)) {
            // A password an earlier version kept in the clear: store its hash now.
            rs->setValue(QStringLiteral("user_pass"), PasswordHash::hash(typed));
            rs->update();
        }
        session().OwnLocalId = *id;
        session().OwnFirmId = *portalId;
        session().OwnUserNo = rs->text(QStringLiteral("user_no"));
        session().OwnFirmName = rs->text(QStringLiteral("user_name"));
        session().MemberLevel = 0;
        localMatched_ = true;
        return true;
    }
    return false;
}

// A local account kept without a password gets the hash of the password the
// portal has just accepted; until then it cannot log in offline.
void frmLogin_qy::storeFirstPassword() {
    GetData db;
    LocalDb::RecordSetPtr rs =
        db.GetQYXX(QStringLiteral("SELECT * FROM QYXX WHERE user_no = ? AND "
                                  "(user_pass IS NULL OR user_pass = '') ORDER BY id"),
                   {cmbUser_no->currentText()});
    if (rs->recordCount() == 0) return;
    const QString hashed = PasswordHash::hash(txtPassword->text());
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        rs->setValue(QStringLiteral("user_pass"), hashed);
        rs->update();
    }
}

bool frmLogin_qy::NetLogin() {
    const QString address =
        PortalRequest::loginAddress(cmbUser_no->currentText(), txtPassword->text());
    return MemberAnswer::read(address) == MemberAnswer::Outcome::Accepted;
}

void frmLogin_qy::cmdOK_Click() {
    localMatched_ = false;
    {
        Hourglass wait;
        const bool online = CheckConnection();
        try {
            session().LoggedIn = LocalLogin();
            if (online) {
                session().LoggedIn = NetLogin();
                session().LoginMode = 1;
                if (session().LoggedIn) storeFirstPassword();
            } else {
                session().LoginMode = 2;
            }
        } catch (const LocalDb::DbError &e) {
            // The local database failed: the attempt ends here, reported.
            wait.restore();
            session().LoggedIn = false;
            session().LoginMode = 0;
            failLocalDatabase(e.description(), e.number());
            return;
        }
    }

    if (!session().LoggedIn) {
        MsgBox::show(kFailure, QMessageBox::Ok, QStringLiteral("登录"));
        txtPassword->clear();
        txtPassword->setFocus();
        txtPassword->selectAll();
        session().LoginMode = 0;
        return;
    }

    // The local id belongs to this login alone: a member without a local row
    // must not see the rows of whoever logged in before.
    if (!localMatched_) session().OwnLocalId = 0;
    // Windows that keep lists of another member's data are dropped.
    Forms::memberLoggedIn(session().OwnUserNo + u'/' + QString::number(session().OwnFirmId));
    // A new portal session: an ended one is announced again.
    if (session().LoginMode == 1) LoginExpiry::instance().loggedIn();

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
    session().LoggedIn = false;
    txtPassword->clear();
    unloadMe();
}

void frmLogin_qy::CmdRegister_Click() {
    unloadMe();
    Forms::show(QStringLiteral("FrmRegister_OK"));
}
