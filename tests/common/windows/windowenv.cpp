// The window part of the tests' common set-up (testenv.h). It joins TestEnv::init() when the
// process starts: the fixtures are an object library, so this file is in every window test.
#include "testenv.h"

#include "messaging/messagingforms.h"
#include "platform/corehooks.h"
#include "platform/filedialogs.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "wiring/registerall.h"

#include <QCoreApplication>

namespace {
[[maybe_unused]] const bool added = [] {
    TestEnv::addSetUp(
        [] {
            MsgBox::setScripted(true);
            FileDialogs::setScripted(true);
            registerAllForms();
            CoreHooks::install();
        },
        [] {
            MsgBox::clearLog();
            FileDialogs::clearLog();
            // A message window loaded by a test listens on a free loopback
            // port, so tests never take port 8088 or listen beyond this machine.
            registerMessagingForms(PeerEndpoint{QHostAddress(QHostAddress::LocalHost), 0});
        });
    return true;
}();
} // namespace

namespace TestEnv {
void unloadForms() {
    for (const QString &name : Forms::loadedNames())
        Forms::unload(name);
    QCoreApplication::processEvents();
}
} // namespace TestEnv
