/*
 * Builds the widgets the content windows share: a fixed toolbar, a status bar, an editable tree,
 * and a helper that puts a portal text into a text box. Each toolbar action carries its button key
 * as its object name. A press is routed back through one callback with that key, and button()
 * later finds the action by the same name, so keys must be distinct within one toolbar.
 */
#include "content/contentparts.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>

namespace ContentParts {
namespace {
// Maps an image key to a standard style icon; any other key gives a null icon.
QIcon buttonImage(const QString &key) {
    QStyle *style = QApplication::style();
    if (key == u"Add") return style->standardIcon(QStyle::SP_FileDialogNewFolder);
    if (key == u"Save") return style->standardIcon(QStyle::SP_DialogSaveButton);
    if (key == u"Exit") return style->standardIcon(QStyle::SP_DialogCloseButton);
    return QIcon();
}
} // namespace

QToolBar *toolbar(QWidget *host, const QList<Button> &buttons,
                  const std::function<void(const QString &key)> &onClick) {
    auto *bar = new QToolBar(host);
    bar->setObjectName(QStringLiteral("Toolbar1"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const Button &b : buttons) {
        QAction *a = bar->addAction(buttonImage(b.image), b.caption);
        a->setObjectName(b.key);
        // The key is copied out so the lambda holds its own value rather than a reference into the
        // buttons list.
        const QString key = b.key;
        QObject::connect(a, &QAction::triggered, host, [onClick, key] { onClick(key); });
    }
    return bar;
}

// Linear search in action order; the first action with the key wins.
QAction *button(QToolBar *toolbar, const QString &key) {
    for (QAction *a : toolbar->actions())
        if (a->objectName() == key) return a;
    return nullptr;
}

QStatusBar *statusBar(QWidget *host) {
    auto *bar = new QStatusBar(host);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    return bar;
}

QTreeWidget *treeView(QWidget *host) {
    auto *tree = new QTreeWidget(host);
    tree->setObjectName(QStringLiteral("TreeView1"));
    tree->setHeaderHidden(true);
    // The column grows with the longest title, so that a long title is
    // scrolled to rather than cut off.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    return tree;
}

bool showText(QPlainTextEdit *box, const Gateway::Result<std::optional<QString>> &text) {
    // A failed read returns false and leaves the box untouched.
    if (!text) return false;
    if (text.value()) {
        QString shown = *text.value();
        // CRLF pairs become bare LF, so each portal line break shows as one break in the box.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        box->setPlainText(shown);
    }
    return true;
}
} // namespace ContentParts
