#pragma once
#include "platform/formbase.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

// The settings dialog "网络设置": shows and edits the keys of section "config".
// Modal at first start (no server stored yet), modeless from the main menu.
class FrmINTERNET : public FormBase {
    Q_OBJECT
public:
    FrmINTERNET();
    void Form_Load() override;
    void Form_Unload() override;

    // Reads the stored settings (all but the server) into the process-wide
    // variables.
    static void readConfigVariables();

    QTabWidget *SSTab1;
    QGroupBox *Frame1, *Frame5, *Frame2;
    QLineEdit *TextWebServer, *TextProxy, *TextPage;
    QRadioButton *Option1, *Option2, *Option3, *Option4, *Option5, *Option6;
    QListWidget *List1;
    QPushButton *Command1, *Command2, *Command3, *Command4;
    QCheckBox *CheckViewPict, *CheckAutoDial, *CheckAutoPeer;
    QLabel *Label1;
    QFrame *Picture1;
    QLabel *imgStep;

private:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void LoadSettings();
    void SaveSettings();
    void ProxyToList(const QString &proxy);
    QString ListToProxy() const;

    // The stored text of each key between loading and saving.
    QString server_, accessType_, proxy_, fetchMode_, autoDial_, autoPeer_, pageSize_, viewPict_;
};
