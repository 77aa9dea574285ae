#include "net/logout.h"

#include "net/gethtml.h"
#include "base/session.h"
#include "platform/hourglass.h"
#include "net/portalrequests.h"

void sendLogout() {
    Hourglass hourglass;
    GetHtml html;
    // The answer is cut like every read's and otherwise not used; a failure
    // changes nothing at shutdown.
    html.fetchTable(session().FetchMode, PortalRequest::logoutAddress(session().OwnUserNo));
}
