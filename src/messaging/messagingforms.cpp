#include "messaging/messagingforms.h"

#include "messaging/frmpeer.h"
#include "messaging/frmxixi.h"
#include "platform/forms.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

void registerMessagingForms(const PeerEndpoint &peerListen) {
    // One connection engine per registration, made with the first window and
    // kept by every window loaded from it: its peer table outlives a window,
    // so the next load lists entries 0 and 1 again. It goes with the last of
    // the registration and its windows, or with the application.
    auto engine = std::make_shared<std::shared_ptr<PeerProtocol>>();
    Forms::registerForm(QStringLiteral("frmPeer"), [peerListen, engine] {
        if (!*engine) {
            auto *made = new PeerProtocol(peerListen, QCoreApplication::instance());
            *engine = std::shared_ptr<PeerProtocol>(
                made,
                [alive = QPointer<PeerProtocol>(made)](PeerProtocol *) { delete alive.data(); });
        }
        return new frmPeer(*engine);
    });
    Forms::registerForm(QStringLiteral("frmXIXI"), [] { return new frmXIXI; });
}
