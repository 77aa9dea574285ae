#pragma once
#include "platform/formbase.h"

class QLabel;
class QPushButton;
class QTimer;

// The program's modal message window: up to three lines, closes itself two
// seconds after it was loaded or on its button.
class frmMsgBox : public FormBase {
    Q_OBJECT
public:
    frmMsgBox();
    void Form_Load() override;

    QLabel *Label1, *Label2, *Label3, *lblDisclaimer, *LblUserName;
    QPushButton *cmdOK;
    QTimer *Timer1;

    // Caller protocol in one place: load, set the lines, tray waiting, modal.
    static void showMessage(const QString &line1, const QString &line2 = QString(),
                            const QString &line3 = QString());
};
