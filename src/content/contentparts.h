#pragma once
// The pieces the content windows are built of: their toolbar (buttons found
// by key), status bar and editable tree.
#include "gateways/result.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;
class QTreeWidget;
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
// The tree `TreeView1` of the editors: no header; a node's text is edited by
// a click on the selected node or the edit key.
QTreeWidget *treeView(QWidget *host);
// Shows a text read from the portal in box, its line breaks as the box's;
// a record without text leaves the box as it was. False when the read failed.
bool showText(QPlainTextEdit *box, const Gateway::Result<std::optional<QString>> &text);
} // namespace ContentParts
