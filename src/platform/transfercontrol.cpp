/*
 * Keeps the process's single transfer control, made on first use, with the access type and proxy
 * text it is given.
 */
#include "transfercontrol.h"

TransferControl &TransferControl::instance() {
    static TransferControl t;
    return t;
}

void TransferControl::setAccessType(int accessType) { accessType_ = accessType; }
void TransferControl::setProxy(const QString &proxy) { proxy_ = proxy; }
bool TransferControl::stillExecuting() const { return false; }
void TransferControl::cancel() {}
