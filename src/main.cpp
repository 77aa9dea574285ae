#include "mdifrmmain.h"
#include "registerall.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("portal-client"));
    QApplication::setOrganizationName(QStringLiteral("portal-client"));
    QApplication::setQuitOnLastWindowClosed(false);
    registerAllForms();

    MDIFrmMAIN main;
    main.MDIForm_Initialize();
    if (!main.MDIForm_Load()) return 0; // another copy runs: end without a window
    main.show();
    return QApplication::exec();
}
