#pragma once
#include <QList>
#include <QString>

class QWidget;

// File dialogs. In scripted mode (tests) no dialog is shown: each request is
// logged and answered from a queue of file names; an empty queue or an empty
// name means the user cancelled.
namespace FileDialogs {
struct Record {
    QString title;
    QString folder;
    QString fileName;
    QString filter;
};

// Returns the chosen path, or an empty string when cancelled.
QString getOpenFileName(QWidget *parent, const QString &title, const QString &folder,
                        const QString &fileName, const QString &filter);

void setScripted(bool on);
void queueAnswer(const QString &path);
const QList<Record> &log();
void clearLog();
} // namespace FileDialogs
