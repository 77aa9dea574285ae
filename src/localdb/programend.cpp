/*
 * Routes fatal endings through a replaceable hook. With no hook set, end asks Qt's event loop to
 * quit, then std::exit ends the process without waiting for it.
 */
#include "localdb/programend.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {
std::function<void(int)> &hook() {
    static std::function<void(int)> h;
    return h;
}
} // namespace

namespace ProgramEnd {
void end(int exitCode) {
    if (hook()) {
        hook()(exitCode);
        return;
    }
    QCoreApplication::exit(exitCode);
    std::exit(exitCode);
}

void setHook(std::function<void(int)> h) {
    hook() = std::move(h);
}
} // namespace ProgramEnd
