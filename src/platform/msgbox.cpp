#include "platform/msgbox.h"

#include "base/apppaths.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPointer>
#include <QQueue>
#include <QSpacerItem>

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

QMessageBox::StandardButton escapeButton(QMessageBox::StandardButtons buttons) {
    for (auto b : {QMessageBox::Cancel, QMessageBox::No})
        if (buttons.testFlag(b)) return b;
    return QMessageBox::Ok;
}

// A message box sizes itself by its text and buttons; a short text would let
// the window manager cut the caption. The box is made wide enough for its
// caption beside the window bar's icon and buttons.
void fitCaption(QMessageBox &box, const QString &caption) {
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid) return;
    QFont barFont = box.font();
    barFont.setBold(true);
    const int width = QFontMetrics(barFont).horizontalAdvance(caption) * 5 / 4 + 160;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}
} // namespace

namespace MsgBox {
QMessageBox::StandardButton show(const QString &text, QMessageBox::StandardButtons buttons,
                                 const QString &title, QMessageBox::Icon icon, QWidget *parent) {
    const QString caption = title.isEmpty() ? AppInfo::title() : title;
    if (buttons == QMessageBox::NoButton) buttons = QMessageBox::Ok;
    state().log.append({caption, text, buttons, icon});
    if (state().scripted) {
        if (!state().answers.isEmpty()) return state().answers.dequeue();
        return defaultButton(buttons);
    }
    // On the heap: a parent destroyed while the box waits (a window that
    // closes itself on a timer) takes the box with it.
    QPointer<QMessageBox> box = new QMessageBox(icon, caption, text, buttons,
                                                parent ? parent : QApplication::activeWindow());
    box->setObjectName(QStringLiteral("MsgBox"));
    box->setDefaultButton(defaultButton(buttons));
    fitCaption(*box, caption);
    const int answer = box->exec();
    if (!box) return escapeButton(buttons);
    delete box;
    return QMessageBox::StandardButton(answer);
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
