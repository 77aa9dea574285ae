/*
 * Maps each window name to a factory, so the window registry can build a window from its name
 * alone. The three one-list pickers share ListPicker and the two paged pickers share PagedPicker;
 * the static Design passed decides each one's caption, list and result boxes.
 */
#include "lookup/lookupforms.h"

#include "lookup/detailwindow.h"
#include "lookup/frmgetlebi.h"
#include "lookup/frmgetshxi.h"
#include "lookup/frmgetximu.h"
#include "lookup/frmselect.h"
#include "lookup/listpicker.h"
#include "lookup/pagedpicker.h"
#include "platform/forms.h"

void registerLookupForms() {
    // Each factory builds a new window on every call; the registry decides when to call it.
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
    using Details = DetailWindow::Opening;
    // These factories take the Opening given when the window is opened. The three detail windows
    // differ only in the kind passed to DetailWindow.
    Forms::registerForm<DetailWindow>(QStringLiteral("frmGetXIMUX"), [](const Details &o) {
        return new DetailWindow(DetailWindow::Goods, o);
    });
    Forms::registerForm<DetailWindow>(QStringLiteral("frmGetQYXXX"), [](const Details &o) {
        return new DetailWindow(DetailWindow::Firm, o);
    });
    Forms::registerForm<DetailWindow>(QStringLiteral("frmGetCYXXX"), [](const Details &o) {
        return new DetailWindow(DetailWindow::Brand, o);
    });
    Forms::registerForm<frmGetXIMU>(QStringLiteral("frmGetXIMU"),
                                    [](const frmGetXIMU::Opening &o) { return new frmGetXIMU(o); });
    Forms::registerForm(QStringLiteral("FrmSelect"), [] { return new FrmSelect; });
}
