/*
 * Fills the hooks of the busy marker, the connection check and the database search with the wait
 * cursor, tray icon, message boxes and file dialog, each view built whole and then handed over by
 * move.
 */
#include "platform/corehooks.h"

#include "base/busy.h"
#include "localdb/databasesearch.h"
#include "net/ras.h"
#include "platform/filedialogs.h"
#include "platform/messagewindow.h"
#include "platform/msgbox.h"
#include "platform/tray.h"

#include <QApplication>
#include <QCursor>

namespace CoreHooks {
void install() {
    // Qt keeps override cursors on a stack, so each set needs its own restore.
    Busy::setHooks([] { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); },
                   [] { QApplication::restoreOverrideCursor(); });

    ConnectionView connection;
    // Any state other than Online shows the tray as offline.
    connection.state = [](ConnectionView::State state) {
        if (state == ConnectionView::Online)
            TrayOnline();
        else
            TrayOffline();
    };
    connection.listFailed = [] { MsgBox::show(QStringLiteral("出错！")); };
    connection.dialling = [] { MessageWindow::show(QStringLiteral("网络连接失败！！！")); };
    setConnectionView(std::move(connection));

    LocalDb::DatabaseSearch::View database;
    database.say = [](const QString &text) { MsgBox::show(text, QMessageBox::Ok); };
    database.chooseFile = [](const QString &title, const QString &folder, const QString &fileName,
                             const QString &filter) {
        // The active window parents the dialog, so it opens over the window that asked.
        return FileDialogs::getOpenFileName(QApplication::activeWindow(), title, folder, fileName,
                                            filter);
    };
    database.openFailed = [](const QString &text, const QString &title) {
        MsgBox::show(text, QMessageBox::Ok, title, QMessageBox::Critical);
    };
    LocalDb::DatabaseSearch::setView(std::move(database));
}
} // namespace CoreHooks
