#include "platform/corehooks.h"

#include "base/busy.h"
#include "localdb/databasesearch.h"
#include "net/ras.h"
#include "platform/filedialogs.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/tray.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>

namespace {
// The self-closing message window, reached through the window registry since
// it belongs to the application layer.
void showConnectionFailure() {
    FormBase *box = Forms::load(QStringLiteral("frmMsgBox"));
    if (!box) return;
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("Label1")))
        label->setText(QStringLiteral("网络连接失败！！！"));
    TrayWaiting();
    box->showModal();
}
} // namespace

namespace CoreHooks {
void install() {
    Busy::setHooks([] { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); },
                   [] { QApplication::restoreOverrideCursor(); });

    ConnectionView connection;
    connection.state = [](ConnectionView::State state) {
        if (state == ConnectionView::Online)
            TrayOnline();
        else
            TrayOffline();
    };
    connection.listFailed = [] { MsgBox::show(QStringLiteral("出错！")); };
    connection.dialling = showConnectionFailure;
    setConnectionView(std::move(connection));

    LocalDb::DatabaseSearch::View database;
    database.say = [](const QString &text) { MsgBox::show(text, QMessageBox::Ok); };
    database.chooseFile = [](const QString &title, const QString &folder, const QString &fileName,
                             const QString &filter) {
        return FileDialogs::getOpenFileName(QApplication::activeWindow(), title, folder, fileName,
                                            filter);
    };
    database.openFailed = [](const QString &text, const QString &title) {
        MsgBox::show(text, QMessageBox::Ok, title, QMessageBox::Critical);
    };
    LocalDb::DatabaseSearch::setView(std::move(database));
}
} // namespace CoreHooks
