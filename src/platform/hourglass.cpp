#include "platform/hourglass.h"

#include <QApplication>
#include <QCursor>

Hourglass::Hourglass() {
    // A process without a user interface (a gateway test) has no cursor.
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
