#include "registerall.h"

#include "accountsforms.h"
#include "appforms.h"
#include "catalogueforms.h"
#include "contentforms.h"
#include "messagingforms.h"
#include "ordersforms.h"

void registerAllForms() {
    registerAppForms();
    registerAccountsForms();
    registerCatalogueForms();
    registerMessagingForms();
    registerOrdersForms();
    registerContentForms();
}
