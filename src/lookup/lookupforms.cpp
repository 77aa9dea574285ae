#include "lookup/lookupforms.h"

#include "lookup/detailwindow.h"
#include "platform/forms.h"
#include "lookup/frmgetlebi.h"
#include "lookup/frmgetshxi.h"
#include "lookup/frmgetximu.h"
#include "lookup/frmselect.h"
#include "lookup/listpicker.h"
#include "lookup/pagedpicker.h"

void registerLookupForms() {
    Forms::registerForm(QStringLiteral("frmGetSHEN"),
                        [] { return new ListPicker(ListPicker::Provinces); });
    Forms::registerForm(QStringLiteral("frmGetAREA"),
                        [] { return new ListPicker(ListPicker::Areas); });
    Forms::registerForm(QStringLiteral("frmGetHAYE"),
                        [] { return new ListPicker(ListPicker::Trades); });
    Forms::registerForm(QStringLiteral("frmGetMUMU"),
                        [] { return new PagedPicker(PagedPicker::Brands); });
    Forms::registerForm(QStringLiteral("frmGetCYXX"),
                        [] { return new PagedPicker(PagedPicker::Manufacturers); });
    Forms::registerForm(QStringLiteral("frmGetLEBI"), [] { return new frmGetLEBI; });
    Forms::registerForm(QStringLiteral("frmGetSHXI"), [] { return new frmGetSHXI; });
    Forms::registerForm(QStringLiteral("frmGetXIMUX"),
                        [] { return new DetailWindow(DetailWindow::Goods); });
    Forms::registerForm(QStringLiteral("frmGetQYXXX"),
                        [] { return new DetailWindow(DetailWindow::Firm); });
    Forms::registerForm(QStringLiteral("frmGetCYXXX"),
                        [] { return new DetailWindow(DetailWindow::Brand); });
    Forms::registerForm(QStringLiteral("frmGetXIMU"), [] { return new frmGetXIMU; });
    Forms::registerForm(QStringLiteral("FrmSelect"), [] { return new FrmSelect; });
}
