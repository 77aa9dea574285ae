#pragma once
#include "formbase.h"

class QLineEdit;
class QPushButton;

// The settings dialog "网络设置".
class FrmINTERNET : public FormBase {
    Q_OBJECT
public:
    FrmINTERNET();
    void Form_Load() override;
    void Form_Unload() override;

    QLineEdit *TextWebServer;
    QPushButton *Command3, *Command4;

private:
    void save();
};
