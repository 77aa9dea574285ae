#include "appstartup.h"
#include "mdifrmmain.h"
#include "registerall.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    AppStartup::configureApplication();
    registerAllForms();

    MDIFrmMAIN main;
    main.MDIForm_Initialize();
    if (!main.MDIForm_Load()) return 0; // another copy runs: end without a window
    main.show();
    return QApplication::exec();
}
