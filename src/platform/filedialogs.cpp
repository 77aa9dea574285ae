#include "filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QQueue>

namespace {
struct State {
    bool scripted = false;
    QQueue<QString> answers;
    QList<FileDialogs::Record> log;
};
State &state() {
    static State s;
    return s;
}
} // namespace

namespace FileDialogs {
QString getOpenFileName(QWidget *parent, const QString &title, const QString &folder,
                        const QString &fileName, const QString &filter) {
    state().log.append({title, folder, fileName, filter});
    if (state().scripted) return state().answers.isEmpty() ? QString() : state().answers.dequeue();
    return QFileDialog::getOpenFileName(parent, title, QDir(folder).filePath(fileName), filter);
}

void setScripted(bool on) {
    state().scripted = on;
}
void queueAnswer(const QString &path) {
    state().answers.enqueue(path);
}
const QList<Record> &log() {
    return state().log;
}
void clearLog() {
    state().log.clear();
    state().answers.clear();
}
} // namespace FileDialogs
