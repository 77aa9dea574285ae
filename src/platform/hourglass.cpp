#include "platform/hourglass.h"

#include <QApplication>
#include <QCursor>

Hourglass::Hourglass() {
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
