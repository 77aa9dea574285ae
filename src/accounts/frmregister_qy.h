#pragma once
#include "gateways/membergateway.h"
#include "platform/formbase.h"
#include "ui/pickercall.h"

#include <QString>

class PageView;
class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QPushButton;

// The registration window "用户信息": a new member registers itself on the
// portal, a logged-in member edits its registration. Saving sends the
// member record, then the two long texts, and keeps the account (id,
// number, name, hashed password) among the local accounts.
class FrmRegister_QY : public FormBase {
    Q_OBJECT
public:
    FrmRegister_QY();
    void Form_Load() override;
    bool Form_QueryUnload() override;
    void Form_Unload() override;
    bool isDirty() const override { return Dirty; }

    QToolBar *Toolbar1;
    QAction *Save; // toolbar button "保存"
    QAction *Exit; // toolbar button "退出"
    QLabel *Image1;
    QTabWidget *SSTab1;
    QStatusBar *StatusBar1;
    QLineEdit *TxtField0[11];
    QLineEdit *TxtField1[10];
    QPlainTextEdit *TxtField3[2];
    QToolButton *Command3, *Command4, *Command5, *Command2; // country, province, area, trade
    QLabel *ImagePICT;
    QPushButton *Command1;
    PageView *WebBrowserPICT;

    void Toolbar1_ButtonClick(const QString &key);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();

private:
    void buildRegistrationTab();
    void buildBasicTab();
    void buildTextTab(int index, const QString &caption);
    void buildPictureTab();
    bool SaveButtonState();
    // False when the record could not be read or the portal has no row for it.
    bool LoadMemberData();
    void SaveCheck();
    // After "请填写注册信息": the empty required box (its picker button where the
    // box takes no typing) gets the focus, on its tab.
    void focusMissing(int index);
    bool SaveRegistration();
    bool SaveMemberRecord();
    // The boxes a member save sends, in the gateway's order.
    MemberGateway::Save saveValues() const;
    // What the member is told when a box holds characters the portal cannot
    // keep; empty when every box (the long texts too) can go as it is.
    QString unsendableText() const;
    void UploadIntroduction();
    void UploadMessage();
    bool SaveLocalAccount();

    bool Dirty = false;
    bool editing_ = false;    // an existing member's record (its password box may stay empty)
    int editedFirm_ = 0;      // the member logged in when the boxes were read (0: a new member)
    bool heldBack_ = false;   // the last save waited for windows that kept their changes
    bool portalBusy_ = false; // the last save was refused because the portal was busy
    PickerFlags pickers_;     // ShenUsed, AreaUsed and the trade picker's flag
    QString pictureFile_;     // the file chosen last for ImagePICT
};
