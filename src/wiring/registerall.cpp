#include "registerall.h"

#include "accountsforms.h"
#include "appforms.h"
#include "catalogueforms.h"
#include "contentforms.h"
#include "lookupforms.h"
#include "messagingforms.h"
#include "ordersforms.h"
#include "portaleditors.h"

void registerAllForms() {
    registerAppForms();
    registerAccountsForms();
    registerLookupForms();
    registerCatalogueForms();
    registerMessagingForms();
    registerOrdersForms();
    registerContentForms();
    registerPortalEditorForms();
}
