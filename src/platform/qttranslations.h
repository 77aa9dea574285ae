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
} // namespace QtTranslations
