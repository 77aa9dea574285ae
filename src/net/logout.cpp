#include "logout.h"

#include "gethtml.h"
#include "globals.h"
#include "hourglass.h"
#include "portalrequests.h"

void sendLogout() {
    Hourglass hourglass;
    GetHtml html;
    // The answer is cut like every read's and otherwise not used; a failure
    // changes nothing at shutdown.
    html.fetchTable(Member::FetchMode, PortalRequest::logoutAddress(Member::OwnUserNo));
}
