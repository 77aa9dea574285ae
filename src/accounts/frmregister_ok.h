#pragma once
#include "platform/formbase.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QStatusBar;
class QToolBar;

// The agreement window "注册信息": the end-user agreement; "继续" opens the
// registration window once "接受" is chosen.
class FrmRegister_OK : public FormBase {
    Q_OBJECT
public:
    FrmRegister_OK();

    QToolBar *Toolbar1;
    QAction *Load; // toolbar button "继续"
    QAction *Exit; // toolbar button "退出"
    QLabel *Image1;
    QPlainTextEdit *Text1;
    QRadioButton *OptionS_0, *OptionS_1;
    QStatusBar *StatusBar1;

    void OptionS_Click(int index);
    void Toolbar1_ButtonClick(const QString &key);
};
