#pragma once
#include <QList>
#include <QString>

class QWidget;

// File dialogs. In scripted mode (tests) no dialog is shown: each request is
// logged and answered from a queue of file names; an empty queue or an empty
// name means the user cancelled.
//
// The dialog shown is Qt's own, named "dlgFindDB", with every text of it in
// Chinese (its labels, buttons, and the size, type and date columns of its
// file list, whatever the system's locale).
namespace FileDialogs {
struct Record {
    QString title;
    QString folder; // the folder the dialog opens in
    QString fileName;
    QString filter;
};

// Returns the chosen path, or an empty string when cancelled. An empty or
// missing folder opens the user's pictures folder when the filter asks for
// pictures, else the home folder.
QString getOpenFileName(QWidget *parent, const QString &title, const QString &folder,
                        const QString &fileName, const QString &filter);

// The folder a dialog for folder and filter opens in (rule above).
QString startFolder(const QString &folder, const QString &filter);
// The texts the dialog's file list shows for a size in bytes ("512 字节",
// "1.5 KB") and for a file's type ("文件夹", "JPG 文件").
QString sizeText(qint64 bytes);
QString typeText(bool isDir, const QString &suffix);

void setScripted(bool on);
void queueAnswer(const QString &path);
const QList<Record> &log();
void clearLog();
} // namespace FileDialogs
