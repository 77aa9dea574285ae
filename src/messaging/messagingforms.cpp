#include "messaging/messagingforms.h"

#include "messaging/frmpeer.h"
#include "messaging/frmxixi.h"
#include "platform/forms.h"

void registerMessagingForms(const PeerEndpoint &peerListen) {
    Forms::registerForm(QStringLiteral("frmPeer"),
                        [peerListen] { return new frmPeer(peerListen); });
    Forms::registerForm(QStringLiteral("frmXIXI"), [] { return new frmXIXI; });
}
