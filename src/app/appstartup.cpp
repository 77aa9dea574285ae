#include "app/appstartup.h"

#include "base/qttranslations.h"

#include <QApplication>

namespace AppStartup {
void configureApplication() {
    QApplication::setApplicationName(QStringLiteral("portal-client"));
    QApplication::setOrganizationName(QStringLiteral("portal-client"));
    // No application display name: Qt would append it to every window's
    // title, and each window's bar shows its own caption alone (the main
    // window's caption is the program's title).
    QApplication::setQuitOnLastWindowClosed(false);
    QtTranslations::useChineseLocale();
    QtTranslations::install();
}
} // namespace AppStartup
