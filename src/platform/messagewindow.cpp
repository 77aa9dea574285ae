/*
 * Loads the registered message window and sets its lines when it plays the MessageLines role. It
 * then marks the tray waiting and blocks in a modal show.
 */
#include "platform/messagewindow.h"

#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/tray.h"

namespace MessageWindow {
void show(const QString &line1, const QString &line2, const QString &line3) {
    FormBase *box = Forms::load(QStringLiteral("frmMsgBox"));
    if (!box) return;
    if (auto *lines = Forms::roleOf<MessageLines>(box)) lines->setLines(line1, line2, line3);
    TrayWaiting();
    box->showModal();
}
} // namespace MessageWindow
