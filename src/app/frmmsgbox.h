#pragma once
#include "platform/formbase.h"
#include "platform/messagewindow.h"

class QLabel;
class QPushButton;
class QTimer;

// The program's modal message window: up to three lines, closes itself two
// seconds after it was loaded or on its button.
class frmMsgBox : public FormBase, public MessageLines {
    Q_OBJECT
public:
    frmMsgBox();
    void Form_Load() override;
    void setLines(const QString &line1, const QString &line2, const QString &line3) override;

    QLabel *Label1, *Label2, *Label3, *lblDisclaimer, *LblUserName;
    QPushButton *cmdOK;
    QTimer *Timer1;

    // The protocol of MessageWindow::show.
    static void showMessage(const QString &line1, const QString &line2 = QString(),
                            const QString &line3 = QString());
};
