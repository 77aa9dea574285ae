/*
 * Registers both local catalogue windows with the window registry by name, flags both for the
 * registry's member cache, and registers the goods report builder under rptXIMU.
 */
#include "catalogue/catalogueforms.h"

#include "catalogue/localcatalogueform.h"
#include "catalogue/rptximu.h"
#include "platform/forms.h"
#include "platform/reportdocument.h"

void registerCatalogueForms() {
    Forms::registerForm(QStringLiteral("FrmXIMU"), [] { return new FrmXIMU; });
    Forms::registerForm(QStringLiteral("FrmFUWU"), [] { return new FrmFUWU; });
    // The local catalogues list the logged-in member's rows.
    Forms::markMemberCache(QStringLiteral("FrmXIMU"));
    Forms::markMemberCache(QStringLiteral("FrmFUWU"));
    Report::registerReport(QStringLiteral("rptXIMU"), &Catalogue::rptXIMU);
}
