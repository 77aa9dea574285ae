/*
 * Builds a host's toolbar with one exit action whose caption sits under the style's close icon;
 * the object names let the host find the bar and the action.
 */
#include "ui/exittoolbar.h"

#include <QAction>
#include <QStyle>
#include <QToolBar>

namespace ExitToolbar {
QToolBar *create(QWidget *host) {
    auto *bar = new QToolBar(host);
    bar->setObjectName(QStringLiteral("Toolbar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QAction *exit = bar->addAction(host->style()->standardIcon(QStyle::SP_DialogCloseButton),
                                   QStringLiteral("退出"));
    exit->setObjectName(QStringLiteral("Exit"));
    return bar;
}
} // namespace ExitToolbar
