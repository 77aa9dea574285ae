#pragma once
#include "app/windowroles.h"
#include "gateways/result.h"
#include "platform/formbase.h"

#include <QLineEdit>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

// The login window "登录": a member number and password, checked against the
// local account table and then, when the portal can be reached, the portal.
class frmLogin_qy : public FormBase, public PasswordEntry {
    Q_OBJECT
public:
    frmLogin_qy();
    void Form_Load() override;

    QLabel *Image1;
    QLabel *lblLabels_0, *lblLabels_1;
    QComboBox *cmbUser_no;
    QLineEdit *txtPassword;
    QWidget *Picture1;
    QPushButton *CmdRegister, *cmdOK, *cmdCancel;

    // The focus in the password box. Inline: the main window, in a library
    // below this one, calls it.
    void focusPassword() override { txtPassword->setFocus(); }

    void cmdOK_Click();
    void cmdCancel_Click();
    void CmdRegister_Click();

private:
    bool FillUserCombo();
    void failLocalDatabase(const Gateway::Status &failed);
};
