#include "msgbox.h"

#include "apppaths.h"

#include <QApplication>
#include <QQueue>

namespace {
struct State {
    bool scripted = false;
    QQueue<QMessageBox::StandardButton> answers;
    QList<MsgBox::Record> log;
};
State &state() {
    static State s;
    return s;
}

QMessageBox::StandardButton defaultButton(QMessageBox::StandardButtons buttons) {
    for (auto b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Retry, QMessageBox::No,
                   QMessageBox::Cancel})
        if (buttons.testFlag(b)) return b;
    return QMessageBox::Ok;
}
} // namespace

namespace MsgBox {
QMessageBox::StandardButton show(const QString &text, QMessageBox::StandardButtons buttons,
                                 const QString &title, QMessageBox::Icon icon) {
    const QString caption = title.isEmpty() ? AppInfo::title() : title;
    if (buttons == QMessageBox::NoButton) buttons = QMessageBox::Ok;
    state().log.append({caption, text, buttons, icon});
    if (state().scripted) {
        if (!state().answers.isEmpty()) return state().answers.dequeue();
        return defaultButton(buttons);
    }
    QMessageBox box(icon, caption, text, buttons, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MsgBox"));
    box.setDefaultButton(defaultButton(buttons));
    return QMessageBox::StandardButton(box.exec());
}

void setScripted(bool on) {
    state().scripted = on;
}
bool scripted() {
    return state().scripted;
}
void queueAnswer(QMessageBox::StandardButton answer) {
    state().answers.enqueue(answer);
}
const QList<Record> &log() {
    return state().log;
}
void clearLog() {
    state().log.clear();
    state().answers.clear();
}
} // namespace MsgBox
