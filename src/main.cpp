#include "app/appstartup.h"
#include "app/mdifrmmain.h"
#include "wiring/registerall.h"
#include "platform/corehooks.h"
#include "platform/singleinstance.h"

#include <QApplication>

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
    main.show();
    return QApplication::exec();
}
