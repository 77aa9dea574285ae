#pragma once
// The pieces every content window is built of: its toolbar (buttons found by
// key) and its status bar.
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QStatusBar;
class QToolBar;
class QWidget;

namespace ContentParts {
struct Button {
    QString caption;
    QString key; // the action's objectName
    QString image;
};

// The toolbar `Toolbar1`; a button's press hands its key to onClick.
QToolBar *toolbar(QWidget *host, const QList<Button> &buttons,
                  const std::function<void(const QString &key)> &onClick);
// The button with that key, or null.
QAction *button(QToolBar *toolbar, const QString &key);
// The status bar `StatusBar1`.
QStatusBar *statusBar(QWidget *host);
} // namespace ContentParts
