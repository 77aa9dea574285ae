#include "ui/onlinecheck.h"

#include "platform/formbase.h"
#include "platform/forms.h"
#include "base/config.h"
#include "net/ras.h"
#include "platform/tray.h"

#include <QLabel>

bool CheckConnectionForClick(const std::function<void(const QString &)> &say) {
    if (CheckConnection()) return true;
    // With automatic dialling the check has shown the message itself.
    if (Config::AutoDial != 1 && say) say(QStringLiteral("网络连接失败！！！"));
    return false;
}

bool CheckConnectionForClick() {
    return CheckConnectionForClick([](const QString &text) {
        FormBase *box = Forms::load(QStringLiteral("frmMsgBox"));
        if (!box) return;
        if (auto *line = box->findChild<QLabel *>(QStringLiteral("Label1"))) line->setText(text);
        TrayWaiting();
        box->showModal();
    });
}
