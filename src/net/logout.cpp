#include "net/logout.h"

#include "base/busy.h"
#include "base/session.h"
#include "net/gethtml.h"
#include "net/portalrequests.h"

void sendLogout() {
    BusyScope hourglass;
    GetHtml html;
    // The answer is cut like every read's and otherwise not used; a failure
    // changes nothing at shutdown.
    html.fetchTable(session().FetchMode, PortalRequest::logoutAddress(session().OwnUserNo));
}
