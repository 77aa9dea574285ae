#include "app/appstartup.h"
#include "app/mdifrmmain.h"
#include "platform/corehooks.h"
#include "platform/singleinstance.h"
#include "wiring/registerall.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    AppStartup::configureApplication();
    registerAllForms();
    CoreHooks::install();

    MDIFrmMAIN main;
    main.MDIForm_Initialize();
    if (!main.MDIForm_Load()) {
        // Another copy runs: it comes to the front, and this one ends without a window.
        SingleInstance::bringRunningCopyForward();
        return 0;
    }
    if (AppStartup::probeEnabled()) {
        // The start-up benchmark times the work before the login window,
        // not the splash's dwell.
        main.timer1()->setInterval(0);
        AppStartup::whenFirstShown(QStringLiteral("frmLogin_qy"), [] {
            std::puts("shown frmLogin_qy");
            std::fflush(stdout);
        });
    }
    main.show();
    return QApplication::exec();
}
