#include "ras.h"

#include "globals.h"
#include "tray.h"

bool CheckConnection() {
    if (Config::AccessType == 2) {
        TrayOnline();
        return true;
    }
    if (Config::AccessType == 0 || Config::AccessType == 1) {
        TrayOnline();
        return true;
    }
    return false;
}

QString GetDefaultDialup() { return QString(); }

void StartDialup(const QString &) {}
