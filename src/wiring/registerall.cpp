#include "registerall.h"

#include "accountsforms.h"
#include "appforms.h"
#include "contentforms.h"
#include "messagingforms.h"
#include "ordersforms.h"

void registerAllForms() {
    registerAppForms();
    registerAccountsForms();
    registerMessagingForms();
    registerOrdersForms();
    registerContentForms();
}
