#include "platform/hourglass.h"

#include <QApplication>
#include <QCursor>

Hourglass::Hourglass() {
    // A process without a screen (a gateway test, a tool) has no cursor to set.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        active_ = false;
        return;
    }
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

Hourglass::~Hourglass() {
    restore();
}

void Hourglass::restore() {
    if (active_) {
        QApplication::restoreOverrideCursor();
        active_ = false;
    }
}
