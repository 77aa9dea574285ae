#include "onlinecheck.h"

#include "formbase.h"
#include "forms.h"
#include "globals.h"
#include "ras.h"
#include "tray.h"

#include <QLabel>

bool CheckConnectionForClick() {
    if (CheckConnection()) return true;
    // With automatic dialling the check has shown the message itself.
    if (Config::AutoDial == 1) return false;
    FormBase *box = Forms::load(QStringLiteral("frmMsgBox"));
    if (!box) return false;
    if (auto *line = box->findChild<QLabel *>(QStringLiteral("Label1")))
        line->setText(QStringLiteral("网络连接失败！！！"));
    TrayWaiting();
    box->showModal();
    return false;
}
