#pragma once
#include <QString>

// Qt's own texts (the buttons of message boxes, the file dialog) in Chinese,
// like every other text of the program: loads Qt's Simplified Chinese
// catalogue from Qt's translations folder. Without the catalogue Qt's English
// texts stay, without a word.
namespace QtTranslations {
// Installs the catalogue found in `folder` (default: Qt's translations
// folder); false when there is none there.
bool install(const QString &folder = QString());
// Dates, times and numbers shown the Chinese way (Simplified Chinese, China)
// whatever the system's locale: the default locale of every widget and text.
void useChineseLocale();
} // namespace QtTranslations
