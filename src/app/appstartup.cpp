#include "appstartup.h"

#include "apppaths.h"
#include "qttranslations.h"

#include <QApplication>

namespace AppStartup {
void configureApplication() {
    QApplication::setApplicationName(QStringLiteral("portal-client"));
    QApplication::setOrganizationName(QStringLiteral("portal-client"));
    // Window bars name the program by its title, not by the executable.
    QApplication::setApplicationDisplayName(AppInfo::title());
    QApplication::setQuitOnLastWindowClosed(false);
    QtTranslations::install();
}
} // namespace AppStartup
