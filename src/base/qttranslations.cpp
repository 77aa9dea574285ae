/*
 * Puts Qt's own texts and the default locale into Chinese.
 */
#include "base/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace QtTranslations {
bool install(const QString &folder) {
    const QString where =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // Parented to the application, so it lives as long as the installed catalogue; deleted here
    // when nothing loads.
    auto *translator = new QTranslator(QCoreApplication::instance());
    // "qt_zh_CN" names the catalogues of every Qt module that has one.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"),
                          QStringLiteral("_"), where)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void useChineseLocale() {
    // Names the script as well, so the default is Simplified Chinese.
    QLocale::setDefault(
        QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
}
} // namespace QtTranslations
