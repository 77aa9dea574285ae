/*
 * Registers the windows of every program area with the window registry, calling each area's
 * registration function in turn, the program's own windows first.
 */
#include "wiring/registerall.h"

#include "accounts/accountsforms.h"
#include "app/appforms.h"
#include "catalogue/catalogueforms.h"
#include "content/contentforms.h"
#include "lookup/lookupforms.h"
#include "messaging/messagingforms.h"
#include "orders/ordersforms.h"
#include "catalogue/portaleditors.h"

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
