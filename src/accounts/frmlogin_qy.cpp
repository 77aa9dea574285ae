#include "frmlogin_qy.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

frmLogin_qy::frmLogin_qy() {
    setWindowTitle(QStringLiteral("登录"));
    auto *layout = new QFormLayout(this);
    cmbUser_no = new QComboBox(this);
    cmbUser_no->setObjectName(QStringLiteral("cmbUser_no"));
    cmbUser_no->setEditable(true);
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("用户编号(&U):"), cmbUser_no);
    layout->addRow(QStringLiteral("密    码(&P):"), txtPassword);
    CmdRegister = new QPushButton(QStringLiteral("现在注册"), this);
    CmdRegister->setObjectName(QStringLiteral("CmdRegister"));
    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    layout->addRow(CmdRegister);
    layout->addRow(cmdOK, cmdCancel);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { unloadMe(); });
}
