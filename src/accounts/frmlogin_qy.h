#pragma once
#include "formbase.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// The login window "登录".
class frmLogin_qy : public FormBase {
    Q_OBJECT
public:
    frmLogin_qy();
    QComboBox *cmbUser_no;
    QLineEdit *txtPassword;
    QPushButton *CmdRegister, *cmdOK, *cmdCancel;
};
